// The editor window over real bases made in the test: opening in each mode,
// keys, flags, saving in every mode and base type, multi-area mail, export.
#include "AccessibleNames.h"
#include "AnnouncementLog.h"
#include "OrcaFields.h"
#include "ComObject.h"
#include "ControlTable.h"
#include "EditorFakes.h"
#include "EditorHost.h"
#include "EditorRules.h"
#include "EditorSeams.h"
#include "TemplateContext.h"
#include "ReaderLog.h"
#include "ViewMail.h"
#include "VellButton.h"
#include "clsFIPS_Base.h"
#include "frmDisplayOrigins.h"
#include "frmMailEditor.h"
#include "jamBase.h"
#include "modMain.h"
#include "msgBase.h"
#include "sqBase.h"

#include <QAccessible>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

namespace {

// Plays the main window's part for the editor: it answers the questions about the selected area
// from plain fields and keeps a list of the write notices it receives. Tests change the fields
// before or between openings and read the notices after a save.
class FakeHost : public EditorHost {
public:
    // The name turns up in brackets in the captions the tests expect, as in
    // "Редактор::[RU.TEST]::Новое Письмо", so changing it here breaks those comparisons. The count
    // is text because the area list hands its columns over as strings.
    QString name = QStringLiteral("RU.TEST"), key = QStringLiteral("r1"), count = QStringLiteral("1"),
            description = QStringLiteral("Тестовая эха"), aka = QStringLiteral("2:5020/9.2");
    // Parallel lists: the address at position i belongs to the area name at position i, so a test
    // has to fill both in the same order.
    QStringList akaNames, akaValues;
    struct Written {
        QString type, dbName;
        qint32 position;
    };
    // Grows in the order the notices arrive. The forwarding test relies on that order as well as
    // on the number of entries, since a repeated notice would show up as an extra one.
    QList<Written> written;
    bool selected = true;

    bool HasSelectedArea() const override { return selected; }
    QString AreaName() const override { return name; }
    QString AreaKey() const override { return key; }
    // Columns count from 1: 1 is the message count, 2 the description, 3 the address, 4 a fixed
    // "3". Other numbers give an empty string. The export test sets the count to "0" to make the
    // area look empty.
    QString AreaSubItem(int i) const override
    {
        return i == 1 ? count : i == 2 ? description : i == 3 ? aka : i == 4 ? QStringLiteral("3") : QString();
    }
    // An unknown name makes indexOf give -1, and QStringList::value turns that into an empty
    // string, so the lookup needs no range check of its own.
    QString AkaOfArea(const QString &n) const override { return akaValues.value(akaNames.indexOf(n)); }
    QString SelectedMessagePosition() const override { return QStringLiteral("1"); }
    // Records the notice and reports success. The position is the number of the new message in its
    // base, 2 when the base already held the one from makeBase.
    bool MessageWritten(const QString &type, const QString &dbName, qint32 position) override
    {
        written.append({type, dbName, position});
        return true;
    }
    // Refuses the request and records nothing, so a test that wants to see a deletion would have
    // to extend this class first.
    bool DeleteMessage(const QString &, const QString &, qint32) override { return false; }
};

// The echo-area reader's members that the editor calls.
class FakeEchoReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString EchosCount READ EchosCount)
public:
    // Three parallel lists, one entry per area in each. Callers number the areas from 1 while the
    // lists count from 0, which is why the lookups by number subtract one.
    QStringList names, files, akas;
    // The count leaves as text through the property. The property and the Q_INVOKABLE methods are
    // reachable by name through Qt's meta-object, so renaming one here still compiles but cuts off
    // a caller that looks it up by name.
    QString EchosCount() const { return QString::number(names.size()); }
    Q_INVOKABLE QString GetEchoNameByNum(qint32 n) const { return names.value(n - 1); }
    // An unknown name becomes index -1 and so an empty path, the same answer as for an area
    // registered with an empty file name.
    Q_INVOKABLE QString GetEchoFileByName(const QString &name) const { return files.value(names.indexOf(name)); }
    // The inverse of GetEchoNameByNum: the second name gives 2, and GetEchoAkAByNum(2) then reads
    // the second address. An unknown name gives -1, for which the lookups by number return an
    // empty string.
    Q_INVOKABLE qint32 GetEchoNumByName(const QString &name) const
    {
        const qsizetype i = names.indexOf(name);
        return i < 0 ? -1 : qint32(i) + 1;
    }
    Q_INVOKABLE QString GetEchoAkAByNum(qint32 n) const { return akas.value(n - 1); }
    Q_INVOKABLE QString GetEchoDescriptionByNum(qint32 n) const { return QStringLiteral("Описание ") + QString::number(n); }
};

// The address book's members that a click on an address calls.
class FakeAddressBook : public QObject {
    Q_OBJECT
public:
    // The first list is set by the test and decides what FindContact answers; the second collects
    // the calls in order, each as a verb and the address, for example "Find 2:5020/7".
    QStringList known, calls;
    // The parameter is a non-const reference in all three methods, and the reference is part of
    // the signature Qt's meta-object records, so dropping it would change what a call by name has
    // to match.
    Q_INVOKABLE bool FindContact(QString &Address)
    {
        calls << QStringLiteral("Find ") + Address;
        return known.contains(Address);
    }
    Q_INVOKABLE void DisplayContacts(QString &Address) { calls << QStringLiteral("Display ") + Address; }
    Q_INVOKABLE void DisplayAddContacts(QString &Address) { calls << QStringLiteral("Add ") + Address; }
};

// One control line, opened by byte 1, then two text lines with an empty one between them, with a
// bare \r as the line end. The address in MSGID differs from the sender's address that makeBase
// stores, so an expectation on 2:4999/1.5 shows that the header was used and not this line.
const QString kSourceText = QStringLiteral("\x01MSGID: 2:5020/100.5 12345678\rHello there, this is the text\r\r"
                                           "Second line of it\r");

// Fixture shared by the tests. GoogleTest builds a new one for each test, so the host and the
// editor window start fresh, while the settings, the static hooks of frmMailEditor and the
// modCommon pointers outlive it and are put in order by SetUp and TearDown.
class MailEditorTest : public EditorTest {
protected:
    // The base fixture goes first, since the steps after it use its directory and settings
    // helpers. The settings written here are the ones the expected names and addresses in the
    // tests come from.
    void SetUp() override
    {
        EditorTest::SetUp();
        // Box titles are built on this text: the close question is expected under "Vellora 1.0
        // build 1 - MailEditor".
        ui::setAppTitle(QStringLiteral("Vellora 1.0 build 1"));
        set("Options", "UserName0", QStringLiteral("Test User"));
        set("Options", "MainAddress", QStringLiteral("2:5020/9"));
        set("Options", "AkA0", QStringLiteral("2:5020/9.2"));
        set("Options", "AkA1", QStringLiteral("2:4999/99.3"));
        // Leaves AkA0 and AkA1 as the numbered addresses, so the address list has a known content
        // and a test can pick an entry by its index.
        unset("Options", "AkA2");
        unset("Options", "UserName1");
        set("Options", "UserName0", QStringLiteral("Test User"));
        set("Options", "Semaphore", dir + QStringLiteral("/toss.now"));
        // The following keys are removed so that a value stored by another test cannot reach this
        // one: flags, list view, replacements, hot key and window geometry fall back to the
        // editor's defaults.
        unset("Options", "Netmail Flags");
        unset("Options", "MailListView");
        for (const char *k : {"Replacment1", "Replacment2"})
            unset("Options\\Replacments", k);
        unset("Options\\HotKeys", "Key0");
        for (const char *k : {"X", "Y", "Width", "Height", "WindowState"})
            unset("Screen\\Editor", k);
        // A static switch shared by all editor windows. It is off for these tests except the one
        // about the announced lights, which turns it on itself.
        frmMailEditor::sweepLights() = false;
        // Points the program's folder at the test's own directory, so that files looked up there
        // are the test's.
        frmMailEditor::programDir() = dir;
        // The host has to be in place before a test calls Open, since the captions and addresses
        // of the opened window draw on it.
        editor.setHost(&host);
        // Makes this window the one that modCommon::ViewMail hands messages to, which the test of
        // the open editor's context depends on.
        modCommon::setEditorWindow(&editor);
        // Copies of the two static hooks, taken before a test replaces them. The replacements are
        // lambdas that often capture a test's local variables, so they must not stay installed
        // after it.
        chooser = frmMailEditor::chooseAreas();
        modal = frmMailEditor::runModal();
    }
    // The change flag is cleared before closing, otherwise close() would ask the question about
    // unsent changes after the test is over. The shared reader is dropped too, so the next test
    // starts without registered areas.
    void TearDown() override
    {
        editor.settxtChangeFlag(false);
        editor.close();
        modCommon::EchoReader.reset();
        // The windows' own area dialog and modal run for the tests that follow.
        frmMailEditor::chooseAreas() = chooser;
        frmMailEditor::runModal() = modal;
        EditorTest::TearDown();
    }
    // Gets the editor and a flag saying in which way the areas are chosen, and returns the chosen
    // names. Forwarding passes true for the flag, the address book's mail false. A list holding
    // one empty string means cancelled.
    std::function<QStringList(frmMailEditor *, bool)> chooser;
    // Runs the editor window for a request from the address book. Tests replace it with a function
    // that plays the user: it fills the fields and saves while ShowFromPerslist is still waiting.
    std::function<void(frmMailEditor *)> modal;

