// Writes that meet a damaged JAM area on the demo point, through the
// program's commands: a new message, a copy and a move into an area whose
// headers point at texts its .jdt does not hold (the .jdt gone, or cut short)
// are refused with a box naming the area, and not one byte of its files
// changes; a message whose own text cannot be read is copied, moved and saved
// nowhere, and a reply, forward or change of it says so before the editor shows.
#include "DemoProgram.h"
#include "TemplateContext.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMap>

namespace {

class DamagedArea : public DemoProgram {
public:
    // An area's base files without their extension.
    QString stem(const QString &area) const { return areaFile(area).chopped(4); }
    // Every file of a JAM area and the folder's echomail.jam, as bytes ("-" when missing).
    QMap<QString, QByteArray> files(const QString &area) const
    {
        QMap<QString, QByteArray> f;
        const QString s = stem(area);
        for (const QString &path : {s + QStringLiteral(".jhr"), s + QStringLiteral(".jdx"), s + QStringLiteral(".jdt"),
                                    s + QStringLiteral(".jlr"),
                                    QFileInfo(s).absolutePath() + QStringLiteral("/echomail.jam")})
            f[QFileInfo(path).fileName()] = QFile::exists(path) ? testsupport::readFile(path) : QByteArray("-");
        return f;
    }
    void removeTexts(const QString &area) { ASSERT_TRUE(QFile::remove(stem(area) + QStringLiteral(".jdt"))); }
    void cutTexts(const QString &area)
    {
        QFile f(stem(area) + QStringLiteral(".jdt"));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
};

} // namespace

// A new message, a copy and a move from a good area into a JAM area whose
// .jdt is gone or cut short: a box names the area and why, the editor stays
// open with what was typed, the source of the move stays, and the damaged
// area's files and echomail.jam are as they were.
TEST_F(DamagedArea, NothingIsWrittenUnderHeadersWhoseTextsAreMissing)
{
    const struct {
        const char *what, *area;
        void (DamagedArea::*damage)(const QString &);
        const char *why;
    } cases[] = {
        {"the .jdt gone", "SU.GENERAL", &DamagedArea::removeTexts, "su.general.jdt is missing"},
        {"the .jdt cut short", "RU.LINUX", &DamagedArea::cutTexts, "its headers point up to byte"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString area = QString::fromLatin1(c.area);
        (this->*c.damage)(area);
        ASSERT_FALSE(HasFatalFailure());

        // "Новое письмо" in the damaged area, sent.
        openArea(area);
        MessageBase *base = w->baseObject(BaseTypeCode::Jam);
        ASSERT_NE(base, nullptr);
        // As the opening left them (it stores the last-read position).
        const QMap<QString, QByteArray> before = files(area);
        boxes.clear();
        frmMain::hooks().ViewMail(base, w->CurrentMsgNum(), 0);
        ASSERT_TRUE(editor.isVisible());
        editor.txtSubj->setText(QStringLiteral("Проверка"));
        editor.rtfMessage->moveCursor(QTextCursor::Start);
        editor.rtfMessage->insertPlainText(QStringLiteral("Строка письма\n"));
        editor.WriteMessage();
        EXPECT_TRUE(editor.isVisible());
        EXPECT_TRUE(editor.MessageText().contains(QStringLiteral("Строка письма")));
        QStringList told = takeBoxTexts();
        ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral("\n--\n")).toStdString();
        EXPECT_TRUE(told[0].contains(area)) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QString::fromLatin1(c.why))) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("сохранено"))) << told[0].toStdString();
        if (!editor.grab().save(testsupport::scratchDir() + QStringLiteral("/damaged_save_") + area + QStringLiteral(".png")))
            ADD_FAILURE() << "no picture";
        editor.settxtChangeFlag(false);
        editor.close();
        EXPECT_EQ(files(area), before);

        // A copy and a move of a good Squish message into it.
        for (const char *cmd : {"mcCopyMail", "mcMoveMail"}) {
            SCOPED_TRACE(cmd);
            openArea(QStringLiteral("FIDO7.HUMOR"));
            MessageBase *squish = w->baseObject(BaseTypeCode::Squish);
            ASSERT_NE(squish, nullptr);
            const QString humor = squish->DBName();
            const qint32 humorCount = reread(humor)->MessageCount();
            ASSERT_NO_FATAL_FAILURE(clickRow(1));
            boxes.clear();
            chooseOnNextSelect({area});
            command(cmd);
            told = takeBoxTexts();
            ASSERT_EQ(told.size(), 2) << told.join(QStringLiteral("\n--\n")).toStdString();
            EXPECT_TRUE(told[0].contains(area) && told[0].contains(QString::fromLatin1(c.why))) << told[0].toStdString();
            EXPECT_TRUE(told[1].startsWith(QStringLiteral("Не записано в: ") + area + QStringLiteral(" (ошибка записи)")))
                << told[1].toStdString();
            EXPECT_FALSE(told[1].contains(QStringLiteral("успешно")));
            EXPECT_EQ(files(area), before);
            EXPECT_EQ(reread(humor)->MessageCount(), humorCount);
        }
    }
}

