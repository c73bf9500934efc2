// What the editor puts into its text area and writes out of it, on the demo
// point, opened by the main window's commands with the program's own wiring:
// forwarded, changed and viewed texts, file and UU insertion, the rich-text
// export, the smiley table and the first column.
#include "DemoProgram.h"
#include "EditorSave.h"
#include "MessageColors.h"
#include "SpecialFiles.h"
#include "TextColouring.h"
#include "VbColor.h"
#include "modUUCode.h"

#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <cctype>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Failures show texts readably, line ends visible.
std::string shown(QString s)
{
    return s.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n")).toStdString();
}

class EditorText : public DemoProgram {
protected:
    // Opens an area as a click in the area list does; its base object.
    MessageBase *openArea(const QString &name, qint32 type)
    {
        DemoProgram::openArea(name);
        return w->baseObject(type);
    }
    // Writes a message into an area's base beside the demo's.
    qint32 addMessage(qint32 type, const QString &path, const QString &text, const QString &subj = QStringLiteral("Проба"))
    {
        auto b = MessageBase::create(type);
        b->setDBName(path);
        b->OpenDB();
        b->setFrom(QStringLiteral("Олег Смирнов"));
        b->setFromAddr(QStringLiteral("2:5020/1234.56"));
        b->setrTo(QStringLiteral("All"));
        b->setrToAddr(QStringLiteral("2:5020/1234"));
        b->setSubj(subj);
        b->setMessageFlags(b->BaseType() == QLatin1String("MSG") ? 0x100 : 0x1000001);
        b->setMessage(text);
        EXPECT_EQ(b->WriteMessage(), 0);
        return b->MessageCount();
    }
};

// Forward, change and view drop the kludge lines of a message and keep its
// empty lines; a change saved and changed again still has its paragraphs.
TEST_F(EditorText, ForwardChangeAndViewKeepParagraphs)
{
    MessageBase *net = openArea(QStringLiteral("Netmail"), BaseTypeCode::Msg);
    ASSERT_NE(net, nullptr);
    showMessage(1, BaseTypeCode::Msg);
    net->GetMessageByNum(1);
    ASSERT_TRUE(net->Message().contains(QChar(1))) << shown(net->Message());
    const QString paragraphs = QStringLiteral("Привет, Иван!\r\n\r\nПоздравляю, ты теперь моя точка: 2:5020/1234.56.\r\n"
                                              "Пароль на сессию пришлю отдельно. Почту забирай почаще.\r\n\r\nУдачи!\r\n");
    const struct {
        const char *command;
        qint32 mode;
    } commands[] = {{"mnuForwardMessage", 5}, {"mcChange", 8}, {"mcOpenMail", 99}};
    for (const auto &c : commands) {
        SCOPED_TRACE(c.command);
        command(c.command);
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.EditorMode(), c.mode);
        const QString text = editor.MessageText();
        EXPECT_TRUE(text.contains(paragraphs)) << shown(text);
        EXPECT_FALSE(text.contains(QChar(1)));
        EXPECT_FALSE(text.contains(QLatin1String("MSGID")));
        if (c.mode == 99) {
            EXPECT_TRUE(text.startsWith(paragraphs)) << shown(text);
            look(testsupport::scratchDir() + QStringLiteral("/editor_text_view.png"));
        }
        editor.settxtChangeFlag(false);
        editor.close();
    }

    // A change of a message with paragraphs, saved, and changed again.
    MessageBase *linux = openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    const QString path = linux->DBName();
    const qint32 own = addMessage(BaseTypeCode::Jam, path, QStringLiteral("\x01MSGID: 2:5020/1234.56 0badcafe\rПервый абзац.\r\r"
                                                       "Второй абзац,\rв две строки.\r\r\rПосле двух пустых.\r"));
    openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    showMessage(own, BaseTypeCode::Jam);
    command("mcChange");
    ASSERT_TRUE(editor.isVisible());
    const QString body = QStringLiteral("Первый абзац.\r\n\r\nВторой абзац,\r\nв две строки.\r\n\r\n\r\nПосле двух пустых.\r\n");
    EXPECT_TRUE(editor.MessageText().contains(body)) << shown(editor.MessageText());
    editor.WriteMessage();
    ASSERT_FALSE(editor.isVisible());
    auto back = reread(path);
    const qint32 changed = back->MessageCount();
    back->GetMessageByNum(changed);
    EXPECT_TRUE(back->Message().contains(QStringLiteral("Первый абзац.\r\rВторой абзац,\rв две строки.\r\r\rПосле двух пустых.\r")))
        << shown(back->Message());

    openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    showMessage(changed, BaseTypeCode::Jam);
    command("mcChange");
    ASSERT_TRUE(editor.isVisible());
    EXPECT_TRUE(editor.MessageText().contains(body)) << shown(editor.MessageText());
}