    // A base of a type with one message from Ivan Petrov; returns its path.
    QString makeBase(const QString &type, const QString &name = QStringLiteral("area"))
    {
        std::unique_ptr<MessageBase> b;
        QString path;
        if (type == QLatin1String("JAM")) {
            path = dir + QLatin1Char('/') + name + QStringLiteral(".jhr");
            // Handled through its own type because CreateDefaultBase is called on a jamBase; the
            // pointer moves into the common one afterwards. The Squish branch has no such step,
            // its file comes into being when the message is written.
            auto j = std::make_unique<jamBase>();
            j->CreateDefaultBase(path);
            b = std::move(j);
        } else if (type == QLatin1String("SQU")) {
            path = dir + QLatin1Char('/') + name + QStringLiteral(".sqd");
            b = std::make_unique<sqBase>();
        } else {
            // The folder must exist before the message is written into it. mkpath also succeeds
            // when it is already there.
            path = dir + QLatin1Char('/') + name;
            QDir().mkpath(path);
            b = std::make_unique<msgBase>();
        }
        b->setDBName(path);
        b->setFrom(QStringLiteral("Ivan Petrov"));
        b->setFromAddr(QStringLiteral("2:4999/1.5"));
        b->setrTo(QStringLiteral("Sergey Sidorov"));
        b->setrToAddr(QStringLiteral("2:5020/9"));
        b->setSubj(QStringLiteral("Hello"));
        // Flags in the form of each base type. For *.MSG 0x181 is 0x100 + 0x80 + 0x1, which the
        // editor shows as the lights Loc, KillSent and Pvt. Squish gets 0x101, which differs from
        // the 256 a saved message is expected to have, so flags copied from the source would be
        // noticed.
        b->setMessageFlags(type == QLatin1String("MSG") ? 0x181 : type == QLatin1String("JAM") ? 0x1000001 : 0x101);
        b->setMessage(kSourceText);
        // Zero means the message was written. The check does not stop the helper, so after a
        // failure the path is still returned and the caller's own checks fail too.
        EXPECT_EQ(b->WriteMessage(), 0);
        return path;
    }
    // Makes a new object over the path and opens it; the caller owns it. Reading back through a
    // fresh object shows what reached the disk and not what the writing object still holds. As in
    // makeBase, an unknown type is taken as *.MSG.
    std::unique_ptr<MessageBase> opened(const QString &type, const QString &path)
    {
        std::unique_ptr<MessageBase> b = MessageBase::create(type == QLatin1String("JAM")   ? BaseTypeCode::Jam
                                                             : type == QLatin1String("SQU") ? BaseTypeCode::Squish
                                                                                            : BaseTypeCode::Msg);
        b->setDBName(path);
        b->OpenDB();
        return b;
    }
    // Registers areas for the editor: entry i of the three lists describes one area, so they must
    // be equally long and in the same order. modCommon shares ownership of the reader until
    // TearDown resets it.
    void installReader(QStringList names, QStringList files, QStringList akas)
    {
        auto r = std::make_shared<FakeEchoReader>();
        r->names = names;
        r->files = files;
        r->akas = akas;
        modCommon::EchoReader = r;
    }
    // Takes the prompts alone, in the order the boxes appeared, so one comparison covers their
    // number, order and wording. Titles have to be read from boxes.boxes() directly.
    QStringList boxTexts() const
    {
        QStringList t;
        for (const ui::ShownBox &b : boxes.boxes())
            t << b.prompt;
        return t;
    }

    // Under Orca itself: a reply opened, its header fields met by keys alone
    // from the first (`backwards`: from the last), each heard once.
    void orcaMeetsTheHeader(bool backwards)
    {
        const QString jam = makeBase(QStringLiteral("JAM"));
        auto src = opened(QStringLiteral("JAM"), jam);
        ASSERT_TRUE(editor.Open(src.get(), 1, EditorModes::Reply));
        // Real key presses go to the window the desktop holds active, so the window is activated
        // there first, and the next line waits up to ten seconds until Qt has noticed it too.
        ASSERT_TRUE(testsupport::desktop::activate(editor.winId()));
        ASSERT_TRUE(testsupport::soon([this] { return QApplication::activeWindow() == &editor; }, 10000));
        const QList<testsupport::OrcaField> fields = {
            // An echomail reply: no address box for the addressee.
            {editor.txtFrom, QStringLiteral("От")},
            {editor.cboAddress, QStringLiteral("Адрес отправителя")},
            {editor.txtTo, QStringLiteral("Кому")},
            {editor.txtSubj, QStringLiteral("Тема письма")},
        };
        testsupport::expectEachFieldHeardOnce(fields, backwards);
    }

    // Declared before the editor, which holds a pointer to it: members are destroyed in reverse
    // order, so the host outlives the window.
    FakeHost host;
    frmMailEditor editor;
};

// Opens the same window in turn for a new message, replies, a forward, a change and a view.
// Reusing one window also shows whether something of the previous message is left in the next one.
// Mode 4, a reply in another area, has its own test.
TEST_F(MailEditorTest, OpeningInEachMode)
{
    const QString jam = makeBase(QStringLiteral("JAM"));
    const QString msg = makeBase(QStringLiteral("MSG"), QStringLiteral("netmail"));
    // The field own is the sender's address the window must show and toAddr the addressee's. A
    // null bodyHas skips the search in the text, used where the body has no quoted line to look
    // for.
    const struct {
        const char *what, *type;
        qint32 mode;
        const char *to, *subj, *from, *own, *toAddr, *caption;
        bool toAddrShown;
        const char *bodyHas;
    } cases[] = {
        {"new JAM message", "JAM", 0, "All", "", "Test User", "2:5020/9.2", "", "Редактор::[RU.TEST]::Новое Письмо", false,
         nullptr},
        {"quoted reply", "JAM", 1, "Ivan Petrov", "Hello", "Test User", "2:5020/9.2", "",
         "Редактор::[RU.TEST]::Ответ к Ivan Petrov", false, " IP> Hello there, this is the text"},
        {"reply to the addressee", "JAM", 2, "Sergey Sidorov", "Hello", "Test User", "2:5020/9.2", "",
         "Редактор::[RU.TEST]::Ответ к Sergey Sidorov", false, " SS> Hello there"},
        {"unquoted reply", "JAM", 3, "Ivan Petrov", "Hello", "Test User", "2:5020/9.2", "",
         "Редактор::[RU.TEST]::Ответ к Ivan Petrov", false, nullptr},
        {"forward", "JAM", 5, "All", "Hello", "Test User", "2:5020/9.2", "", "Редактор::[RU.TEST]::Пересылка письма",
         false, "Hello there, this is the text\r\n\r\nSecond line of it\r\n"},
        // A change and a view hold the addressee's address the message stores.
        {"change", "JAM", 8, "Sergey Sidorov", "Hello", "Ivan Petrov", "2:4999/1.5", "2:5020/9",
         "Редактор::[RU.TEST]::Изменение письма", false, "Hello there, this is the text\r\n\r\nSecond line of it"},
        {"view", "JAM", 99, "Sergey Sidorov", "Hello", "Ivan Petrov", "2:4999/1.5", "2:5020/9",
         "Редактор::[RU.TEST]::Просмотр письма от Ivan Petrov к Sergey Sidorov", false,
         "Hello there, this is the text\r\n\r\nSecond line of it\r\n"},
        {"*.MSG reply: our address by the destination's zone and net", "MSG", 1, "Ivan Petrov", "Hello", "Test User",
         "2:4999/99.3", "2:4999/1.5", "Редактор::[RU.TEST]::Ответ к Ivan Petrov", true, " IP> Hello"},
    };
    // Both bases are made once, before the loop. That works because no case saves, so message 1 is
    // the same for the last case as for the first.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        auto src = opened(QString::fromLatin1(c.type), QString::fromLatin1(c.type) == QLatin1String("JAM") ? jam : msg);
        src->GetHeadesByNum(1);
        ASSERT_TRUE(editor.Open(src.get(), 1, c.mode));
        EXPECT_EQ(editor.txtTo->text(), QString::fromUtf8(c.to));
        EXPECT_EQ(editor.txtSubj->text(), QString::fromUtf8(c.subj));
        EXPECT_EQ(editor.txtFrom->currentText(), QString::fromUtf8(c.from));
        EXPECT_EQ(editor.cboAddress->currentText(), QString::fromUtf8(c.own));
        EXPECT_EQ(editor.cboToAddress->currentText(), QString::fromUtf8(c.toAddr));
        // The text of the address box is compared even when the box is hidden: a change of a JAM
        // message expects 2:5020/9 in it although the user does not see it.
        EXPECT_EQ(editor.cboToAddress->isVisible(), c.toAddrShown);
        EXPECT_EQ(editor.windowTitle(), QString::fromUtf8(c.caption));
        const QString text = editor.MessageText();
        if (c.bodyHas) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.bodyHas))) << text.toStdString();
        }
        // Byte 1 opens the control lines of a message. They belong to the stored form and must not
        // show up in the text being edited, whatever the mode.
        EXPECT_FALSE(text.contains(QChar(1)));
        // A view shows the stored text as it is, and the message from makeBase has no origin line;
        // the other modes are expected to show one.
        if (c.mode != 99)
            EXPECT_TRUE(text.contains(QStringLiteral(" * Origin: "))) << text.toStdString();
        else
            EXPECT_FALSE(text.contains(QStringLiteral(" * Origin: ")));
        // Offsets count in the text of MessageText, where a line break is two characters, so the
        // end of the text is a valid position and anything beyond it is not.
        const qsizetype caret = editor.CaretOffset();
        EXPECT_GE(caret, 0);
        EXPECT_LE(caret, text.size());
        // New and unquoted messages: the caret on the empty line in the first run of three line breaks.
        const qsizetype triple = text.indexOf(QStringLiteral("\r\n\r\n\r\n"));
        // Four characters are two line breaks. If the run starts at offset 10, the caret belongs
        // at 14, after the second break and in front of the third. The test for triple keeps a
        // template without such a run from failing here.
        if ((c.mode == 0 || c.mode == 3) && triple >= 0) {
            EXPECT_EQ(caret, triple + 4);
        }
        EXPECT_EQ(editor.toolButton(1)->isEnabled(), c.mode != 99);
        // Opening fills the fields through the same controls the user edits. That filling must not
        // count as a change, or closing an untouched message would bring the question up.
        EXPECT_FALSE(editor.txtChangeFlag());
        EXPECT_TRUE(boxes.boxes().isEmpty()) << boxTexts().join('|').toStdString();
        // A change, then closing: the question comes; No keeps the window.
        editor.txtSubj->setText(QStringLiteral("changed"));
        EXPECT_TRUE(editor.txtChangeFlag());
        // Answers are used up one per box. Here a single No is queued, so the second close below
        // meets an empty queue and gets the default answer, Yes.
        boxes.msgBoxAnswers = {ui::vbNo};
        editor.close();
        // An assertion and not an expectation, since the lines below read the first box and need
        // it to exist.
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Письмо измененено.\r\nВыйти без отправки?"));
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Vellora 1.0 build 1 - MailEditor"));
        EXPECT_TRUE(editor.isVisible());
        editor.close(); // Yes
        EXPECT_FALSE(editor.isVisible());
    }
}

