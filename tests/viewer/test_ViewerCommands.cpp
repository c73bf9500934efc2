// The message commands over a host made in the test.
#include "FakeBase.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "ViewerCommands.h"
#include "frmPrint.h"
#include "modCommon.h"

#include <QDir>
#include <QMap>
#include <gtest/gtest.h>

namespace {

// A main window in miniature: one open area, rows by position.
struct Window {
    // The host's callbacks work on these fields and note in events what a command asked of the
    // window, in order. They capture this, so a Window must not be copied or moved. The base keeps
    // its own log of what was done to the messages.
    MemoryBase base;
    qint32 type = 3;
    qint32 current = 0;
    // A row's tag is its position between two such letters, r4r for row 4 of a JAM area. The
    // letter follows the kind of base.
    QString tagLetter = QStringLiteral("r");
    qint32 selected = 0;                 // the selected row's position, 0 none
    QList<qint32> selectedRows;          // flat-list selection, list order
    // The last icon set for each position. A row that no command touched has no entry.
    QMap<qint32, int> icons;
    QStringList events;
    // The count is kept as text, as the window shows it. Deleting has to turn "10" into "9".
    QString countText = QStringLiteral("10");
    qint32 listed = 0;
    // No value means that the area window was closed by its close box. A list with one empty
    // string means Cancel.
    std::optional<QStringList> chosen;
    ViewerHost host;

    explicit Window(const QString &kind = QStringLiteral("JAM"), int count = 10) : base(kind)
    {
        QList<FakeMessage> m;
        // Numbered from 1, so the name, subject and text of a message carry its position. In
        // base.messages the same message sits one lower: position 5 is messages[4].
        for (int i = 1; i <= count; ++i)
            m.append({QStringLiteral("From%1").arg(i), QStringLiteral("2:5020/%1").arg(i), QStringLiteral("All"),
                      QString(), QStringLiteral("Subj %1").arg(i), QStringLiteral("text %1\r").arg(i), QString(), 0, 0});
        base.setMessages(m);
        listed = count;
        type = kind == QLatin1String("JAM") ? 3 : kind == QLatin1String("MSG") ? 1 : kind == QLatin1String("SQU") ? 2 : 9;
        tagLetter = type == 3 ? QStringLiteral("r") : type == 1 ? QStringLiteral("N") : type == 2 ? QStringLiteral("S") : QStringLiteral("F");
        host.openTypeCode = [this] { return type; };
        // Gives the base for the open area's code and null for others, as the real window would
        // for an area that is not open.
        host.baseForType = [this](qint32 c) -> MessageBase * { return c == type ? &base : nullptr; };
        host.openAreaPath = [] { return QStringLiteral("/area"); };
        host.currentMsgNum = [this] { return current; };
        host.setCurrentMsgNum = [this](qint32 v) { current = v; };
        // An empty tag is the sign for no selected row.
        host.selectedTag = [this] { return selected ? tagLetter + QString::number(selected) + tagLetter : QString(); };
        host.selectedFlatTags = [this] {
            QStringList t;
            for (qint32 p : selectedRows)
                t << tagLetter + QString::number(p) + tagLetter;
            return t;
        };
        host.hasRow = [](qint32) { return true; };
        // Deselecting is noted but leaves selected as it is. Just a select moves it, so a command
        // that deselects without selecting again still finds the old row.
        host.selectRow = [this](qint32 p, bool on) {
            events << QStringLiteral("%1 %2").arg(on ? QStringLiteral("select") : QStringLiteral("deselect")).arg(p);
            if (on)
                selected = p;
        };
        host.setRowIcon = [this](qint32 p, int icon) { icons[p] = icon; };
        host.messageRemoved = [this](qint32 p) { events << QStringLiteral("removed %1").arg(p); };
        host.listedCount = [this] { return listed; };
        host.areaCountText = [this] { return countText; };
        host.setAreaCountText = [this](const QString &t) { countText = t; };
        host.areaInfo = [] { return QStringList{QStringLiteral("Desc"), QStringLiteral("2:5020/1234"), QStringLiteral("AREA")}; };
        host.reopenArea = [this] { events << QStringLiteral("reopen"); };
        host.showMail = [this](qint32 p, qint32 e, qint32 t) { events << QStringLiteral("show %1 %2 %3").arg(p).arg(e).arg(t); };
        host.chooseAreas = [this] { return chosen; };
        // PASS is the one area known here, which makes it the area that a copy or move is refused
        // for. Other names give an empty path.
        host.echoFileByName = [](const QString &a) { return a == QLatin1String("PASS") ? QStringLiteral("/b/p.") : QString(); };
        host.viewMail = [this](MessageBase *, qint32 p, qint32 m) { events << QStringLiteral("editor %1 %2").arg(p).arg(m); };
        host.sendMultiEchoMail = [this] { events << QStringLiteral("multi"); };
        host.showSearch = [this] { events << QStringLiteral("search"); };

        host.stepViewerFont = [this](int d) { events << QStringLiteral("font %1").arg(d); };
        host.showUuDialog = [this](MessageBase *) { events << QStringLiteral("uu"); };
        // Never a modal window in a test.
        host.showPrintWindow = [this](frmPrint &) { events << QStringLiteral("print"); };
    }
};

// The mode goes into the stored settings and outlives the test that set it. A test whose result
// depends on the list mode has to set it first.
void setListMode(const char *mode) { Settings::Save(Settings::MailListView, QString::fromUtf8(mode)); }

} // namespace