// A view of a message shorter than four characters shows that message alone.
TEST_F(EditorText, ViewOfAShortMessageShowsOnlyIt)
{
    MessageBase *linux = openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    const QString path = linux->DBName();
    const struct {
        const char *what, *stored, *shownText;
    } cases[] = {
        {"one letter", "k\r", "k\r\n"},
        {"two letters without a line end", "ok", "ok\r\n"},
        {"empty", "", ""},
        {"kludges only", "\x01" "CHRS: CP866 2\r", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qint32 n = addMessage(BaseTypeCode::Jam, path, QString::fromUtf8(c.stored));
        openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
        showMessage(n, BaseTypeCode::Jam);
        command("mcOpenMail");
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.EditorMode(), 99);
        EXPECT_EQ(editor.MessageText(), QString::fromUtf8(c.shownText));
        EXPECT_EQ(editor.txtFrom->currentText(), QStringLiteral("Олег Смирнов"));
        EXPECT_EQ(editor.cboAddress->currentText(), QStringLiteral("2:5020/1234.56"));
        EXPECT_FALSE(editor.txtChangeFlag());
        editor.close();
        EXPECT_FALSE(editor.isVisible());
    }
}

// Files with CR LF, LF and CR line ends are inserted line by line, quoted and
// plain; the line end after a file's last line adds no line.
TEST_F(EditorText, FileInsertionSplitsAtEveryLineEnd)
{
    MessageBase *linux = openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    ASSERT_NE(linux, nullptr);
    showMessage(1, BaseTypeCode::Jam);
    const struct {
        const char *what;
        QByteArray bytes;
    } files[] = {
        {"CR LF", "first\r\nsecond\r\n\r\nlast"},
        {"LF", "first\nsecond\n\nlast"},
        {"CR", "first\rsecond\r\rlast"},
        {"LF, with a line end after the last line", "first\nsecond\n\nlast\n"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.what);
        const QString file = out + QStringLiteral("/insert.txt");
        ASSERT_TRUE(testsupport::writeFile(file, f.bytes));
        command("mnuNewMessage");
        ASSERT_TRUE(editor.isVisible());
        editor.rtfMessage->clear();
        boxes.textAnswers = {file};
        editor.mnuAltRFileCitat_Click();
        EXPECT_EQ(editor.MessageText(),
                  QStringLiteral("---Past Here---\r\n > first\r\n > second\r\n > \r\n > last\r\n---End Here---"));
        editor.rtfMessage->clear();
        boxes.textAnswers = {file};
        editor.mnuAltRFilePlain_Click();
        EXPECT_EQ(editor.MessageText(), QStringLiteral("---Past Here---\r\nfirst\r\nsecond\r\n\r\nlast\r\n---End Here---"));
        EXPECT_TRUE(boxes.boxes().isEmpty());
        editor.settxtChangeFlag(false);
        editor.close();
    }
}