// Follows the lights from the stored flags of a *.MSG message: which are on after opening, what a
// click does to them, and that the buttons carry names.
TEST_F(MailEditorTest, FlagLightsOfTheMessage)
{
    using namespace EditorRules::Flag;
    const QString msg = makeBase(QStringLiteral("MSG"), QStringLiteral("netmail"));
    auto src = opened(QStringLiteral("MSG"), msg);
    ASSERT_TRUE(editor.Open(src.get(), 1, 8));
    // The lists are compared in order, which is the order of the button indexes, so expected
    // lights have to be written that way.
    EXPECT_EQ(editor.LitFlags(), (QList<int>{Loc, KillSent, Pvt}));
    EXPECT_TRUE(editor.AskDeleteOriginal());
    // Fails when the light is both enabled and on. A disabled or a dark light passes.
    EXPECT_FALSE(editor.cmdFlag[Typ]->isEnabled() && editor.LitFlags().contains(Typ));
    // Clicking Typ changes nothing; a light clicked twice is as before.
    editor.cmdFlag_Click(Typ);
    editor.cmdFlag_Click(Loc);
    EXPECT_EQ(editor.LitFlags(), (QList<int>{KillSent, Pvt}));
    editor.cmdFlag_Click(Loc);
    EXPECT_EQ(editor.LitFlags(), (QList<int>{Loc, KillSent, Pvt}));
    // The button indexes run from 0 to 11 and then jump to 15. The same list is used wherever
    // these tests walk over the flags, so a new flag has to be added in each of those places.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15})
        EXPECT_FALSE(editor.cmdFlag[i]->accessibleName().isEmpty());
}

// Saves into every base type, new message and reply, read back through the base classes.
TEST_F(MailEditorTest, SaveIntoTheCurrentArea)
{
    // The expected flags are written in decimal for two types: 385 is 0x181, 256 is 0x100. The
    // field reply says whether the saved message must point back to the one it answers.
    const struct {
        const char *type;
        qint32 mode;
        qint32 attr;
        bool reply;
    } cases[] = {
        {"JAM", 0, 0x1000001, false}, {"JAM", 1, 0x1000001, true}, {"SQU", 0, 256, false},
        {"SQU", 3, 256, true},        {"MSG", 0, 385, false},      {"MSG", 1, 385, true},
    };
    for (const auto &c : cases) {
        const QString type = QString::fromLatin1(c.type);
        SCOPED_TRACE(std::string(c.type) + " mode " + std::to_string(c.mode));
        // The directory is emptied for each case. Otherwise the semaphore file or a base left by
        // the case before would satisfy the checks further down even if this save had written
        // nothing.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        boxes.clear();
        host.written.clear();
        const QString path = makeBase(type);
        auto src = opened(type, path);
        src->GetHeadesByNum(1);
        ASSERT_TRUE(editor.Open(src.get(), 1, c.mode));
        editor.txtSubj->setText(QStringLiteral("Re: Hello"));
        editor.cboToAddress->setEditText(QStringLiteral("2:4999/1.5"));
        // The text goes in front of what the template made, so both the typed line and the origin
        // line can be looked for in the saved message. The line break typed here as \n is stored
        // as \r.
        editor.rtfMessage->moveCursor(QTextCursor::Start);
        editor.rtfMessage->insertPlainText(QStringLiteral("Мой ответ\n"));
        // A *.MSG message marked kill/sent asks whether the original goes.
        const bool askDelete = type == QLatin1String("MSG") && c.mode != 0;
        // No keeps the answered message in its base, which is why a count of 2 can be expected for
        // the *.MSG reply as well.
        boxes.msgBoxAnswers = {ui::vbNo};
        editor.WriteMessage();
        EXPECT_FALSE(editor.isVisible());
        ASSERT_EQ(boxTexts(), QStringList{askDelete ? QStringLiteral("Сообщение сохранено.\r\nУдалить оригинал письма?")
                                                    : QStringLiteral("Сообщение сохранено.")});
        if (!askDelete) {
            EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Vellora 1.0 build 1 - Debug Mode"));
        }
        ASSERT_EQ(host.written.size(), 1);
        EXPECT_EQ(host.written[0].position, 2);
        EXPECT_EQ(host.written[0].dbName, path);
        // The semaphore named in the settings must appear after a save into the current area.
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/toss.now")));

        auto back = opened(type, path);
        ASSERT_EQ(back->MessageCount(), 2);
        if (type == QLatin1String("MSG"))
            back->GetHeadesByNumAll(2);
        back->GetHeadesByNum(2);
        back->GetMessageByNum(2);
        EXPECT_EQ(back->From(), QStringLiteral("Test User"));
        EXPECT_EQ(back->rTo(), c.mode == 0 ? QStringLiteral("All") : QStringLiteral("Ivan Petrov"));
        EXPECT_EQ(back->Subj(), QStringLiteral("Re: Hello"));
        EXPECT_EQ(back->MessageFlags(), c.attr);
        EXPECT_TRUE(back->Message().contains(QStringLiteral("Мой ответ\r"))) << back->Message().toStdString();
        EXPECT_TRUE(back->Message().contains(QStringLiteral(" * Origin: "))) << back->Message().toStdString();
        // The control lines are looked for in both places at once, the separate control text and
        // the body, so the check does not depend on where a base type keeps them.
        const QString kludges = back->GetMessageKlugeByNum(2) + back->Message();
        EXPECT_TRUE(kludges.contains(QStringLiteral("MSGID: "))) << kludges.toStdString();
        if (type != QLatin1String("MSG")) {
            // Loads message 1 into the same object and replaces what it held, so everything needed
            // from message 2 has to be taken before this step.
            back->GetMessageByNum(1);
            const QString source = back->GetMessageKlugeByNum(1) + back->Message();
            const qsizetype at = source.indexOf(QStringLiteral("MSGID: "));
            ASSERT_GE(at, 0) << source.toStdString();
            // "MSGID: " is 7 characters long; the rest is cut at the first line end. From "MSGID:
            // 2:5020/100.5 12345678" that leaves "2:5020/100.5 12345678". The identifier is read
            // from the base, so it is the one actually stored.
            const QString msgid = source.mid(at + 7).section(QRegularExpression(QStringLiteral("[\\r\\n]")), 0, 0);
            // Comparing with c.reply checks both directions: a reply must name the identifier, and
            // a new message opened over the same source must not.
            EXPECT_EQ(kludges.contains(QStringLiteral("REPLY: ") + msgid), c.reply) << kludges.toStdString();
        }
        // JAM also links messages in their headers: the answered message has to name number 2 as
        // its first reply.
        if (type == QLatin1String("JAM") && c.reply) {
            back->GetHeadesByNum(1);
            EXPECT_EQ(back->ReplayFirst(), 2);
        }
    }
}

// The user's replacements go into a JAM message of the current area only.
TEST_F(MailEditorTest, ReplacementsOnlyForTheCurrentJamArea)
{
    set("Options\\Replacments", "Replacment1", QStringLiteral("Н H"));
    // The setting is a pair split by a blank: a Cyrillic letter and the Latin one that looks like
    // it. "Нет" typed with the Cyrillic letter must therefore start with the Latin one in the JAM
    // base and stay as typed in the Squish base.
    for (const char *type : {"JAM", "SQU"}) {
        SCOPED_TRACE(type);
        const QString path = makeBase(QString::fromLatin1(type), QStringLiteral("repl"));
        auto src = opened(QString::fromLatin1(type), path);
        // A new message has no source, so the message number is 0 here. The base passed in still
        // decides where the message is saved.
        ASSERT_TRUE(editor.Open(src.get(), 0, 0));
        editor.txtSubj->setText(QStringLiteral("s"));
        editor.rtfMessage->setPlainText(QStringLiteral("Нет"));
        editor.WriteMessage();
        auto back = opened(QString::fromLatin1(type), path);
        back->GetMessageByNum(2);
        // Equality with the type test makes one line serve both cases: replaced for JAM, and just
        // as strictly not replaced for SQU.
        EXPECT_EQ(back->Message().startsWith(QStringLiteral("Hет")), QLatin1String(type) == QLatin1String("JAM"))
            << back->Message().toStdString();
        EXPECT_EQ(editor.MessageText(), QStringLiteral("Нет")); // the window's text is not changed
    }
    unset("Options\\Replacments", "Replacment1");
}

// Covers two windows that must not write: one over a FIPS base, refused with a box when saving,
// and one in view mode, where a save request passes without a word.
TEST_F(MailEditorTest, FipsAndViewModeWriteNothing)
{
    clsFIPS_Base fips;
    // Opening succeeds for this base type; the refusal comes with WriteMessage. The window stays
    // open after it, so the text typed so far is not lost.
    ASSERT_TRUE(editor.Open(&fips, 0, 0));
    editor.txtSubj->setText(QStringLiteral("x"));
    boxes.clear(); // the empty FIPS object answers the template's header read with a box
    editor.WriteMessage();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("В области этого типа (FIPS) писать письма нельзя.")});
    EXPECT_TRUE(editor.isVisible());
    // A refused save must leave no traces either: the host is not told of a message and the
    // semaphore is not made.
    EXPECT_TRUE(host.written.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/toss.now")));
    editor.settxtChangeFlag(false);
    editor.close();

    boxes.clear();
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 1, 99));
    // The save is asked for in three ways, by the direct call and by F2 in the text and in the
    // subject. None may add a message, which the count on the last line confirms.
    editor.WriteMessage();
    QTest::keyClick(editor.rtfMessage, Qt::Key_F2);
    QTest::keyClick(editor.txtSubj, Qt::Key_F2);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(opened(QStringLiteral("JAM"), jam)->MessageCount(), 1);
}

// The main window opening another area, or a second hand-off, never redirects the open editor.
TEST_F(MailEditorTest, OpenEditorKeepsItsContext)
{
    // Two bases show where a saved message lands: the editor was opened over the first, and the
    // main object is pointed at the second while the editor is still open.
    const QString first = makeBase(QStringLiteral("JAM"), QStringLiteral("first"));
    const QString second = makeBase(QStringLiteral("JAM"), QStringLiteral("second"));
    auto mainObject = opened(QStringLiteral("JAM"), first);
    mainObject->GetHeadesByNum(1);
    modCommon::ViewMail(mainObject.get(), 1, 1);
    ASSERT_TRUE(editor.isVisible());
    // makeBase stored 2:5020/9 as the addressee's address. After the hand-off of a reply the
    // caller's object carries the sender's 2:4999/1.5 there, so the main window's object is
    // altered by ViewMail.
    EXPECT_EQ(mainObject->rToAddr(), QStringLiteral("2:4999/1.5"));
    // The main window reuses its object for another area, then asks for another reply.
    mainObject->setDBName(second);
    mainObject->OpenDB();
    // Asks for mode 0 while the reply is open. The mode and the caption checked next show that the
    // request did not take over the window.
    modCommon::ViewMail(mainObject.get(), 1, 0);
    EXPECT_EQ(editor.EditorMode(), 1);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Редактор::[RU.TEST]::Ответ к Ivan Petrov"));
    editor.WriteMessage();
    // The reply belongs in the first base, which now has 2 messages, although the object it was
    // opened from already works on the second, which keeps 1.
    EXPECT_EQ(opened(QStringLiteral("JAM"), first)->MessageCount(), 2);
    EXPECT_EQ(opened(QStringLiteral("JAM"), second)->MessageCount(), 1);
}