TEST(ViewerCommands, DeleteFromTheContextMenu)
{
    setListMode("ListView");
    {
        ui::ScriptedUi script;
        // The answer to the question that the context menu asks. The false passed below stands for
        // this way in, and true for the toolbar.
        script.msgBoxAnswers = {ui::vbYes};
        Window w;
        w.current = 4;
        w.selected = 4;
        ViewerCommands::DeleteMessage(w.host, false);
        EXPECT_EQ(script.boxes().first().prompt, QStringLiteral("Удалить письмо?"));
        EXPECT_EQ(w.countText, QStringLiteral("9"));
        // A deleted JAM message keeps its row and its number and merely gets another icon. So the
        // next message is at 5, and the selection moves on to it.
        EXPECT_EQ(w.icons.value(4), RowIcon::Deleted);
        EXPECT_EQ(w.current, 5);
        EXPECT_EQ(w.events, (QStringList{QStringLiteral("deselect 4"), QStringLiteral("select 5")}));
        EXPECT_TRUE(w.base.log.contains(QStringLiteral("delete 4")));
    }
    {
        ui::ScriptedUi script;
        script.msgBoxAnswers = {ui::vbNo};
        Window w;
        w.current = w.selected = 4;
        ViewerCommands::DeleteMessage(w.host, false);
        // After No the count stays and the base is not asked to delete.
        EXPECT_EQ(w.countText, QStringLiteral("10"));
        EXPECT_FALSE(w.base.log.contains(QStringLiteral("delete 4")));
    }
    {
        ui::ScriptedUi script;
        script.msgBoxAnswers = {ui::vbYes};
        Window w;
        w.current = w.selected = 10;
        ViewerCommands::DeleteMessage(w.host, false);
        EXPECT_EQ(w.icons.value(10), RowIcon::Deleted);
        // The message is deleted here as well, but position 11 does not exist.
        EXPECT_TRUE(w.events.isEmpty()); // the last position: the selection stays
    }
    // These two kinds cannot delete. The context menu says so in a box, while the toolbar call
    // adds none, so the number of boxes stays at 1.
    for (const char *kind : {"SQU", "FIPS"}) {
        SCOPED_TRACE(kind);
        ui::ScriptedUi script;
        Window w(QString::fromUtf8(kind));
        w.current = w.selected = 2;
        ViewerCommands::DeleteMessage(w.host, false);
        ASSERT_EQ(script.boxes().size(), 1);
        EXPECT_EQ(script.boxes().first().prompt, QStringLiteral("Пока не поддерживается."));
        ViewerCommands::DeleteMessage(w.host, true); // the toolbar stays silent
        EXPECT_EQ(script.boxes().size(), 1);
        EXPECT_EQ(w.countText, QStringLiteral("10"));
    }
}