// A FIFO or a file past the bound chosen for insertion is refused at once
// with a box that names it and the reason; the text stays as it was.
TEST_F(EditorText, SpecialFilesAreRefusedOnInsertion)
{
    openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    showMessage(1, BaseTypeCode::Jam);
    const QString file = out + QStringLiteral("/special.txt");
    const QString notRegular = QStringLiteral("Не обычный файл (канал, устройство или папка), он не читается: ") + file;
    const QString tooLarge = QStringLiteral("Файл больше 4 МБ, он не читается: ") + file;
    const struct {
        const char *what;
        bool fifo;
        qint64 size;
        void (frmMailEditor::*command)();
        const char *location;
        QString reason;
    } cases[] = {
        {"FIFO, plain", true, 0, &frmMailEditor::mnuAltRFilePlain_Click, "frmMailEditor::mnuAltRFilePlain_Click", notRegular},
        {"FIFO, quoted", true, 0, &frmMailEditor::mnuAltRFileCitat_Click, "frmMailEditor::mnuAltRFileCitat_Click", notRegular},
        {"FIFO, as UU", true, 0, &frmMailEditor::mnuAltRFileUUE_Click, "modUUCode::EncodeFileToOneSectionUUE", notRegular},
        {"past the bound, plain", false, (qint64(4) << 20) + 1, &frmMailEditor::mnuAltRFilePlain_Click,
         "frmMailEditor::mnuAltRFilePlain_Click", tooLarge},
        {"past the bound, quoted", false, (qint64(4) << 20) + 1, &frmMailEditor::mnuAltRFileCitat_Click,
         "frmMailEditor::mnuAltRFileCitat_Click", tooLarge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<testsupport::FifoTrap> fifo;
        if (c.fifo)
            fifo.emplace(file);
        else
            ASSERT_TRUE(testsupport::makeSparseFile(file, c.size));
        command("mnuNewMessage");
        ASSERT_TRUE(editor.isVisible());
        editor.rtfMessage->setPlainText(QStringLiteral("Привет"));
        boxes.clear();
        boxes.textAnswers = {file};
        (editor.*c.command)();
        EXPECT_EQ(editor.MessageText(), QStringLiteral("Привет"));
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Error #75\r\nLocation: ") + QLatin1String(c.location)
                                               + QStringLiteral("\r\nDescription: ") + c.reason)
            << shown(boxes.boxes()[0].prompt);
        if (fifo) {
            EXPECT_FALSE(fifo->waited());
        }
        fifo.reset();
        QFile::remove(file);
        editor.settxtChangeFlag(false);
        editor.close();
    }
}