TEST_F(MailEditorTest, FlagsSwitchedByTheUserAreWritten)
{
    using namespace EditorRules::Flag;
    const QString msg = makeBase(QStringLiteral("MSG"), QStringLiteral("netmail"));
    auto src = opened(QStringLiteral("MSG"), msg);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    // With no netmail flags in the settings, a new netmail starts with the same three lights that
    // the flags 0x181 would give.
    EXPECT_EQ(editor.LitFlags(), (QList<int>{Loc, KillSent, Pvt}));
    editor.cboToAddress->setEditText(QStringLiteral("2:5020/7"));
    editor.txtTo->setText(QStringLiteral("Sysop"));
    editor.txtSubj->setText(QStringLiteral("s"));
    editor.cmdFlag_Click(KillSent);
    editor.cmdFlag_Click(Crh);
    editor.WriteMessage();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")}); // new message: no delete question
    auto back = opened(QStringLiteral("MSG"), msg);
    back->GetHeadesByNumAll(2);
    back->GetHeadesByNum(2);
    // KillSent was turned off and Crh on: 0x181 less 0x80 plus 0x2 is 0x103, the sum written here
    // in its parts.
    EXPECT_EQ(back->MessageFlags(), 0x100 | 0x1 | 0x2);
    EXPECT_EQ(back->rToAddr(), QStringLiteral("2:5020/7"));
}

TEST_F(MailEditorTest, FieldChecksStopTheSave)
{
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    editor.txtTo->clear();
    editor.txtFrom->setEditText(QString());
    editor.WriteMessage();
    // Both the addressee and the sender are empty, yet one box appears: the check ends at the
    // first field that fails, and nothing is written.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Поле \"Кому\" не должно быть пустым!")});
    editor.txtTo->setText(QStringLiteral("All"));
    editor.txtFrom->setEditText(QStringLiteral("Me"));
    // The earlier box is dropped before the answer is queued, so the following comparison sees
    // what this save alone brought up.
    boxes.clear();
    boxes.msgBoxAnswers = {ui::vbNo};
    editor.WriteMessage(); // empty subject, No
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Тема письма не заполнена! Продолжить?")});
    EXPECT_TRUE(editor.isVisible());
    boxes.clear();
    editor.WriteMessage(); // Yes
    // The first box is the question about the empty subject, answered Yes by default; the second
    // reports the save. value(1) gives an empty string if there was no second box, so a failure is
    // reported without reading past the list.
    EXPECT_EQ(boxTexts().value(1), QStringLiteral("Сообщение сохранено."));
    auto back = opened(QStringLiteral("JAM"), jam);
    back->GetHeadesByNum(2);
    EXPECT_TRUE(back->Subj().isEmpty());
    // Zero stands for no link: a new message answers nothing even though the base holds a message
    // 1.
    EXPECT_EQ(back->ReplayTo(), 0);
    // A new message is addressed to our own address.
    EXPECT_EQ(editor.EditorBase()->rToAddr(), QStringLiteral("2:5020/9.2"));
}

TEST_F(MailEditorTest, ForwardIntoChosenAreasWithARetry)
{
    const QString a = makeBase(QStringLiteral("JAM"), QStringLiteral("a"));
    // Writing there fails while the folder is missing, which gives a failure that the test can
    // later remove by making the folder.
    const QString b = dir + QStringLiteral("/missing/b.sqd"); // fails until the folder exists
    const QString net = dir + QStringLiteral("/net");
    QDir().mkpath(net);
    set("Options", "Netmail Dir", net);
    installReader({QStringLiteral("A.AREA"), QStringLiteral("B.AREA")}, {a, b},
                  {QStringLiteral("2:5020/9.2"), QStringLiteral("2:5020/9.2")});
    int asked = 0;
    // Captures the counter by reference and may be called more than once. NETMAIL is not among the
    // areas of the reader: it stands for the base in the folder from the setting "Netmail Dir".
    frmMailEditor::chooseAreas() = [&](frmMailEditor *, bool selectEcho) {
        EXPECT_TRUE(selectEcho);
        ++asked;
        return QStringList{QStringLiteral("A.AREA"), QStringLiteral("NETMAIL"), QStringLiteral("B.AREA")};
    };
    auto src = opened(QStringLiteral("JAM"), a);
    ASSERT_TRUE(editor.Open(src.get(), 1, 5));
    editor.txtTo->setText(QStringLiteral("Friend"));
    editor.cboToAddress->setEditText(QStringLiteral("2:5020/77"));
    // Of the three areas the first two are written and the last fails. The window stays open and
    // still counts as changed, so the user can try again without typing anything anew.
    editor.WriteMessage();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(editor.txtChangeFlag());
    // Area a is both the source and a target, so it goes from 1 message to 2, while the netmail
    // folder began empty and now holds 1.
    EXPECT_EQ(opened(QStringLiteral("JAM"), a)->MessageCount(), 2);
    auto netmail = opened(QStringLiteral("MSG"), net);
    ASSERT_EQ(netmail->MessageCount(), 1);
    netmail->GetHeadesByNumAll(1);
    netmail->GetHeadesByNum(1);
    EXPECT_EQ(netmail->rToAddr(), QStringLiteral("2:5020/77"));
    EXPECT_EQ(netmail->MessageFlags(), 385);

    QDir().mkpath(dir + QStringLiteral("/missing"));
    boxes.clear();
    // The second try. The areas are chosen anew, which the counter of 2 shows, but those already
    // written by the first try are passed over and only the failed one is written.
    editor.WriteMessage();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(opened(QStringLiteral("JAM"), a)->MessageCount(), 2); // not written twice
    EXPECT_EQ(opened(QStringLiteral("MSG"), net)->MessageCount(), 1);
    auto sq = opened(QStringLiteral("SQU"), b);
    ASSERT_EQ(sq->MessageCount(), 1);
    sq->GetHeadesByNum(1);
    EXPECT_EQ(sq->MessageFlags(), 256);
    EXPECT_EQ(sq->rTo(), QStringLiteral("Friend"));
    // The main window hears of each area written, once, the first try's included.
    ASSERT_EQ(host.written.size(), 3);
    const QStringList types{QStringLiteral("JAM"), QStringLiteral("MSG"), QStringLiteral("SQU")};
    // The order of choosing: A.AREA, NETMAIL, B.AREA. The first two notices stem from the first
    // try and the third from the second, so a notice repeated on the retry would change the size
    // checked above.
    const QStringList bases{a, net, b};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(host.written[i].type, types[i]);
        EXPECT_EQ(host.written[i].dbName, bases[i]);
    }
}

// Mail from the address book into two echo areas and netmail. The editor is driven from inside the
// replaced modal run, in which the first save is stopped for lack of a netmail address and the
// second goes through.
TEST_F(MailEditorTest, MultiAreaMailFromTheAddressBook)
{
    const QString a = makeBase(QStringLiteral("JAM"), QStringLiteral("a"));
    const QString b = makeBase(QStringLiteral("JAM"), QStringLiteral("b"));
    installReader({QStringLiteral("A.AREA"), QStringLiteral("B.AREA")}, {a, b},
                  {QStringLiteral("2:5020/9.2"), QStringLiteral("2:5020/9.3")});
    // The two areas have different addresses, so the message in B.AREA shows whether the address
    // was taken for its own area.
    host.akaNames = {QStringLiteral("A.AREA"), QStringLiteral("B.AREA")};
    host.akaValues = {QStringLiteral("2:5020/9.2"), QStringLiteral("2:5020/9.3")};
    // "netmail" is in small letters here and in capitals in the forwarding test; both spellings
    // have to be recognised.
    frmMailEditor::chooseAreas() = [](frmMailEditor *, bool selectEcho) {
        EXPECT_FALSE(selectEcho);
        return QStringList{QStringLiteral("A.AREA"), QStringLiteral("netmail"), QStringLiteral("B.AREA")};
    };
    const QString net = dir + QStringLiteral("/net");
    QDir().mkpath(net);
    set("Options", "Netmail Dir", net);
    bool shown = false;
    // Runs inside ShowFromPerslist. The window is shown by hand, since replacing the modal run
    // also replaces whatever would have shown it.
    frmMailEditor::runModal() = [&](frmMailEditor *w) {
        shown = true;
        w->show();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Редактор::[RU.TEST]::Новое письмо к "));
        EXPECT_EQ(w->txtTo->text(), QStringLiteral("All"));
        // NETMAIL among the areas: its addressee's address is asked for.
        EXPECT_TRUE(w->cboToAddress->isVisibleTo(w));
        w->txtSubj->setText(QStringLiteral("To all areas"));
        // The addressee's netmail address is still empty, so this save ends with a box asking for
        // it. The window stays and the mail remains pending until the address is typed in and the
        // save repeated.
        w->WriteMessage();
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->ContactMailPending());
        w->cboToAddress->setEditText(QStringLiteral("2:5020/77"));
        w->WriteMessage();
    };
    // The request has three entries: the name, the address and the kind of mail. The address is
    // empty because echo mail has none.
    QStringList request{QStringLiteral("All"), QString(), QStringLiteral("EchoMail")};
    editor.ShowFromPerslist(request);
    // Drops the function before the local variables it refers to go out of scope.
    frmMailEditor::runModal() = nullptr;
    // The checks inside the modal run count for nothing if it was not called, so the test stops
    // here in that case.
    ASSERT_TRUE(shown);
    EXPECT_EQ(boxTexts(), (QStringList{EditorSave::NetmailAddressText(QString()), QStringLiteral("Mail Sended.")}));
    auto netmail = opened(QStringLiteral("MSG"), net);
    ASSERT_EQ(netmail->MessageCount(), 1);
    netmail->GetHeadesByNum(1);
    EXPECT_EQ(netmail->rToAddr(), QStringLiteral("2:5020/77"));
    // Mail sent this way does not make the semaphore, unlike a save into the current area.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/toss.now")));
    auto backB = opened(QStringLiteral("JAM"), b);
    ASSERT_EQ(backB->MessageCount(), 2);
    backB->GetHeadesByNum(2);
    // The message in B.AREA carries that area's address, 2:5020/9.3, and not the 2:5020/9.2 of
    // A.AREA.
    EXPECT_EQ(backB->FromAddr(), QStringLiteral("2:5020/9.3"));
    EXPECT_EQ(backB->Subj(), QStringLiteral("To all areas"));
    EXPECT_EQ(opened(QStringLiteral("JAM"), a)->MessageCount(), 2);
}