TEST(ViewerCommands, MsgDeleteKeepsRowsInStepWithTheFolder)
{
    setListMode("ListView");
    ui::ScriptedUi script;
    Window w(QStringLiteral("MSG"));
    w.current = w.selected = 4;
    ViewerCommands::ToolbarClick(w.host, 11); // the toolbar goes the same way, without the question
    EXPECT_TRUE(script.boxes().isEmpty());
    // Here the message leaves the folder and the ones behind it move up by one: the former 5 is
    // now 4. Going on to 5, as for JAM, would skip a message.
    EXPECT_EQ(w.base.MessageCount(), 9);
    EXPECT_EQ(w.events, (QStringList{QStringLiteral("removed 4"), QStringLiteral("select 4")}));
    EXPECT_EQ(w.current, 4); // the message after the deleted one now stands here
    EXPECT_EQ(w.countText, QStringLiteral("9"));
}

TEST(ViewerCommands, ToolbarGuardWithNothingShown)
{
    setListMode("TreeView");
    // Searching (4), a new message (13) and a message to several areas (14) need no open message
    // and work anyway. Button 19 answers with a box, and the rest of those listed do nothing.
    const struct { int index; QStringList events; int boxes; } cases[] = {
        {1, {}, 0},  {2, {}, 0},          {6, {}, 0},       {11, {}, 0},      {16, {}, 0}, {21, {}, 0},
        {22, {}, 0}, {24, {}, 0},         {4, {"search"}, 0}, {13, {"editor 0 0"}, 0}, {14, {"multi"}, 0},
        {19, {}, 1}, {3, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        ui::ScriptedUi script;
        Window w;
        w.current = 0;
        // A row is selected although no message is current. The buttons must go by the current
        // position and not by the row.
        w.selected = 1;
        ViewerCommands::ToolbarClick(w.host, c.index);
        EXPECT_EQ(w.events, c.events);
        EXPECT_EQ(script.boxes().size(), c.boxes);
        // Not one of these clicks may reach the base, not even those that open a window.
        EXPECT_TRUE(w.base.log.isEmpty());
    }
}

TEST(ViewerCommands, ToolbarMoves)
{
    // A step shows the new message, selects its row and then, in the flat list alone, deselects
    // the old one. At position 1 and at the last position, 10, a step outwards does nothing. In
    // "show 4 0 3" the numbers are the position, no editor, and the type code of JAM.
    const struct { const char *mode; int index; qint32 from; QStringList events; qint32 to; } cases[] = {
        {"ListView", 1, 5, {"show 4 0 3", "select 4", "deselect 5"}, 4},
        {"TreeView", 1, 5, {"show 4 0 3", "select 4"}, 4},
        {"ListView", 2, 5, {"show 6 0 3", "select 6", "deselect 5"}, 6},
        {"ListView", 1, 1, {}, 1},
        {"ListView", 2, 10, {}, 10},
        {"ListView", 6, 5, {"editor 5 1"}, 5},
        {"ListView", 9, 5, {"editor 5 4"}, 5},
        {"ListView", 16, 5, {"font 2"}, 5},
        {"ListView", 17, 5, {"font -2"}, 5},
        {"ListView", 22, 5, {"reopen"}, 5},
        {"ListView", 21, 5, {"uu"}, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.index));
        setListMode(c.mode);
        Window w;
        w.current = c.from;
        ViewerCommands::ToolbarClick(w.host, c.index);
        EXPECT_EQ(w.events, c.events);
        EXPECT_EQ(w.current, c.to);
    }
    setListMode("ListView");
    Window w;
    w.current = 5;
    ViewerCommands::ToolbarClick(w.host, 1);
    // The row that was left gets the icon of a read message.
    EXPECT_EQ(w.icons.value(5), RowIcon::Read);
}