// A UU section starts on a line of its own, and "end" stands alone on its line.
TEST_F(EditorText, UuSectionOnLinesOfItsOwn)
{
    openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    showMessage(1, BaseTypeCode::Jam);
    const QString file = out + QStringLiteral("/pic.bin");
    ASSERT_TRUE(testsupport::writeFile(file, QByteArray("\x01\x02\x03 hello", 9)));
    const QString section = QStringLiteral("begin 644 pic.bin\r\n)`0(#(&AE;&QO\r\n`\r\nend");
    const struct {
        const char *what;
        int caret; // in "Привет\r\nмир"
        const char *expected;
    } cases[] = {
        {"at the end of a line", 6, "Привет\r\n%1\r\nмир"},
        {"at the end of the text", 11, "Привет\r\nмир\r\n%1"},
        {"inside a line", 3, "При\r\n%1\r\nвет\r\nмир"},
        {"at the start of a line", 8, "Привет\r\n%1\r\nмир"},
        {"at the start of the text", 0, "%1\r\nПривет\r\nмир"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        command("mnuNewMessage");
        ASSERT_TRUE(editor.isVisible());
        editor.rtfMessage->setPlainText(QStringLiteral("Привет\nмир"));
        editor.setCaretOffset(c.caret);
        boxes.textAnswers = {file};
        editor.mnuAltRFileUUE_Click();
        const QString text = editor.MessageText();
        EXPECT_EQ(text, QString::fromUtf8(c.expected).arg(section)) << shown(text);
        // What a decoder at the far end finds.
        QString name;
        EXPECT_TRUE(modUUCode::CheckDataUUE(text + QStringLiteral("\r\n"), &name));
        EXPECT_EQ(name, QStringLiteral("pic.bin"));
        EXPECT_TRUE(boxes.boxes().isEmpty());
        editor.settxtChangeFlag(false);
        editor.close();
    }
    // Cancelled: nothing is inserted, no line break either.
    command("mnuNewMessage");
    editor.rtfMessage->setPlainText(QStringLiteral("Привет"));
    editor.setCaretOffset(6);
    boxes.textAnswers = {std::nullopt};
    editor.mnuAltRFileUUE_Click();
    EXPECT_EQ(editor.MessageText(), QStringLiteral("Привет"));
}

// An inserted file stands on lines of its own wherever the caret is: the
// begin and end markers are whole lines, the text around keeps its lines, and
// a second insertion right after the first starts on the next line.
TEST_F(EditorText, InsertedFileStandsOnLinesOfItsOwn)
{
    openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    showMessage(1, BaseTypeCode::Jam);
    const QString file = out + QStringLiteral("/note.txt");
    ASSERT_TRUE(testsupport::writeFile(file, "one\r\ntwo\r\n"));
    const QString quoted = QStringLiteral("---Past Here---\r\n > one\r\n > two\r\n---End Here---");
    const QString plain = QStringLiteral("---Past Here---\r\none\r\ntwo\r\n---End Here---");
    const struct {
        const char *what;
        int caret; // in "Привет\r\nUU here:"
        const char *expected;
    } cases[] = {
        {"at the end of a line", 6, "Привет\r\n%1\r\nUU here:"},
        {"at the end of the text", 16, "Привет\r\nUU here:\r\n%1"},
        {"inside a line", 3, "При\r\n%1\r\nвет\r\nUU here:"},
        {"at the start of a line", 8, "Привет\r\n%1\r\nUU here:"},
        {"at the start of the text", 0, "%1\r\nПривет\r\nUU here:"},
    };
    for (const bool asQuote : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(asQuote ? "quoted, " : "plain, ") + c.what);
            command("mnuNewMessage");
            ASSERT_TRUE(editor.isVisible());
            editor.rtfMessage->setPlainText(QStringLiteral("Привет\nUU here:"));
            editor.setCaretOffset(c.caret);
            boxes.textAnswers = {file};
            asQuote ? editor.mnuAltRFileCitat_Click() : editor.mnuAltRFilePlain_Click();
            EXPECT_EQ(editor.MessageText(), QString::fromUtf8(c.expected).arg(asQuote ? quoted : plain))
                << shown(editor.MessageText());
            EXPECT_TRUE(boxes.boxes().isEmpty());
            editor.settxtChangeFlag(false);
            editor.close();
        }
    }
    // Two in a row at the end of the text, through the toolbar's entries.
    command("mnuNewMessage");
    editor.rtfMessage->setPlainText(QStringLiteral("Привет"));
    editor.setCaretOffset(6);
    boxes.textAnswers = {file, file};
    editor.ToolBar_ButtonMenuClick(6, 2);
    editor.ToolBar_ButtonMenuClick(6, 1);
    EXPECT_EQ(editor.MessageText(), QStringLiteral("Привет\r\n") + quoted + QStringLiteral("\r\n") + plain)
        << shown(editor.MessageText());
    // An empty file gives the two markers alone.
    ASSERT_TRUE(testsupport::writeFile(file, ""));
    editor.rtfMessage->clear();
    boxes.textAnswers = {file};
    editor.mnuAltRFileCitat_Click();
    EXPECT_EQ(editor.MessageText(), QStringLiteral("---Past Here---\r\n---End Here---"));
    editor.settxtChangeFlag(false);
    editor.close();
}