// The same path with a failing second area: what was written by the first save must not be written
// again by the next one from the same window.
TEST_F(MailEditorTest, AddressBookEchoMailRetryAfterAFailure)
{
    const QString a = makeBase(QStringLiteral("JAM"), QStringLiteral("a"));
    const QString b = dir + QStringLiteral("/later/b.sqd");
    // The reader knows the files but has empty addresses here; the addresses are supplied by the
    // host.
    installReader({QStringLiteral("A.AREA"), QStringLiteral("B.AREA")}, {a, b}, {QString(), QString()});
    host.akaNames = {QStringLiteral("A.AREA"), QStringLiteral("B.AREA")};
    host.akaValues = {QStringLiteral("2:5020/9.2"), QStringLiteral("2:5020/9.2")};
    frmMailEditor::chooseAreas() = [](frmMailEditor *, bool) {
        return QStringList{QStringLiteral("A.AREA"), QStringLiteral("B.AREA")};
    };
    // Counts the saves so that the check after the run proves both steps inside the lambda were
    // reached.
    int saves = 0;
    frmMailEditor::runModal() = [&](frmMailEditor *w) {
        w->show();
        w->txtSubj->setText(QStringLiteral("s"));
        w->WriteMessage(); // B fails: the window stays
        ++saves;
        EXPECT_TRUE(w->isVisible());
        // A failed write differs from a missing netmail address: the window stays in both cases,
        // but here nothing is left pending for a contact.
        EXPECT_FALSE(w->ContactMailPending());
        QDir().mkpath(dir + QStringLiteral("/later"));
        w->WriteMessage();
        ++saves;
        EXPECT_FALSE(w->isVisible());
    };
    QStringList request{QStringLiteral("All"), QString(), QStringLiteral("EchoMail")};
    editor.ShowFromPerslist(request);
    frmMailEditor::runModal() = nullptr;
    EXPECT_EQ(saves, 2);
    // One message from makeBase and one from the first save: a second copy from the retry would
    // make it 3.
    EXPECT_EQ(opened(QStringLiteral("JAM"), a)->MessageCount(), 2);
    EXPECT_EQ(opened(QStringLiteral("SQU"), b)->MessageCount(), 1);
    EXPECT_EQ(boxTexts().last(), QStringLiteral("Mail Sended."));
}

TEST_F(MailEditorTest, ReplyInAnotherAreaTakesTheAkaOfTheAreaQuoted)
{
    const QString jam = makeBase(QStringLiteral("JAM"));
    // The three areas have three different addresses, and the wanted one is in the middle, so
    // taking the first, the last or the host's own address would be noticed.
    installReader({QStringLiteral("OTHER"), QStringLiteral("HELLO"), QStringLiteral("SECOND")}, {QString(), QString(), QString()},
                  {QStringLiteral("1:1/1"), QStringLiteral("2:4999/99.3"), QStringLiteral("3:3/3")});
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 1, 4));
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Редактор::[RU.TEST]::Ответ к Ivan Petrov в другую область"));
    // 2:4999/99.3 is registered for HELLO, the second area, while the current area RU.TEST would
    // give 2:5020/9.2.
    EXPECT_EQ(editor.cboAddress->currentText(), QStringLiteral("2:4999/99.3"));
    // The origin line carries the address the window shows.
    EXPECT_TRUE(editor.MessageText().contains(QStringLiteral("(2:4999/99.3)"))) << editor.MessageText().toStdString();
    EXPECT_EQ(editor.OriginAddress(), QStringLiteral("2:4999/99.3"));
}

TEST_F(MailEditorTest, ClosingStoresTheGeometry)
{
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    // The numbers are pixels; the settings hold 15 units for each. A width of 640 is stored as
    // 9600 and a height of 520 as 7800, and the next opening turns them back into 640 by 520.
    editor.setGeometry(100, 120, 640, 520);
    editor.close();
    // The empty default tells a key that was not stored from one that was stored with the value
    // "0".
    const auto stored = [](const char *key) {
        return modCommon::GetSettingValue(QStringLiteral("Screen\\Editor"), QString::fromLatin1(key), QString());
    };
    EXPECT_EQ(stored("Width"), QStringLiteral("9600"));
    EXPECT_EQ(stored("Height"), QStringLiteral("7800"));
    EXPECT_EQ(stored("WindowState"), QStringLiteral("0"));
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    EXPECT_EQ(editor.size(), QSize(640, 520));
    // Closing while maximized stores state 2 but must leave the width and height of the normal
    // window alone, or the next normal opening would have the size of the screen.
    editor.showMaximized();
    editor.close();
    EXPECT_EQ(stored("WindowState"), QStringLiteral("2"));
    EXPECT_EQ(stored("Width"), QStringLiteral("9600"));
}

// Three requests that end without a window: a kind of mail that is not recognised, a cancelled
// choice of areas, and a request with too few entries. Both hooks count or record their calls.
TEST_F(MailEditorTest, RequestsThatOpenNothing)
{
    int chosen = 0;
    frmMailEditor::chooseAreas() = [&](frmMailEditor *, bool) {
        ++chosen;
        return QStringList{QString()};
    };
    bool shown = false;
    frmMailEditor::runModal() = [&](frmMailEditor *) { shown = true; };
    // The kind is matched with its case: "echomail" is not "EchoMail", so this request is dropped
    // before the areas are asked for. The single call counted below belongs to the next request.
    QStringList other{QStringLiteral("n"), QString(), QStringLiteral("echomail")};
    editor.ShowFromPerslist(other);
    QStringList cancelled{QStringLiteral("n"), QString(), QStringLiteral("EchoMail")};
    editor.ShowFromPerslist(cancelled);
    // The address book reaches it late-bound, by name, with the array by reference.
    QVariantList shortOne{QStringList{QStringLiteral("n")}};
    com::CallByRef(&editor, QStringLiteral("ShowFromPerslist"), shortOne);
    frmMailEditor::runModal() = nullptr;
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(shown);
    // Unknown kind and cancelled choice pass silently; the list with one entry instead of three is
    // the one that brings up a box.
    ASSERT_EQ(boxes.boxes().size(), 1); // the short request is an error box
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMailEditor::ShowFromPerslist")));
}

// Mail to one contact needs no choice of areas: name and address come with the request, and the
// base is the folder from the setting "Netmail Dir".
TEST_F(MailEditorTest, NetmailToAContact)
{
    const QString net = dir + QStringLiteral("/net");
    QDir().mkpath(net);
    set("Options", "Netmail Dir", net);
    frmMailEditor::runModal() = [&](frmMailEditor *w) {
        EXPECT_TRUE(w->cboToAddress->isVisibleTo(w));
        EXPECT_EQ(w->cboToAddress->currentText(), QStringLiteral("2:5020/55"));
        EXPECT_EQ(w->txtTo->text(), QStringLiteral("Contact Name"));
        w->show();
        w->txtSubj->setText(QStringLiteral("hi"));
        w->WriteMessage();
    };
    QStringList request{QStringLiteral("Contact Name"), QStringLiteral("2:5020/55"), QStringLiteral("NetMail")};
    editor.ShowFromPerslist(request);
    frmMailEditor::runModal() = nullptr;
    // The report is the one of an ordinary save, where mail to several areas ends with "Mail
    // Sended." instead.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
    auto back = opened(QStringLiteral("MSG"), net);
    ASSERT_EQ(back->MessageCount(), 1);
    back->GetHeadesByNumAll(1);
    back->GetHeadesByNum(1);
    EXPECT_EQ(back->rToAddr(), QStringLiteral("2:5020/55"));
    EXPECT_EQ(back->rTo(), QStringLiteral("Contact Name"));
    // 385 is 0x181, the lights a new netmail starts with, which nothing in this test has changed.
    EXPECT_EQ(back->MessageFlags(), 385);
}

TEST_F(MailEditorTest, ChangesAfterTheOpeningCount)
{
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 1, 1));
    EXPECT_FALSE(editor.txtChangeFlag());
    editor.txtTo->setText(QStringLiteral("X")); // the first edit of a field counts
    EXPECT_TRUE(editor.txtChangeFlag());
    // An address choice afterwards keeps it.
    editor.cboAddress->setCurrentIndex(2);
    // setCurrentIndex does not send the signal Qt sends when a user picks an entry, so the handler
    // is called here by hand. Index 2 is expected to be the address of AkA1.
    editor.cboAddress_Click();
    EXPECT_TRUE(editor.txtChangeFlag());
    EXPECT_EQ(editor.OriginAddress(), QStringLiteral("2:4999/99.3"));
    EXPECT_TRUE(editor.MessageText().contains(QStringLiteral("(2:4999/99.3)")));
    // Replaces the text of the origin line and keeps the address chosen before, in brackets after
    // two blanks. The line above it in the text is not rebuilt, and the message still counts as
    // changed.
    editor.setOrigin(QStringLiteral("New origin"));
    EXPECT_TRUE(editor.txtChangeFlag());
    EXPECT_TRUE(editor.MessageText().contains(QStringLiteral(" * Origin: New origin  (2:4999/99.3)")))
        << editor.MessageText().toStdString();
}

// Typing a robot's name as the addressee clears the body, because such a message holds commands.
// The clearing must happen once, or further typing in the field would wipe out the commands.
TEST_F(MailEditorTest, RobotAddresseeClearsTheBodyOnce)
{
    set("Options\\Template", "TirLine", QStringLiteral("Tear"));
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    // One letter short of the name, so nothing happens yet. The check runs while the field changes
    // and not when it loses the focus.
    editor.txtTo->setText(QStringLiteral("AreaFi"));
    EXPECT_TRUE(boxes.boxes().isEmpty());
    editor.txtTo->setText(QStringLiteral("AreaFix"));
    ASSERT_EQ(boxes.boxes().size(), 1);
    // What is left is two empty lines and the tear line from the settings; the origin line is
    // gone.
    EXPECT_EQ(editor.MessageText(), QStringLiteral("\r\n\r\n--- Tear\r\n"));
    editor.rtfMessage->moveCursor(QTextCursor::Start);
    editor.rtfMessage->insertPlainText(QStringLiteral("%list"));
    // The text still begins with the robot's name, yet no second box appears and the typed command
    // stays.
    editor.txtTo->setText(QStringLiteral("AreaFix2"));
    EXPECT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(editor.MessageText().startsWith(QStringLiteral("%list")));
}