TEST(ViewerCommands, CopyMoveChoicesAndTheOpenArea)
{
    setListMode("ListView");
    {
        ui::ScriptedUi script;
        Window w;
        w.selected = 3;
        // Leaves without a choice: no box, and the message is not even fetched.
        w.chosen = std::nullopt; // closed by its close box
        ViewerCommands::CopyOrMove(w.host, true, QStringLiteral("frmMain::mcMoveMail_Click"));
        EXPECT_TRUE(script.boxes().isEmpty());
        EXPECT_TRUE(w.base.log.isEmpty());
    }
    {
        ui::ScriptedUi script;
        Window w;
        w.selected = 3;
        w.chosen = QStringList{QString()}; // Cancel
        ViewerCommands::CopyOrMove(w.host, false, QStringLiteral("frmMain::mcCopyMail_Click"));
        EXPECT_TRUE(script.boxes().isEmpty());
    }
    {
        ui::ScriptedUi script;
        Window w;
        w.selected = 3;
        // The base finds a file for this name, so it is a pass-through area that takes no mail.
        // The user is told, and although this is a move, the message must stay in its old area.
        w.chosen = QStringList{QStringLiteral("PASS")};
        ViewerCommands::CopyOrMove(w.host, true, QStringLiteral("frmMain::mcMoveMail_Click"));
        ASSERT_EQ(script.boxes().size(), 1);
        EXPECT_TRUE(script.boxes().first().prompt.contains(QStringLiteral("PASS (транзитная область)")));
        EXPECT_FALSE(w.base.log.contains(QStringLiteral("delete 3")));
        EXPECT_TRUE(w.base.log.contains(QStringLiteral("text 3"))); // message n was read first
    }
    {
        ui::ScriptedUi script;
        Window w;
        w.selected = 0;
        // Without a selected row the outcome depends on the caller's name, given as the third
        // argument: the main menu entry stays silent, and the context menu entry reports an error
        // that carries this name.
        ViewerCommands::CopyOrMove(w.host, false, QStringLiteral("frmMain::mnuCopyMessage_Click"));
        EXPECT_TRUE(script.boxes().isEmpty());
        ViewerCommands::CopyOrMove(w.host, false, QStringLiteral("frmMain::mcCopyMail_Click"));
        ASSERT_EQ(script.boxes().size(), 1);
        EXPECT_TRUE(script.boxes().first().prompt.contains(QStringLiteral("frmMain::mcCopyMail_Click")));
    }
}