// The rich-text export writes the colours the text is shown in and each
// smiley picture as its text.
TEST_F(EditorText, RichTextExportKeepsColoursAndSmileys)
{
    MessageBase *linux = openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    const QString path = linux->DBName();
    const qint32 n = addMessage(BaseTypeCode::Jam, path, QStringLiteral("Привет :) всем\r ОС> цитата\rконец\r"));
    openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    showMessage(n, BaseTypeCode::Jam);
    command("mcOpenMail");
    ASSERT_TRUE(editor.isVisible());

    // A smiley table of the test's own whose pictures exist; its picture path
    // holds no "_", the table's separator. The view shows the program
    // folder's smileys already: the export leaves what it shows as it is.
    const QString pictures = QStringLiteral("/tmp/vlr-smilez-%1").arg(QCoreApplication::applicationPid());
    struct Remove {
        QString dir;
        ~Remove() { QDir(dir).removeRecursively(); }
    } remove{pictures};
    QDir().mkpath(pictures);
    const QString smilez = out + QStringLiteral("/smilez");
    QDir().mkpath(smilez);
    QImage face(12, 12, QImage::Format_ARGB32);
    face.fill(Qt::yellow);
    ASSERT_TRUE(face.save(pictures + QStringLiteral("/smile.png")));
    ASSERT_TRUE(testsupport::writeFile(smilez + QStringLiteral("/defsmile.txt"),
                                       (QStringLiteral(":)_") + pictures + QStringLiteral("/smile.png\r\n")).toUtf8()));
    modTextWork::LoadSmiles(out);
    ASSERT_EQ(modTextWork::SmileyTable.first(), QStringLiteral(":)_") + pictures + QStringLiteral("/smile.png"));

    const QString viewed = editor.MessageText();
    boxes.textAnswers = {out + QStringLiteral("/msg")};
    editor.ToolBar_ButtonMenuClick(10, 2);
    const QByteArray rtf = testsupport::readFile(out + QStringLiteral("/msg.rtf"));
    ASSERT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.toStdString();
    QStringList prompts;
    for (const ui::ShownBox &b : boxes.boxes())
        prompts << b.prompt;
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Сообщение успешно сохранено.")});
    EXPECT_TRUE(rtf.contains(" :)")) << rtf.toStdString();
    EXPECT_FALSE(rtf.contains("\\u-4?")) << rtf.toStdString();

    // The colour of each run by its text.
    QList<QColor> table{QColor(Qt::black)};
    const QRegularExpression entry(QStringLiteral("\\\\red(\\d+)\\\\green(\\d+)\\\\blue(\\d+);"));
    for (auto it = entry.globalMatch(QString::fromLatin1(rtf.left(rtf.indexOf("}\r\n") + 1))); it.hasNext();) {
        const auto m = it.next();
        table << QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    const auto colourOf = [&](const QByteArray &text) {
        const qsizetype at = rtf.indexOf(text);
        const qsizetype cf = rtf.lastIndexOf("{\\cf", at);
        if (at < 0 || cf < 0)
            return QColor();
        qsizetype end = cf + 4;
        while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf.at(end))))
            ++end;
        return table.value(rtf.mid(cf + 4, end - cf - 4).toInt());
    };
    const auto rtfText = [](const QString &s) {
        QByteArray b;
        for (QChar ch : s)
            b += ch.unicode() < 0x80 ? QByteArray(1, char(ch.unicode())) : "\\u" + QByteArray::number(ch.unicode()) + '?';
        return b;
    };
    const MessageColours colours = CurrentMessageColours();
    const QColor main = VbColor::toQColor(colours.MainText);
    const QColor quoteColours[] = {VbColor::toQColor(colours.MyCitat), VbColor::toQColor(colours.AlienCitat)};
    ASSERT_NE(quoteColours[0], main);
    EXPECT_EQ(colourOf(rtfText(QStringLiteral("конец"))), main);
    const QColor quote = colourOf(rtfText(QStringLiteral("цитата")));
    EXPECT_TRUE(quote == quoteColours[0] || quote == quoteColours[1]) << quote.name().toStdString();
    EXPECT_NE(quote, main);
    // The editor's own text is as it was.
    EXPECT_EQ(editor.MessageText(), viewed) << shown(editor.MessageText());
    EXPECT_TRUE(viewed.startsWith(QStringLiteral("Привет")) && viewed.contains(QStringLiteral(" всем\r\n ОС> цитата\r\nконец")))
        << shown(viewed);

    // The plain-text export of a view with a smiley picture writes the smiley's text.
    editor.close();
    command("mcOpenMail");
    ASSERT_TRUE(editor.isVisible());
    modTextWork::LoadSmiles(out);
    EditorSeams::HingliteText(editor.rtfMessage, nullptr, true);
    ASSERT_TRUE(editor.rtfMessage->toPlainText().contains(QChar::ObjectReplacementCharacter));
    boxes.textAnswers = {out + QStringLiteral("/msg")};
    editor.ToolBar_ButtonMenuClick(10, 1);
    const QByteArray txt = testsupport::readFile(out + QStringLiteral("/msg.txt"));
    EXPECT_TRUE(txt.endsWith(" :) \xe2\xf1\xe5\xec\r\n \xce\xd1> \xf6\xe8\xf2\xe0\xf2\xe0\r\n\xea\xee\xed\xe5\xf6\r\n"))
        << txt.toStdString();

    // The toolbar's Copy puts the smiley's text on the clipboard too: the whole
    // text without a selection, and a selection across the picture.
    QApplication::clipboard()->clear();
    editor.ToolBar_ButtonClick(4);
    const QString whole = QApplication::clipboard()->text();
    EXPECT_TRUE(whole.startsWith(QStringLiteral("Привет :) всем\n ОС> цитата\nконец"))) << shown(whole);
    QTextCursor part(editor.rtfMessage->document());
    part.setPosition(0);
    part.setPosition(QStringLiteral("Привет :) вс").size() - 2, QTextCursor::KeepAnchor); // " :)" is one picture
    editor.rtfMessage->setTextCursor(part);
    editor.ToolBar_ButtonClick(4);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Привет :) вс"));
    // Ctrl+C of the text box itself.
    QApplication::clipboard()->clear();
    editor.rtfMessage->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Привет :) вс"));
}