TEST_F(MailEditorTest, TextAreaKeys)
{
    set("Options\\HotKeys", "Key0", QStringLiteral("Ctrl + x"));
    set("Options\\HotKeys", "Action0", QStringLiteral("[hot]"));
    unset("Options\\HotKeys", "Key1");
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    QTextEdit *t = editor.rtfMessage;

    t->setPlainText(QStringLiteral("one\ntwo\nthree"));
    // A line break counts as two characters, so "one" and its break take offsets 0 to 4 and "two"
    // begins at 5. Offset 6 is between its first and second letter.
    editor.setCaretOffset(6); // in "two"
    QTest::keyClick(t, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor.MessageText(), QStringLiteral("one\r\nthree"));
    // The deleted line comes back with one undo, so the deletion has to be a single step in the
    // text's history.
    QTest::keyClick(t, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.MessageText(), QStringLiteral("one\r\ntwo\r\nthree"));

    t->setPlainText(QStringLiteral("ab"));
    editor.setCaretOffset(1);
    // A key combination from the settings goes before the built-in one: Ctrl+X inserts the text of
    // its action and does not cut.
    QTest::keyClick(t, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(editor.MessageText(), QStringLiteral("a[hot]b"));

    // Column 78: the line breaks after its last blank; the Space follows at the caret.
    const QString line = QString(40, QLatin1Char('a')) + QLatin1Char(' ') + QString(36, QLatin1Char('b'));
    // The last line is 40 + 1 + 36 = 77 characters long, so a caret at its end stands in column
    // 78, where Space makes the line break.
    t->setPlainText(QStringLiteral("first line\n") + line);
    t->moveCursor(QTextCursor::End);
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_EQ(editor.MessageText(), QStringLiteral("first line\r\n") + QString(40, QLatin1Char('a')) +
                                        QStringLiteral(" \r\n") + QString(36, QLatin1Char('b')) + QLatin1Char(' '));
    // The line number is the one after the break, 3, while the column is the one the caret had
    // when the Space arrived, 78.
    EXPECT_EQ(editor.StatusPanel1->text(), QStringLiteral("Стр: 3 Кол: 78"));
    t->undo(); // the Space
    t->undo(); // the line break: the history is kept
    EXPECT_EQ(editor.MessageText(), QStringLiteral("first line\r\n") + line);
    // A line without blanks is not broken elsewhere.
    t->setPlainText(QStringLiteral("a b\n") + QString(80, QLatin1Char('c')));
    // The line is longer than the limit but has no blank to break at. The blank in the line above
    // must not be used for it, and the Space is simply added.
    t->moveCursor(QTextCursor::End);
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_EQ(editor.MessageText(), QStringLiteral("a b\r\n") + QString(80, QLatin1Char('c')) + QLatin1Char(' '));

    // Smileys go in front of the selection.
    t->setPlainText(QStringLiteral("xy"));
    // Selects both letters from the front. The smiley must not replace them as typed text would;
    // it goes in at offset 0 and leaves "xy" behind it.
    QTextCursor c = t->textCursor();
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    t->setTextCursor(c);
    editor.cmdSmile_Click(3);
    EXPECT_EQ(editor.MessageText(), QStringLiteral(" :`(xy"));
}

// A click in the text looks for an address at the caret. A known one is displayed, an unknown one
// is offered for adding, and text without an address leaves the address book alone.
TEST_F(MailEditorTest, AddressClickGoesToTheAddressBook)
{
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    auto book = std::make_shared<FakeAddressBook>();
    book->known = {QStringLiteral("2:5020/1.2")};
    modCommon::AddressBook = book;
    const struct {
        const char *what;
        const char *text;
        int answer;
        QStringList calls;
        int boxes;
    } cases[] = {
        {"known contact", "see 2:5020/1.2 there", ui::vbYes, {"Find 2:5020/1.2", "Display 2:5020/1.2"}, 0},
        {"unknown, added", "see 2:5020/7 there", ui::vbYes, {"Find 2:5020/7", "Add 2:5020/7"}, 1},
        {"unknown, not added", "see 2:5020/7 there", ui::vbNo, {"Find 2:5020/7"}, 1},
        {"no address", "see nothing there", ui::vbYes, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        book->calls.clear();
        boxes.clear();
        boxes.msgBoxAnswers = {c.answer};
        editor.rtfMessage->setPlainText(QString::fromUtf8(c.text));
        // "see " takes four characters, so offset 6 lies inside the address, after "2:", and in
        // the last case inside the word "nothing".
        editor.setCaretOffset(6);
        editor.rtfMessage_Click();
        // Compares the order too: the search comes first, and what follows depends on its result
        // and on the answer in the box.
        EXPECT_EQ(book->calls, c.calls);
        EXPECT_EQ(boxes.boxes().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Контакт с адресом: 2:5020/7 не найден!\r\nДобавить?"));
        }
    }
    // Tries the click without an address book. The reset also belongs to the clean-up, since
    // TearDown drops the reader but not the address book.
    modCommon::AddressBook.reset();
    boxes.clear();
    editor.rtfMessage->setPlainText(QStringLiteral("see 2:5020/7 there"));
    editor.setCaretOffset(6);
    editor.rtfMessage_Click();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Плагин Perslist.dll не зарегистрирован или не найден."));
}

TEST_F(MailEditorTest, HeaderKeys)
{
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    // Filling the subject serves both halves: it makes the message count as changed for Esc, and
    // it spares the save the question about an empty subject.
    editor.txtSubj->setText(QStringLiteral("s"));
    // Esc in a field closes, with the question for a changed message.
    boxes.msgBoxAnswers = {ui::vbNo};
    QTest::keyClick(editor.txtTo, Qt::Key_Escape);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(editor.isVisible());
    // Empties the list of boxes so that the comparison after F2 holds the report of the save and
    // nothing of the close question.
    boxes.clear();
    // F2 in the address box (its line edit) saves.
    QTest::keyClick(editor.cboAddress->lineEdit(), Qt::Key_F2);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(opened(QStringLiteral("JAM"), jam)->MessageCount(), 2);
}

TEST_F(MailEditorTest, SmileysAndFonts)
{
    const QStringList texts{" :)", " ;)", " :(", " :`(", " :D", " :\\", " 8)", " xx(", " :P", " :O",
                            " lol", " %)", " :]", " :o)", " :[", " beer", " tnx!", " :*", " O:-)"};
    // Position in this list is the index of the button: cmdSmile_Click(3) inserts the fourth text,
    // " :`(". Reordering one side means reordering the other. The leading blank belongs to the
    // text.
    EXPECT_EQ(frmMailEditor::SmileyTexts(), texts);
    EXPECT_EQ(editor.cmdSmile.size(), 19);
    EXPECT_EQ(editor.cmdSmile[0]->ToolTipText(), QStringLiteral("Смайлик"));

    set("Fonts", "EditorWindowFont", QStringLiteral("Courier New - Bold Italic - 10pt"));
    set("Fonts", "SubjFont", QStringLiteral("Arial - Italic - 9pt"));
    unset("Fonts", "FromFont");
    unset("Fonts", "ToFont");
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    // A font is stored as three parts, name, style and size, split by " - ". "Courier New - Bold
    // Italic - 10pt" therefore gives a bold italic font of 10 points.
    const QFont text = editor.rtfMessage->font();
    EXPECT_TRUE(text.bold());
    EXPECT_TRUE(text.italic());
    EXPECT_EQ(text.pointSizeF(), 10);
    EXPECT_FALSE(editor.txtSubj->font().bold());
    EXPECT_TRUE(editor.txtSubj->font().italic());
    EXPECT_TRUE(editor.txtFrom->font().bold()); // "Arial - Bold - 8pt"
    EXPECT_FALSE(editor.txtFrom->font().italic());
    EXPECT_TRUE(boxes.boxes().isEmpty());
    editor.close();
    // A font text without three parts is an error box; the fonts after it keep theirs.
    set("Fonts", "EditorWindowFont", QStringLiteral("Courier New"));
    // Opening still succeeds with an unreadable font text: it costs one error box and not the
    // window.
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("frmMailEditor::ReadFonts")));
    // Removes what this test stored, since SetUp does not touch the font keys and a later test
    // would otherwise open with them.
    unset("Fonts", "EditorWindowFont");
    unset("Fonts", "SubjFont");
}

TEST_F(MailEditorTest, FileInsertion)
{
    ASSERT_TRUE(writeFile(QStringLiteral("in.txt"), "line 1\r\nline 2\r\n"));
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    editor.rtfMessage->clear();
    // The dialog that asks for a file is answered from this queue, so no window waits for a user.
    boxes.textAnswers = {dir + QStringLiteral("/in.txt")};
    editor.mnuAltRFileCitat_Click();
    EXPECT_EQ(editor.MessageText(),
              QStringLiteral("---Past Here---\r\n > line 1\r\n > line 2\r\n---End Here---"));
    editor.rtfMessage->clear();
    boxes.textAnswers = {dir + QStringLiteral("/in.txt")};
    editor.ToolBar_ButtonClick(6);
    EXPECT_EQ(editor.MessageText(), QStringLiteral("---Past Here---\r\nline 1\r\nline 2\r\n---End Here---"));
    editor.rtfMessage->clear();
    // A global hook in place of the real encoder, so the test checks the insertion and not the
    // encoding. It has to be set back to null afterwards because it outlives the test.
    EditorSeams::EncodeFileToOneSectionUUE = [](QWidget *) { return QStringLiteral("begin 644 a\r\n`\r\nend"); };
    editor.ToolBar_ButtonMenuClick(6, 3);
    EditorSeams::EncodeFileToOneSectionUUE = nullptr;
    EXPECT_EQ(editor.MessageText(), QStringLiteral("begin 644 a\r\n`\r\nend"));
    // An empty optional stands for a cancelled dialog, as opposed to an empty text. The area must
    // then keep the text it had.
    boxes.textAnswers = {std::nullopt};
    editor.mnuAltRFilePlain_Click(); // cancelled: nothing
    EXPECT_EQ(editor.MessageText(), QStringLiteral("begin 644 a\r\n`\r\nend"));
}