TEST(ViewerCommands, SaveToFiles)
{
    setListMode("ListView");
    const QString dir = testsupport::scratchDir() + QStringLiteral("/save");
    QDir().mkpath(dir);
    {
        ui::ScriptedUi script;
        // No asks for one file per message in a folder, Yes for one file that takes them all. The
        // path then comes from textAnswers.
        script.msgBoxAnswers = {ui::vbNo};
        script.textAnswers = {dir};
        Window w;
        // Position 2 is there twice. The second copy must not overwrite the first, so it gets _0
        // behind its name.
        w.selectedRows = {2, 2, 5};
        // Lines as bases end them: CR, and CR LF or LF from some tossers.
        w.base.messages[4].text = QStringLiteral("first\rsecond\r\nthird\nlast\r");
        ViewerCommands::SaveMessages(w.host);
        EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/Subj 2.txt")));
        EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/Subj 2_0.txt")));
        // A text file of this system: every line, the header's too, ends in one LF.
        const QByteArray five = testsupport::readFile(dir + QStringLiteral("/Subj 5.txt"));
        EXPECT_TRUE(five.startsWith("- Desc(2:5020/1234) ------------------------------ AREA -\nMsg   : 5 "));
        // The text follows a rule of 79 dashes. The three kinds of line end in message 5 all
        // become one LF, and CR LF does not turn into two.
        EXPECT_TRUE(five.endsWith("\n" + QByteArray(79, '-') + "\nfirst\nsecond\nthird\nlast\n\n")) << five.constData();
        EXPECT_FALSE(five.contains('\r'));
        // Six breaks for the header, four for the lines of the text and one for the blank line
        // after it.
        EXPECT_EQ(five.count('\n'), 6 + 4 + 1);
        // Saving moves the current message along and ends on the last one saved.
        EXPECT_EQ(w.current, 5);
        EXPECT_EQ(script.boxes().last().prompt, QStringLiteral("Сохранение выполнено успешно."));
    }
    {
        ui::ScriptedUi script;
        script.msgBoxAnswers = {ui::vbYes};
        const QString one = dir + QStringLiteral("/all.txt");
        // The file exists already and must be added to, not replaced. Its old line keeps its CR
        // LF, which is why the check for CR starts behind these 5 bytes.
        testsupport::writeFile(one, "old\r\n");
        script.textAnswers = {one};
        script.onShow = [](const ui::ShownBox &) {};
        Window w;
        w.selectedRows = {1, 3};
        ViewerCommands::SaveMessages(w.host);
        const QByteArray all = testsupport::readFile(one);
        EXPECT_TRUE(all.startsWith("old\r\n- Desc"));
        // In the common file two blank lines follow each message, one more than in a file of its
        // own.
        EXPECT_TRUE(all.endsWith("text 3\n\n\n"));
        EXPECT_FALSE(all.mid(5).contains('\r'));
        EXPECT_EQ(all.count("Msg   : "), 2);
    }
    {
        ui::ScriptedUi script;
        script.msgBoxAnswers = {ui::vbNo};
        script.textAnswers = {dir};
        Window w;
        ViewerCommands::SaveMessages(w.host); // nothing selected: no success box
        EXPECT_NE(script.boxes().last().prompt, QStringLiteral("Сохранение выполнено успешно."));
    }
    {
        ui::ScriptedUi script;
        script.msgBoxAnswers = {ui::vbNo};
        // The folder does not exist and is not made. The failure ends in a box with the name of
        // the command.
        script.textAnswers = {dir + QStringLiteral("/no/such/folder")};
        Window w;
        w.selectedRows = {1};
        ViewerCommands::SaveMessages(w.host);
        ASSERT_FALSE(script.boxes().isEmpty());
        EXPECT_TRUE(script.boxes().last().prompt.contains(QStringLiteral("frmMain::mcSaveMessage_Click")));
    }
}

TEST(ViewerCommands, RefreshSeesMailTheTosserAdded)
{
    Window w;
    ViewerCommands::Refresh(w.host);
    EXPECT_TRUE(w.events.isEmpty());
    // The list holds 10 rows and the base now counts 11. The difference makes the command open the
    // area again, and with equal counts it leaves the list alone.
    w.base.countByEcho = 11;
    ViewerCommands::Refresh(w.host);
    EXPECT_EQ(w.events, QStringList{QStringLiteral("reopen")});
}

TEST(ViewerCommands, ReplyChainKeysInTheFlatList)
{
    // Events come in another order than for the toolbar: the old row is deselected before the new
    // message is shown.
    const struct { const char *mode; const char *kind; int key; qint32 selected; QStringList events; qint32 current; } cases[] = {
        {"ListView", "JAM", 107, 2, {"deselect 2", "show 5 0 3", "select 5"}, 5},
        {"ListView", "JAM", 109, 2, {"deselect 2", "show 1 0 3", "select 1"}, 1},
        {"ListView", "JAM", 106, 2, {}, 2},     // end of the chain
        {"ListView", "JAM", 65, 2, {}, 2},      // any key resets the current message to the row
        {"ListView", "MSG", 107, 2, {}, 2},
        {"TreeView", "JAM", 107, 2, {}, 9},
        {"ListView", "JAM", 107, 0, {}, 9},     // no selected row: the key does nothing, no box
        {"ListView", "JAM", 65, 0, {}, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.kind + " " + std::to_string(c.key) + " row " + std::to_string(c.selected));
        setListMode(c.mode);
        ui::ScriptedUi script;
        Window w(QString::fromUtf8(c.kind));
        // One entry per position. Message 2 has 1 and 5: key 109 goes to 1, key 107 to 5, and the
        // 0 means there is nothing further in that direction.
        w.base.links = {{0, 2, 0}, {1, 5, 0}};
        w.selected = c.selected;
        // Differs from both the row and its links, so the result tells the cases apart: 2 when the
        // key set the current message to the row, 9 when it was ignored.
        w.current = 9;
        ViewerCommands::ViewerKeyUp(w.host, c.key);
        EXPECT_EQ(w.events, c.events);
        EXPECT_EQ(w.current, c.current);
        EXPECT_TRUE(script.boxes().isEmpty());
    }
}