// The editor reads the smiley table when it opens.
TEST_F(EditorText, OpeningLoadsTheSmileyTable)
{
    openArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    showMessage(1, BaseTypeCode::Jam);
    const QStringList stale{QStringLiteral(":)_stale.png")};
    for (const char *cmd : {"mcOpenMail", "mnuReplyQuote", "mnuNewMessage"}) {
        SCOPED_TRACE(cmd);
        modTextWork::SmileyTable = stale;
        command(cmd);
        ASSERT_TRUE(editor.isVisible());
        const QStringList loaded = modTextWork::SmileyTable;
        EXPECT_NE(loaded, stale);
        modTextWork::LoadSmiles();
        EXPECT_EQ(loaded, modTextWork::SmileyTable);
        editor.settxtChangeFlag(false);
        editor.close();
    }
}

// The text area opens scrolled to its first column, whatever the length of
// the lines around the caret.
TEST_F(EditorText, TextAreaOpensAtItsFirstColumn)
{
    MessageBase *net = openArea(QStringLiteral("Netmail"), BaseTypeCode::Msg);
    ASSERT_NE(net, nullptr);
    const QString netPath = net->DBName();
    addMessage(BaseTypeCode::Msg, netPath, QStringLiteral("Короткая строка\r") + QString(300, QLatin1Char('x')) + QStringLiteral("\rещё\r"));
    net = openArea(QStringLiteral("Netmail"), BaseTypeCode::Msg);
    const qint32 count = net->MessageCount();
    const struct {
        const char *command;
        qint32 position;
    } cases[] = {{"mnuReplyQuote", 1}, {"mnuReplyQuote", count}, {"mnuForwardMessage", count}, {"mcChange", count},
                 {"mcOpenMail", count}, {"mnuNewMessage", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.position));
        showMessage(c.position, BaseTypeCode::Msg);
        command(c.command);
        ASSERT_TRUE(editor.isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(editor.rtfMessage->horizontalScrollBar()->value(), 0);
        if (c.position == 1 && QByteArray(c.command) == "mnuReplyQuote")
            look(testsupport::scratchDir() + QStringLiteral("/editor_text_netmail_reply.png"));
        EXPECT_EQ(editor.rtfMessage->horizontalScrollBar()->value(), 0);
        editor.settxtChangeFlag(false);
        editor.close();
    }
}

} // namespace
