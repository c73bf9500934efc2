// Files the editor reads into its text and writes out of it, on the demo point
// with the program's own wiring: an inserted file keeps its characters up to
// the bytes the save writes, and an export is reported only once its file is
// written.
#include "DemoProgram.h"
#include "SettingsKeys.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class EditorFileTexts : public DemoProgram {
protected:
    // Opens RU.LINUX as a click in the area list does and shows its first message.
    void openLinux()
    {
        openArea(QStringLiteral("RU.LINUX"));
        MessageBase *b = w->baseObjectIfAny(BaseTypeCode::Jam);
        ASSERT_NE(b, nullptr);
        ASSERT_GT(b->MessageCount(), 0);
        jdt = b->DBName().chopped(3) + QStringLiteral("jdt");
        ASSERT_TRUE(QFileInfo::exists(jdt)) << jdt.toStdString();
        showMessage(1, BaseTypeCode::Jam);
    }
    QString jdt;
};

// "Привет, мир" as the bases store it (CP866).
const QByteArray kHelloOem("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0");

// A file inserted into a new message, quoted or plain, reaches the base with
// its characters: UTF-8 with or without a byte-order mark and Windows-1251 alike.
TEST_F(EditorFileTexts, InsertedFileKeepsItsCharactersInTheSavedMessage)
{
    ASSERT_NO_FATAL_FAILURE(openLinux());
    const QByteArray utf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80");
    const struct {
        const char *what;
        QByteArray file;
        QByteArray stored; // the file's line in the saved text
    } files[] = {
        {"UTF-8", utf8, kHelloOem},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, kHelloOem},
        {"Windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", kHelloOem},
        {"ASCII", "Hello, world", "Hello, world"},
    };
    const QByteArray quoteBegin = Settings::Get(Settings::FileInsertQuoteBegin).toLatin1();
    const QByteArray plainBegin = Settings::Get(Settings::FileInsertPlainBegin).toLatin1();
    for (const auto &f : files) {
        for (const bool quoted : {true, false}) {
            SCOPED_TRACE(std::string(f.what) + (quoted ? ", quoted" : ", plain"));
            const QString file = out + QStringLiteral("/insert.txt");
            ASSERT_TRUE(testsupport::writeFile(file, f.file + "\r\n"));
            command("mnuNewMessage");
            ASSERT_TRUE(editor.isVisible());
            editor.txtSubj->setText(QStringLiteral("Файл"));
            boxes.clear();
            boxes.textAnswers = {file};
            if (quoted)
                editor.mnuAltRFileCitat_Click();
            else
                editor.mnuAltRFilePlain_Click();
            if (quoted && f.file == utf8)
                look(testsupport::scratchDir() + QStringLiteral("/editor_inserted_utf8.png"));
            const qint64 before = QFileInfo(jdt).size();
            editor.ToolBar_ButtonClick(1);
            ASSERT_FALSE(editor.isVisible()) << boxTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
            const QByteArray written = testsupport::readFile(jdt).mid(before);
            const QByteArray line = quoted ? quoteBegin + "\r > " + f.stored + "\r" : plainBegin + "\r" + f.stored + "\r";
            EXPECT_TRUE(written.contains(line)) << written.toHex(' ').toStdString();
            EXPECT_FALSE(written.contains('?')) << written.toHex(' ').toStdString();
        }
    }
}

// The export shows its success box only once the file holds all of its bytes,
// plain text and rich text alike.
TEST_F(EditorFileTexts, ExportIsCompleteWhenItsBoxShows)
{
    ASSERT_NO_FATAL_FAILURE(openLinux());
    command("mcOpenMail");
    ASSERT_TRUE(editor.isVisible());
    const struct {
        const char *what;
        int entry;
        const char *written;
        QByteArray start;
    } cases[] = {{"plain text", 1, "/msg.txt", "- "}, {"rich text", 2, "/msg.rtf", "{\\rtf1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = out + QString::fromLatin1(c.written);
        qint64 sizeAtBox = -1;
        boxes.clear();
        boxes.onShow = [&](const ui::ShownBox &b) {
            if (b.kind == QLatin1String("msgbox"))
                sizeAtBox = QFileInfo(path).size();
        };
        boxes.textAnswers = {out + QStringLiteral("/msg")};
        editor.ToolBar_ButtonMenuClick(10, c.entry);
        boxes.onShow = nullptr;
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение успешно сохранено.")});
        const QByteArray bytes = testsupport::readFile(path);
        EXPECT_TRUE(bytes.startsWith(c.start)) << bytes.left(40).toStdString();
        EXPECT_GT(bytes.size(), 100);
        EXPECT_EQ(sizeAtBox, bytes.size());
    }
}

// An export that cannot be written says so, with the file's path, and never
// reports success: a folder that is a regular file (which stops root too) and
// a full disk.
TEST_F(EditorFileTexts, FailedExportIsReportedWithItsPath)
{
    ASSERT_NO_FATAL_FAILURE(openLinux());
    command("mcOpenMail");
    ASSERT_TRUE(editor.isVisible());
    const QString before = editor.MessageText();
    const QString notAFolder = out + QStringLiteral("/notes");
    ASSERT_TRUE(testsupport::writeFile(notAFolder, "notes\r\n"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), out + QStringLiteral("/full.txt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), out + QStringLiteral("/full.rtf")));
    const struct {
        const char *what;
        int entry;
        QString typed, written;
    } cases[] = {
        {"plain text under a regular file", 1, notAFolder + QStringLiteral("/msg"), notAFolder + QStringLiteral("/msg.txt")},
        {"rich text under a regular file", 2, notAFolder + QStringLiteral("/msg"), notAFolder + QStringLiteral("/msg.rtf")},
        {"plain text onto a full disk", 1, out + QStringLiteral("/full.txt"), out + QStringLiteral("/full.txt")},
        {"rich text onto a full disk", 2, out + QStringLiteral("/full.rtf"), out + QStringLiteral("/full.rtf")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        boxes.textAnswers = {c.typed};
        editor.ToolBar_ButtonMenuClick(10, c.entry);
        // (An existing file is first offered for replacing.)
        const QStringList shown = boxTexts();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().contains(QStringLiteral("modTextWork::EditorSaveMessage"))) << shown.last().toStdString();
        EXPECT_TRUE(shown.last().contains(c.written)) << shown.last().toStdString();
        EXPECT_EQ(shown.filter(QStringLiteral("успешно")), QStringList());
        EXPECT_EQ(editor.MessageText(), before);
    }
    EXPECT_EQ(testsupport::readFile(notAFolder), QByteArray("notes\r\n"));
}

} // namespace