// SU.GENERAL without its .jdt: message 1 shows its header over an empty
// text. Copied or moved to RU.LINUX it is written nowhere and stays, with a
// box that says its text could not be read; "Сохранить" of the list and the
// viewer's "Сохранить как" write no file and say no "успешно"; a reply, a
// forward and a change say so before their editor shows.
TEST_F(DamagedArea, AMessageWhoseTextCannotBeReadIsPassedOnNowhere)
{
    ASSERT_NO_FATAL_FAILURE(removeTexts(QStringLiteral("SU.GENERAL")));
    const QMap<QString, QByteArray> linux = files(QStringLiteral("RU.LINUX"));
    openArea(QStringLiteral("SU.GENERAL"));
    ASSERT_NO_FATAL_FAILURE(clickRow(1));
    boxes.clear(); // the area's one box of a text it cannot read
    // As the opening left them (it stores the last-read position).
    const QMap<QString, QByteArray> general = files(QStringLiteral("SU.GENERAL"));

    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        ASSERT_NO_FATAL_FAILURE(clickRow(1));
        boxes.clear();
        chooseOnNextSelect({QStringLiteral("RU.LINUX")});
        command(move ? "mcMoveMail" : "mcCopyMail");
        const QStringList told = takeBoxTexts();
        ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral("\n--\n")).toStdString();
        EXPECT_EQ(told[0], move ? QStringLiteral("Текст письма не удалось прочитать: письмо не перемещено, ничего не записано.")
                                : QStringLiteral("Текст письма не удалось прочитать: письмо не скопировано, ничего не записано."));
        EXPECT_EQ(files(QStringLiteral("RU.LINUX")), linux);
        EXPECT_EQ(files(QStringLiteral("SU.GENERAL")), general);
    }

    // The list's "Сохранить" into one file.
    const QString saved = out + QStringLiteral("/saved.txt");
    ASSERT_NO_FATAL_FAILURE(clickRow(1));
    boxes.clear();
    boxes.msgBoxAnswers = {ui::vbYes};
    boxes.textAnswers = {saved};
    command("mcSaveMessage");
    QStringList told = takeBoxTexts();
    EXPECT_FALSE(QFile::exists(saved));
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), QStringLiteral("Текст не удалось прочитать, не сохранены письма № 1."));

    // The viewer's "Сохранить как".
    MessageBase *base = w->baseObject(BaseTypeCode::Jam);
    frmMain::hooks().ViewMail(base, 1, EditorModes::View);
    ASSERT_TRUE(editor.isVisible());
    boxes.clear();
    boxes.textAnswers = {saved};
    editor.ToolBar_ButtonClick(10);
    told = takeBoxTexts();
    EXPECT_EQ(told, QStringList{QStringLiteral("Текст письма не удалось прочитать: сообщение не сохранено.")});
    EXPECT_FALSE(QFile::exists(saved));
    editor.close();

    // Each command shows its own box alone (a view none): the area's box
    // came with its opening.
    const struct {
        const char *what;
        qint32 mode;
        const char *said;
    } opened[] = {
        {"open", EditorModes::View, ""},
        {"reply", EditorModes::Reply, "Текст письма не удалось прочитать: ответ откроется без цитаты."},
        {"forward", EditorModes::Forward, "Текст письма не удалось прочитать: пересылка откроется без него."},
        {"change", EditorModes::Change, "Текст письма не удалось прочитать: письмо откроется для изменения без текста."},
    };
    for (const auto &o : opened) {
        SCOPED_TRACE(o.what);
        bool editorUp = false;
        boxes.onShow = [&](const ui::ShownBox &) { editorUp = editorUp || editor.isVisible(); };
        frmMain::hooks().ViewMail(base, 1, o.mode);
        boxes.onShow = nullptr;
        EXPECT_TRUE(editor.isVisible());
        told = takeBoxTexts();
        EXPECT_EQ(told, *o.said ? QStringList{QString::fromUtf8(o.said)} : QStringList())
            << told.join(QStringLiteral("\n--\n")).toStdString();
        EXPECT_FALSE(editorUp) << "the box came after the editor showed";
        editor.settxtChangeFlag(false);
        editor.close();
    }
    EXPECT_EQ(files(QStringLiteral("SU.GENERAL")), general);
}

// SU.GENERAL without its .jdt, opened twice (another area between): each
// opening shows one box, which names the area and the missing file and says
// the texts cannot be shown; showing its messages writes nothing into it (no
// read mark, no last-read, no change count): its files stay byte for byte.
TEST_F(DamagedArea, AnAreaWithoutItsTextsIsToldOnceAndWrittenNot)
{
    const QString area = QStringLiteral("SU.GENERAL");
    ASSERT_NO_FATAL_FAILURE(removeTexts(area));
    const QMap<QString, QByteArray> before = files(area);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        openArea(QStringLiteral("RU.LINUX"));
        boxes.clear();
        openArea(area);
        const qint32 count = w->baseObject(BaseTypeCode::Jam)->MessageCount();
        ASSERT_GT(count, 1);
        for (qint32 p = 1; p <= count; ++p)
            ASSERT_NO_FATAL_FAILURE(clickRow(p));
        const QStringList told = takeBoxTexts();
        ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral("\n--\n")).toStdString();
        EXPECT_TRUE(told[0].contains(area)) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(stem(area) + QStringLiteral(".jdt"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("тексты писем этой области показать нельзя"))) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("Error #2 "))) << told[0].toStdString();
        openArea(QStringLiteral("RU.LINUX"));
        EXPECT_EQ(files(area), before);
    }
    if (!w->grab().save(testsupport::scratchDir() + QStringLiteral("/no_texts_area.png")))
        ADD_FAILURE() << "no picture";
}