TEST_F(MailEditorTest, ExportToFiles)
{
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    editor.rtfMessage->setPlainText(QStringLiteral("Текст"));
    // Taken before the exports, because the files get a header around the text and that header
    // must not find its way into the window.
    const QString before = editor.MessageText();
    const struct {
        const char *what;
        int entry;
        const char *typed, *written;
    } cases[] = {
        {"plain text gets its extension", 1, "reply", "reply.txt"},
        {"an extension typed is kept", 1, "other.TXT", "other.TXT"},
        {"rich text", 2, "rich", "rich.rtf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        boxes.textAnswers = {dir + QLatin1Char('/') + QString::fromLatin1(c.typed)};
        editor.ToolBar_ButtonMenuClick(10, c.entry);
        const QByteArray bytes = testsupport::readFile(dir + QLatin1Char('/') + QString::fromLatin1(c.written));
        ASSERT_FALSE(bytes.isEmpty());
        // The plain file starts with a dashed heading, then comes a line of 79 dashes and the
        // text. The five last bytes are "Текст" in Windows-1251, one byte per letter, so the
        // export does not write UTF-8.
        if (c.entry == 1) {
            EXPECT_TRUE(bytes.startsWith("- "));
            EXPECT_TRUE(bytes.endsWith(QByteArray(79, '-') + "\r\n\xd2\xe5\xea\xf1\xf2"));
        } else {
            EXPECT_TRUE(bytes.startsWith("{\\rtf1"));
        }
        EXPECT_EQ(boxTexts().last(), QStringLiteral("Сообщение успешно сохранено."));
        EXPECT_EQ(editor.MessageText(), before);
    }
    // Nothing for HTML, nothing for an empty area, nothing when cancelled.
    boxes.clear();
    editor.ToolBar_ButtonMenuClick(10, 3);
    // With a count of 0 the export button does nothing. The count is put back before the last
    // case, so that one really ends at the cancelled dialog and not at the empty area.
    host.count = QStringLiteral("0");
    editor.ToolBar_ButtonClick(10);
    host.count = QStringLiteral("1");
    boxes.textAnswers = {std::nullopt};
    editor.ToolBar_ButtonClick(10);
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(MailEditorTest, WindowPicture)
{
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    src->GetHeadesByNum(1);
    ASSERT_TRUE(editor.Open(src.get(), 1, 1));
    editor.resize(760, 560);
    // Lets the resize and the layout take effect before the window is drawn into the picture.
    QCoreApplication::processEvents();
    editor.grab().save(testsupport::scratchDir() + QStringLiteral("/editor_reply.png"));
    editor.close();
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    editor.resize(760, 560);
    QCoreApplication::processEvents();
    editor.grab().save(testsupport::scratchDir() + QStringLiteral("/editor_new.png"));
    // A label narrower than its size hint would have its text cut off. Hidden and empty labels are
    // skipped because their width says nothing.
    for (QLabel *l : editor.findChildren<QLabel *>())
        if (!l->text().isEmpty() && l->isVisible()) {
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        }
}

} // namespace

// Esc closes the editor from any of its controls, through the close question;
// the flag, smiley and toolbar buttons are named buttons with a press action.
TEST_F(MailEditorTest, KeyboardAndAccessibility)
{
    using namespace EditorRules::Flag;
    const QString msg = makeBase(QStringLiteral("MSG"), QStringLiteral("netmail"));
    auto src = opened(QStringLiteral("MSG"), msg);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    editor.show();

    // Buttons in the accessibility tree; the flags are check boxes, whose
    // state a screen reader speaks.
    QList<QWidget *> buttons{editor.cmdOrigin, editor.ToolBar->widgetForAction(editor.toolButton(1))};
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15})
        buttons << editor.cmdFlag[i];
    for (VellButton *b : editor.cmdSmile)
        buttons << b;
    for (QWidget *b : buttons) {
        SCOPED_TRACE(b->objectName().toStdString());
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
        ASSERT_TRUE(a);
        const bool flag = b->objectName().startsWith(QLatin1String("cmdFlag"));
        EXPECT_EQ(a->role(), flag ? QAccessible::CheckBox : QAccessible::Button);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
        ASSERT_TRUE(a->actionInterface());
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // Presses a button the way a screen reader does, through its accessible action and without
    // mouse or keys, so the checks below cover that way into the editor.
    const auto press = [](QWidget *b) {
        QAccessible::queryAccessibleInterface(b)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    EXPECT_EQ(editor.LitFlags(), (QList<int>{Loc, KillSent, Pvt}));
    press(editor.cmdFlag[Crh]);
    EXPECT_TRUE(editor.LitFlags().contains(Crh));
    // The three lights of a new netmail plus Crh: the press must turn one light and leave the
    // others.
    EXPECT_EQ(editor.LitFlags().size(), 4);
    const QString before = editor.rtfMessage->toPlainText();
    press(editor.cmdSmile[0]);
    // The text grows by exactly the smiley, " :)" with its 3 characters. Both sizes come from
    // toPlainText, so line breaks count the same on either side.
    EXPECT_EQ(editor.rtfMessage->toPlainText().size(), before.size() + frmMailEditor::SmileyTexts().at(0).size());
    EXPECT_TRUE(boxes.boxes().isEmpty());

    // Esc from each control asks the close question once; No keeps the window.
    editor.settxtChangeFlag(true);
    // A sample of each kind of control: flag, smiley, plain button, toolbar button, line, text
    // area and editable list. Each may treat keys in its own way, so Esc has to be tried on all of
    // them.
    QList<QWidget *> controls{editor.cmdFlag[Loc], editor.cmdSmile[3], editor.cmdOrigin,
                              editor.ToolBar->widgetForAction(editor.toolButton(1)), editor.txtSubj, editor.rtfMessage,
                              editor.cboToAddress};
    for (QWidget *c : controls) {
        SCOPED_TRACE(c->objectName().toStdString());
        boxes.clear();
        boxes.msgBoxAnswers = {ui::vbNo};
        c->setFocus();
        // The key goes to the widget that really got the focus, which need not be the one asked
        // for. If none has it, the control itself is used.
        QWidget *target = editor.focusWidget() ? editor.focusWidget() : c;
        QTest::keyClick(target, Qt::Key_Escape);
        // Exactly one question: an Esc handled by the control and again by the window would ask
        // twice.
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].prompt, QStringLiteral("Письмо измененено.\r\nВыйти без отправки?"));
        EXPECT_TRUE(editor.isVisible());
    }
    boxes.clear();
    boxes.msgBoxAnswers = {ui::vbYes};
    editor.cmdSmile[0]->setFocus();
    QTest::keyClick(editor.cmdSmile[0], Qt::Key_Escape);
    EXPECT_EQ(boxes.boxes().size(), 1);
    EXPECT_FALSE(editor.isVisible());
}

// A key pressed in another window and let go over the editor is not the
// editor's: the Esc that closes the origin picker leaves the editor open.
TEST_F(MailEditorTest, EscapeThatClosedThePickerKeepsTheEditor)
{
    const QString msg = makeBase(QStringLiteral("MSG"), QStringLiteral("netmail"));
    auto src = opened(QStringLiteral("MSG"), msg);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    editor.show();
    editor.settxtChangeFlag(true);
    for (QWidget *from : QList<QWidget *>{editor.cmdOrigin, editor.txtSubj, editor.rtfMessage}) {
        SCOPED_TRACE(from->objectName().toStdString());
        boxes.clear();
        // Yes is queued on purpose: if the release of the key did bring up the question, the
        // window would close and both checks at the end of the pass would fail.
        boxes.msgBoxAnswers = {ui::vbYes};
        from->setFocus();
        bool pickerClosed = false;
        // Has to be set up before the button is pressed. The press does not return until the
        // picker is closed, so this runs from the picker's own event loop.
        QTimer::singleShot(0, &editor, [&] {
            auto *picker = editor.findChild<frmDisplayOrigins *>();
            // A failed assertion leaves just this lambda; pickerClosed then stays false and the
            // check after the press reports it to the test.
            ASSERT_TRUE(picker && picker->isVisible());
            // Sends the press without the release. The release follows below, when the picker is
            // gone and the editor has the focus again.
            QTest::keyPress(picker->lstOrigins, Qt::Key_Escape);
            pickerClosed = !picker->isVisible();
        });
        QAccessible::queryAccessibleInterface(editor.cmdOrigin)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(pickerClosed);
        // The key comes up where the focus is now.
        from->setFocus();
        QTest::keyRelease(editor.focusWidget() ? editor.focusWidget() : from, Qt::Key_Escape);
        EXPECT_TRUE(boxes.boxes().isEmpty());
        EXPECT_TRUE(editor.isVisible());
    }
    // Esc pressed and let go in the editor still asks and closes it.
    boxes.clear();
    boxes.msgBoxAnswers = {ui::vbYes};
    editor.txtSubj->setFocus();
    QTest::keyClick(editor.txtSubj, Qt::Key_Escape);
    EXPECT_EQ(boxes.boxes().size(), 1);
    EXPECT_FALSE(editor.isVisible());
}

// Every control a user reaches in the editor has a name a screen reader can say.
TEST_F(MailEditorTest, EveryControlIsNamedInTheAccessibilityTree)
{
    const QString jam = makeBase(QStringLiteral("JAM"));
    auto src = opened(QStringLiteral("JAM"), jam);
    ASSERT_TRUE(editor.Open(src.get(), 0, 0));
    editor.show();
    const testsupport::AccessibleControls c = testsupport::accessibleControls(&editor);
    // Guards the next check against an empty walk, which would find nothing unnamed. The 13 flags
    // and 19 smileys alone make 32 controls, and the fields and toolbar buttons come on top.
    EXPECT_GT(c.count, 40);
    EXPECT_TRUE(c.unnamed.isEmpty()) << c.unnamed.join(QStringLiteral(", ")).toStdString();
}

// The editor window is made once and shown for each message: a reader that
// keeps the names it was told hears each one under its own title.
TEST_F(MailEditorTest, EachOpeningIsAnnouncedUnderItsOwnTitle)
{
    // Without a screen reader session there is nothing to listen to, so the test ends here and
    // counts as passed without having checked anything.
    if (!testsupport::ReaderLog::inSession())
        return;
    using namespace EditorModes;
    const QString jam = makeBase(QStringLiteral("JAM"));
    const QString msg = makeBase(QStringLiteral("MSG"), QStringLiteral("netmail"));
    const struct {
        const char *what;
        QString type, path;
        qint32 mode;
        QString caption;
    } openings[] = {
        {"reply in a JAM area", QStringLiteral("JAM"), jam, Reply, QStringLiteral("Редактор::[RU.TEST]::Ответ к Ivan Petrov")},
        {"new netmail", QStringLiteral("MSG"), msg, NewMessage, QStringLiteral("Редактор::[RU.TEST]::Новое Письмо")},
        {"forward", QStringLiteral("JAM"), jam, Forward, QStringLiteral("Редактор::[RU.TEST]::Пересылка письма")},
        {"reply to the addressee", QStringLiteral("JAM"), jam, ReplyToAddressee,
         QStringLiteral("Редактор::[RU.TEST]::Ответ к Sergey Sidorov")},
    };
    testsupport::AnnouncementLog log;
    for (const auto &o : openings) {
        SCOPED_TRACE(o.what);
        auto src = opened(o.type, o.path);
        // Throws away what was heard from the opening and closing before, so that what follows
        // belongs to this window title alone.
        log.take();
        ASSERT_TRUE(editor.Open(src.get(), 1, o.mode));
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&editor);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->role(), QAccessible::Window);
        EXPECT_EQ(window->text(QAccessible::Name), o.caption);
        // Over the bus the window is activated under its new title, and a
        // name it is told under is never an earlier one.
        QStringList titles, activated;
        // Sorts what was heard into window titles and activations and adds to both lists, so it
        // can be called repeatedly while waiting. Names that do not begin like an editor caption
        // are passed over.
        const auto hear = [&] {
            for (const testsupport::Heard &h : log.ear().takeHeard()) {
                if (h.kind == testsupport::Heard::Name && h.detail.startsWith(QStringLiteral("Редактор")))
                    titles << h.detail;
                if (h.kind == testsupport::Heard::Activate)
                    activated << h.detail;
            }
        };
        // The announcements arrive some time after the window is shown, so this waits for an
        // activation for up to three seconds. A timeout is not checked here: the list is then
        // empty and the comparison below fails.
        QTest::qWaitFor([&] { hear(); return !activated.isEmpty(); }, 3000);
        EXPECT_EQ(activated.value(0), o.caption);
        // Takes out the right caption however often it was heard. Whatever is left would be a
        // title of an earlier message, so the list must be empty.
        titles.removeAll(o.caption);
        EXPECT_EQ(titles, QStringList());
        editor.close();
        ASSERT_FALSE(editor.isVisible());
    }
}