#include "frmPrint.h"

#include <QTextEdit>

TEST(ViewerCommands, DecodeButtonSavesTheBytesUnderABaseName)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/uu");
    QDir().mkpath(dir);
    const struct { const char *what; const char *text; const char *suggested; bool saves; } cases[] = {
        {"file name with folders", "hi\rbegin 644 a/../../evil.bin\rM86)C\r`\rend\rbye", "evil.bin", true},
        {"plain name", "begin 666 pic.jpg\rM86)C\rend\r", "pic.jpg", true},
        {"no end line", "begin 644 a.bin\rM86)C\r", nullptr, false},
        {"no begin line", "just text\r", nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi script;
        const QString target = dir + QStringLiteral("/out.bin");
        // Longer than the three bytes saved later, so leftovers would show if the file were
        // written over without being cut.
        testsupport::writeFile(target, "a much longer old content");
        script.textAnswers = {target};
        Window w;
        w.base.messages[0].text = QString::fromUtf8(c.text);
        // Loads the message, since the command takes its text from what the base read last.
        w.base.GetMessageByNum(1, true);
        QString handed;
        w.host.decodeUUFile = [&](const QString &text) -> std::optional<ViewerHost::UuFile> {
            handed = text;
            if (!text.contains(QLatin1String("begin 6")) || !text.contains(QLatin1String("\rend\r")))
                return std::nullopt;
            // Takes what follows the second blank, up to the CR. For the first case that is
            // a/../../evil.bin with its folders, and cutting it down to evil.bin is left to the
            // command.
            const QString name = text.section(QLatin1Char(' '), 2).section(QLatin1Char('\r'), 0, 0);
            return ViewerHost::UuFile{name, QByteArray("\x01\x02\x03")};
        };
        ViewerCommands::UuDecodeClick(w.host);
        if (!c.saves) {
            // Without a complete block there is nothing to save, so not even the save dialog
            // opens.
            EXPECT_TRUE(script.shown.isEmpty());
            continue;
        }
        // The save dialog, then the question before the existing file is replaced.
        ASSERT_EQ(script.shown.size(), 2);
        EXPECT_EQ(script.shown.first().kind, QStringLiteral("save"));
        EXPECT_EQ(script.boxes().size(), 1);
        EXPECT_EQ(script.shown.first().file.fileName, QString::fromUtf8(c.suggested));
        // It opens in the data folder, never in the read-only program folder.
        EXPECT_EQ(script.shown.first().file.directory, modCommon::UserDataDir() + QLatin1Char('/'));
        EXPECT_EQ(handed, QString::fromUtf8(c.text)); // the message's own text
        EXPECT_EQ(testsupport::readFile(target), QByteArray("\x01\x02\x03"));
    }
}

TEST(ViewerCommands, PrintPreviewHoldsTheExportText)
{
    setListMode("TreeView");
    Window w;
    w.selected = 2;
    w.current = 2;
    QString shown;
    // The text is taken inside the callback, as the window comes in by reference and need not live
    // longer than this call.
    w.host.showPrintWindow = [&](frmPrint &window) { shown = window.MailViewer()->toPlainText(); };
    ViewerCommands::ToolbarClick(w.host, 24);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("- Desc(2:5020/1234)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Msg   : 2 из 10")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("text 2\n")));
    ui::ScriptedUi script;
    // Position 3 is current, so the click gets past the guard for an empty pane and fails later,
    // at the missing row.
    w.selected = 0;
    w.current = 3;
    ViewerCommands::ToolbarClick(w.host, 24); // no row: the toolbar's error box
    ASSERT_EQ(script.boxes().size(), 1);
    EXPECT_TRUE(script.boxes().first().prompt.contains(QStringLiteral("frmMain::ToolBar_ButtonClick")));
}