// Opening sweeps the lights and puts the message's ones on unannounced. The
// window is made once: a reader keeps the states it was told when it was last
// shown, so a light that differs from the last message's is told, once.
TEST_F(MailEditorTest, OpeningAnnouncesOnlyLightsThatDifferFromTheLastOnes)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    using namespace EditorRules::Flag;
    using namespace EditorModes;
    // Turns on the sweep that SetUp switched off, because the point is that it runs without being
    // announced.
    frmMailEditor::sweepLights() = true;
    const QString msg = makeBase(QStringLiteral("MSG"), QStringLiteral("netmail"));
    const QString jam = makeBase(QStringLiteral("JAM"));
    const QString ks = QStringLiteral("K/s: Удалить после посылки"), pvt = QStringLiteral("Pvt: Личное сообщение"),
                  typ = QStringLiteral("Typ: Тип Сообщения");
    // The field lit holds the lights after the opening and heard the announcements it may cause.
    // From Loc, KillSent, Pvt to Loc, Typ three lights differ and three are told; Loc stays on and
    // is not mentioned. The order of the openings therefore matters.
    const struct {
        const char *what;
        QString type, path;
        qint32 mode;
        QList<int> lit;
        QStringList heard;
    } openings[] = {
        {"first: a change of a netmail", QStringLiteral("MSG"), msg, Change, {Loc, KillSent, Pvt}, {}},
        {"new netmail, the same lights", QStringLiteral("MSG"), msg, NewMessage, {Loc, KillSent, Pvt}, {}},
        {"reply in a JAM area", QStringLiteral("JAM"), jam, Reply, {Loc, Typ},
         {ks + QStringLiteral(" unchecked"), pvt + QStringLiteral(" unchecked"), typ + QStringLiteral(" checked")}},
        {"forward in it", QStringLiteral("JAM"), jam, Forward, {Loc, Typ}, {}},
    };
    testsupport::AnnouncementLog log;
    for (const auto &o : openings) {
        SCOPED_TRACE(o.what);
        auto src = opened(o.type, o.path);
        log.take();
        ASSERT_TRUE(editor.Open(src.get(), 1, o.mode));
        EXPECT_EQ(editor.LitFlags(), o.lit);
        // Taken before the user's key press, so the announcements of the opening and those of the
        // press are compared apart.
        const QStringList atOpening = log.takeChecked();
        // A light the user turns is told, once.
        editor.cmdFlag[Crh]->setFocus();
        QTest::keyClick(editor.cmdFlag[Crh], Qt::Key_Space);
        EXPECT_TRUE(editor.LitFlags().contains(Crh));
        {
            EXPECT_EQ(atOpening, o.heard);
            EXPECT_EQ(log.takeChecked(), QStringList{QStringLiteral("Crh: Послать немедленно checked")});
        }
        // Turns Crh off again. Left on, it would differ from the lights of the next message and
        // the next opening would have one more change to tell.
        editor.cmdFlag_Click(Crh);
        editor.settxtChangeFlag(false);
        editor.close();
        ASSERT_FALSE(editor.isVisible());
    }
    frmMailEditor::sweepLights() = false;
}

// The header's controls as a reader reads them: named by their labels, their
// texts as values.
TEST_F(MailEditorTest, HeaderControlsReadByTheirLabels)
{
    const QString msg = makeBase(QStringLiteral("MSG"), QStringLiteral("netmail"));
    auto src = opened(QStringLiteral("MSG"), msg);
    ASSERT_TRUE(editor.Open(src.get(), 1, EditorModes::Reply));
    using testsupport::ReadAs;
    // A row holds the object name, role, accessible name, value and, for the flags, the checked
    // state. Pvt is on and Crh off, as in the lights a netmail starts with, so both states are
    // covered.
    const ReadAs rows[] = {
        {"txtFrom", QAccessible::ComboBox, QStringLiteral("От"), QStringLiteral("Test User")},
        {"cboAddress", QAccessible::ComboBox, QStringLiteral("Адрес отправителя"), QStringLiteral("2:4999/99.3")},
        {"txtTo", QAccessible::EditableText, QStringLiteral("Кому"), QStringLiteral("Ivan Petrov")},
        {"cboToAddress", QAccessible::ComboBox, QStringLiteral("Адрес получателя"), QStringLiteral("2:4999/1.5")},
        {"txtSubj", QAccessible::EditableText, QStringLiteral("Тема письма"), QStringLiteral("Hello")},
        {"cmdFlag5", QAccessible::CheckBox, QStringLiteral("Pvt: Личное сообщение"), std::nullopt, true},
        {"cmdFlag3", QAccessible::CheckBox, QStringLiteral("Crh: Послать немедленно"), std::nullopt, false},
        {"rtfMessage", QAccessible::EditableText, QStringLiteral("Текст письма")},
    };
    for (const ReadAs &row : rows)
        EXPECT_EQ(testsupport::readAsMismatch(&editor, row), QString());
    // The line edit of an editable box, where the typing goes, has no name of
    // its own: a reader reads its text (else its name) as the box's value,
    // and an empty box would be heard by its label twice.
    for (QComboBox *box : {editor.txtFrom, editor.cboAddress, editor.cboToAddress}) {
        SCOPED_TRACE(box->objectName().toStdString());
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(box);
        // The assertion covers both pointers, since the next lines go through the child that takes
        // the focus.
        ASSERT_TRUE(a && a->focusChild());
        EXPECT_EQ(a->focusChild()->object(), box->lineEdit());
        EXPECT_EQ(a->focusChild()->text(QAccessible::Name), QString());
    }
}

#include "test_mail_editor.moc"
// The flag buttons read as check boxes whose checked state is the light:
// after each opening (a change of a netmail, a reply in a JAM area, a new
// message) and after Space on the button the keyboard reached by Tab, which
// keeps the focus for the next flag.
TEST_F(MailEditorTest, FlagButtonsAreTogglesFollowingTheLights)
{
    using namespace EditorRules::Flag;
    using namespace EditorModes;
    // In ascending order, because the list built from it is compared directly with LitFlags.
    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15};
    // Collects the flags whose accessible state is checked. It reads the accessibility tree and
    // not the editor's own list, so comparing the two shows whether a reader is told what the
    // window shows. A missing interface is reported and the flag left out.
    const auto checkedFlags = [&] {
        QList<int> on;
        for (int i : all) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(editor.cmdFlag[i]);
            EXPECT_TRUE(a && a->state().checkable) << i;
            EXPECT_TRUE(a && a->role() == QAccessible::CheckBox) << i;
            if (a && a->state().checked)
                on << i;
        }
        return on;
    };
    const QString msg = makeBase(QStringLiteral("MSG"), QStringLiteral("netmail"));
    const QString jam = makeBase(QStringLiteral("JAM"));
    const struct {
        const char *what;
        QString type, path;
        qint32 mode;
        QList<int> lit;
    } openings[] = {
        {"change of a netmail", QStringLiteral("MSG"), msg, Change, {Loc, KillSent, Pvt}},
        {"reply in a JAM area", QStringLiteral("JAM"), jam, Reply, {Loc, Typ}},
        {"new netmail", QStringLiteral("MSG"), msg, NewMessage, {Loc, KillSent, Pvt}},
    };
    for (const auto &o : openings) {
        SCOPED_TRACE(o.what);
        auto src = opened(o.type, o.path);
        ASSERT_TRUE(editor.Open(src.get(), 1, o.mode));
        // QApplication::focusWidget has an answer only while the application has an active window,
        // and the Tab loop below follows the focus through it.
        QApplication::setActiveWindow(&editor);
        ASSERT_EQ(editor.LitFlags(), o.lit);
        EXPECT_EQ(checkedFlags(), o.lit);

        // Tab from the subject reaches Pvt; Space turns its light and its state.
        editor.txtSubj->setFocus();
        // Each Tab is sent to the widget that has the focus at that moment. The limit of 20 ends
        // the loop if Pvt cannot be reached, and the assertion after it then stops the test.
        for (int tabs = 0; tabs < 20 && QApplication::focusWidget() != editor.cmdFlag[Pvt]; ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), editor.cmdFlag[Pvt]);
        // Pvt is on in the netmail openings and off in the JAM reply, so Space is tried in both
        // directions and the expected result is the opposite of what was there.
        const bool wasLit = o.lit.contains(Pvt);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(editor.LitFlags().contains(Pvt), !wasLit);
        EXPECT_EQ(checkedFlags().contains(Pvt), !wasLit);
        EXPECT_EQ(QApplication::focusWidget(), editor.cmdFlag[Pvt]);
        if (o.mode == Change)
            editor.grab().save(testsupport::scratchDir() + QStringLiteral("/editor_flags_keyboard.png"));
        // On to the next flag, which turns alone.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The next flag in the Tab order is RqR. Reaching it with one Tab shows that Space left
        // the focus on Pvt and did not throw it back to the text.
        ASSERT_EQ(QApplication::focusWidget(), editor.cmdFlag[RqR]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(checkedFlags(), editor.LitFlags());
        EXPECT_TRUE(checkedFlags().contains(RqR));
        EXPECT_TRUE(editor.txtChangeFlag());
        // The flags turned above count as a change, so without this the close would ask its
        // question and the assertion below would depend on the answer.
        editor.settxtChangeFlag(false);
        editor.close();
        ASSERT_FALSE(editor.isVisible());
    }
}

// Under Orca itself, by keys alone: each header field of a reply (the filled
// ones select their text as Tab brings the focus) is heard once on its first
// arrival by Tab, and by Shift+Tab.
TEST_F(MailEditorTest, OrcaHearsEachHeaderFieldOnItsFirstArrivalByTab)
{
    // Needs Orca itself running and not just a session that can be listened to. Elsewhere the test
    // ends here and passes without a check.
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    orcaMeetsTheHeader(false);
}

TEST_F(MailEditorTest, OrcaHearsEachHeaderFieldOnItsFirstArrivalByShiftTab)
{
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    // The same walk from the last field to the first, since a field can be heard correctly in one
    // direction and twice or not at all in the other.
    orcaMeetsTheHeader(true);
}
