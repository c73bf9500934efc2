// The scan of one base, the search history and the search window, over small
// JAM, *.MSG and Squish bases written by the program's own writers.
#include "AccessibleNames.h"
#include "AnnouncementLog.h"
#include "OrcaFields.h"
#include "ReaderLog.h"
#include "AreaFixture.h"
#include "ControlTable.h"
#include "FindHost.h"
#include "MessageBase.h"
#include "QtPrint.h"
#include "ReaderLog.h"
#include "Mod_UnixTime.h"
#include "Registry.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "frmFindDialog.h"
#include "modCommon.h"
#include "modFind.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Makes the class for the area's type code and gives it the path before OpenDB. The caller owns
// the result. Each call builds a new object, which is how the tests see a base as it is after a
// deletion made through another one; the type has to be one that create() knows.
std::unique_ptr<MessageBase> openArea(const Area &a)
{
    std::unique_ptr<MessageBase> b = MessageBase::create(a.type);
    b->setDBName(a.file);
    b->OpenDB();
    return b;
}

// Stands in for the main window. A test sets the answers in the public fields, and the calls that
// would change the main window are written to calls as short strings in the order they come. The
// tests compare those strings whole, so a change to their wording here has to be made in the
// expected lists too.
class FakeHost : public FindHost {
public:
    QList<Area> areas;
    QStringList extraRows; // rows of the area list the echo-area reader does not know
    QList<NetmailFolder> netmail; // netmail rows of the area list, after the others unless netmailFirst
    bool netmailFirst = false;
    QString selected;
    qint32 selStart = 0, selLength = 0;
    QString selText;
    // What ViewerFind returns: the tests use -1 for text that is not found and a position such as
    // 5 or 20 for text that is.
    qint32 findResult = 5;
    bool showResult = true;
    QStringList calls;

    // The order matters, because a search over all areas follows it and numbers its hits by it.
    // With areas A and B, extra row X and netmail N, the list is A, B, X, N, or N, A, B, X when
    // netmailFirst is set.
    QStringList AreaNames() const override
    {
        QStringList n;
        for (const Area &a : areas)
            n << a.name;
        QStringList folders;
        for (const NetmailFolder &f : netmail)
            folders << f.name;
        return netmailFirst ? folders + n + extraRows : n + extraRows + folders;
    }
    QString SelectedAreaName() const override { return selected; }
    QList<NetmailFolder> NetmailFolders() const override { return netmail; }
    qint32 ViewerSelStart() const override { return selStart; }
    qint32 ViewerSelLength() const override { return selLength; }
    QString ViewerSelText() const override { return selText; }
    qint32 ViewerFind(const QString &text, qint32 start) override
    {
        calls << QStringLiteral("find %1 %2").arg(text).arg(start);
        return findResult;
    }
    // The name goes into opened even when the list has no such area, but openNow changes only on
    // success. OpenAreaPositionOfKey goes by opened, IsOpenArea by openNow.
    bool OpenArea(const QString &name) override
    {
        calls << QStringLiteral("open ") + name;
        opened = name;
        const bool found = AreaNames().contains(name);
        if (found)
            openNow = name;
        return found;
    }
    QString openNow; // the area the lists show, as a test sets it
    // With no area open the answer is false even for an empty name, which would otherwise equal
    // the empty openNow.
    bool IsOpenArea(const QString &name) const override { return !openNow.isEmpty() && name == openNow; }
    // The opened area's base as it is now, read afresh.
    qint32 OpenAreaPositionOfKey(const QString &key) const override
    {
        for (const Area &a : areas)
            if (a.name == opened)
                return openArea(a)->PositionOfKey(key);
        // A netmail folder is not among areas and carries no type of its own, so it is opened here
        // as a *.MSG base at its folder path.
        for (const NetmailFolder &f : netmail)
            if (f.name == opened)
                return openArea({f.name, BaseTypeCode::Msg, f.folder})->PositionOfKey(key);
        // Message positions count from 1, so 0 can stand for no message.
        return 0;
    }
    void ReadOpenAreaAgain() override { calls << QStringLiteral("read again"); }
    QString opened;
    bool ShowMessageAt(const QString &kind, qint32 position) override
    {
        calls << QStringLiteral("show %1 %2").arg(kind).arg(position);
        return showResult;
    }
    // Takes over the base, which is closed and freed when this call returns. The line records
    // type, message count, position and search text, as in "view SQU 5 4 debian".
    void ViewMessage(std::unique_ptr<MessageBase> base, qint32 position, const QString &text) override
    {
        calls << QStringLiteral("view %1 %2 %3 %4").arg(base->BaseType()).arg(base->MessageCount()).arg(position).arg(text);
    }
    qint32 EchosCount() const override { return qint32(areas.size()); }
    // Area numbers count from 1: number 1 is areas[0], and the last valid number equals the size.
    // Zero, negative or larger numbers give an empty string here and in the file lookup, and -1
    // for the type.
    QString GetEchoNameByNum(qint32 n) const override { return n >= 1 && n <= areas.size() ? areas[n - 1].name : QString(); }
    QString GetEchoFileByNum(qint32 n) const override { return n >= 1 && n <= areas.size() ? areas[n - 1].file : QString(); }
    qint32 GetEchoTypeByNum(qint32 n) const override { return n >= 1 && n <= areas.size() ? areas[n - 1].type : -1; }
    // The reverse of the lookups by number, so the index is raised by one. Netmail folders and
    // extra rows are not searched, so they give -1 and the window has to look for them elsewhere.
    qint32 GetEchoNumByName(const QString &name) const override
    {
        for (qsizetype i = 0; i < areas.size(); ++i)
            if (areas[i].name == name)
                return qint32(i + 1);
        return -1;
    }
};

// Puts each hit on one line as key, area, letter and position: "r1|RU.LINUX|3:Linux questions|3"
// is the first hit, in message 3. Comparing whole lists checks the order and the numbering of the
// keys together with the contents.
QStringList rowsOf(const FindResultsModel &m)
{
    QStringList out;
    for (const FindHit &h : m.hits())
        out << QStringLiteral("%1|%2|%3|%4").arg(h.key, h.area, h.letter).arg(h.tag);
    return out;
}

// Empties the stored values instead of removing the keys; an empty entry ends the reading of the
// history. Twelve slots are cleared, two more than the ten entries the history keeps, so an entry
// written past the end would not leak into the next case.
void clearHistory()
{
    Settings::Save(Settings::SearchCount, QString());
    for (int n = 1; n <= 12; ++n)
        modCommon::SaveSettingValue(QStringLiteral("Search\\top"), QStringLiteral("s %1").arg(n), QString());
}

// Replaces the scan's yield for one test.
struct YieldScope {
    // The hook that was in force before. The destructor puts it back, also when a failed ASSERT
    // leaves the test early, so no later scan calls a lambda whose captured locals are gone.
    modFind::YieldHook previous;
    explicit YieldScope(modFind::YieldHook h) : previous(modFind::setYieldHook(std::move(h))) {}
    ~YieldScope() { modFind::setYieldHook(previous); }
};

// Finds a control by type and object name at any depth. The result is null when either does not
// match, and the tests use it without a check, so the names here have to follow those in the
// window.
template <class T> T *child(QWidget *w, const char *name) { return w->findChild<T *>(QString::fromLatin1(name)); }

// A fresh window over the host, run through its load steps.
frmFindDialog *openWindow(FakeHost &host)
{
    // ShowFind returns the window that exists already, with its old options and hits, so that one
    // has to go first. Its deletion is deferred and no event loop runs between the steps of a
    // test, hence the delivery by hand. Pointers to the old window are dangling after this.
    if (frmFindDialog *old = frmFindDialog::current()) {
        old->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return frmFindDialog::ShowFind(host);
}

// Needed at the end of a test because the window goes on calling its host, which is a local
// variable of that test. Does no harm when no window is open.
void closeAll()
{
    if (frmFindDialog *w = frmFindDialog::current())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// One JAM base is searched again for each case with other fields ticked. The base is opened anew
// and the list cleared each time, so the keys start from r1 in every case and the cases do not
// depend on their order.
TEST(FindInBase, FieldsAndRows)
{
    const Area jam = makeArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam);
    // The flags stand in the order of FindInBase's own parameters, with the addressee before the
    // sender. In the first case "linux" is in the subjects of messages 3 and 4 and in the text of
    // message 5, whose subject is "Правила". Keys count hits and not messages, so message 5 is r3.
    const struct { const char *what; QString text; bool subj, body, to, from, first; QStringList rows; } cases[] = {
        {"subject or text", "linux", true, true, false, false, false,
         {"r1|RU.LINUX|3:Linux questions|3", "r2|RU.LINUX|4:Re: Linux questions|4", "r3|RU.LINUX|5:Правила|5"}},
        {"subject and text ticked, the word only in subjects", "тоссера", true, true, false, false, false,
         {"r1|RU.LINUX|1:Настройка тоссера|1", "r2|RU.LINUX|2:Re: Настройка тоссера|2"}},
        {"subject and text ticked, the word only in a text", "debian", true, true, false, false, false,
         {"r1|RU.LINUX|4:Re: Linux questions|4"}},
        {"text or sender", "smirnova", false, true, false, true, false, {"r1|RU.LINUX|3:Linux questions|3"}},
        {"text or addressee", "smirnova", false, true, true, false, false, {"r1|RU.LINUX|4:Re: Linux questions|4"}},
        {"every field", "anna", true, true, true, true, false,
         {"r1|RU.LINUX|3:Linux questions|3", "r2|RU.LINUX|4:Re: Linux questions|4"}},
        {"a message with the word in two fields is one hit", "linux", true, true, true, true, false,
         {"r1|RU.LINUX|3:Linux questions|3", "r2|RU.LINUX|4:Re: Linux questions|4", "r3|RU.LINUX|5:Правила|5"}},
        {"first hit only, over two fields", "linux", true, true, false, false, true, {"r1|RU.LINUX|3:Linux questions|3"}},
        {"subject, case ignored", "LINUX", true, false, false, false, false,
         {"r1|RU.LINUX|3:Linux questions|3", "r2|RU.LINUX|4:Re: Linux questions|4"}},
        {"sender or addressee", "иван", false, false, true, true, false,
         {"r1|RU.LINUX|1:Настройка тоссера|1", "r2|RU.LINUX|2:Re: Настройка тоссера|2", "r3|RU.LINUX|4:Re: Linux questions|4"}},
        {"addressee", "Иван", false, false, true, false, false, {"r1|RU.LINUX|2:Re: Настройка тоссера|2"}},
        {"Cyrillic case ignored in the text", "КОНФИГ", false, true, false, false, false,
         {"r1|RU.LINUX|2:Re: Настройка тоссера|2"}},
        {"substring inside a word", "ebia", false, true, false, false, false, {"r1|RU.LINUX|4:Re: Linux questions|4"}},
        {"first hit only", "тоссера", true, false, false, false, true, {"r1|RU.LINUX|1:Настройка тоссера|1"}},
        {"no field ticked finds nothing", "linux", false, false, false, false, false, {}},
        {"nothing found", "windows", true, true, true, true, false, {}},
    };
    FindResultsModel list;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<MessageBase> base = openArea(jam);
        modFind::ClearFindResults(list);
        modFind::FindInBase(*base, c.text, list, jam.name, c.subj, c.body, c.to, c.from, c.first);
        EXPECT_EQ(rowsOf(list), c.rows);
        // The counter is kept by modFind apart from the list, so the two could drift; a message
        // that matches in two fields has to raise it once.
        EXPECT_EQ(modFind::HitCount(), c.rows.size());
        // The hit carries the path of the base as well as the area name; the list shows that path
        // in its last column.
        for (const FindHit &h : list.hits())
            EXPECT_EQ(h.dbName, jam.file);
    }
    // Columns of the list.
    ASSERT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Месторасположение"));
    EXPECT_EQ(list.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Писмо"));
    EXPECT_EQ(list.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Имя базы"));
}

// The list is not cleared between the three areas, so the keys have to run on from r1 to r3
// although each area is scanned by a separate call.
TEST(FindInBase, EveryBaseTypeAndTheStopFlag)
{
    const QList<Area> areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam),
                               makeArea(QStringLiteral("M.AREA"), BaseTypeCode::Msg),
                               makeArea(QStringLiteral("S.AREA"), BaseTypeCode::Squish)};
    FindResultsModel list;
    modFind::ClearFindResults(list);
    for (const Area &a : areas) {
        std::unique_ptr<MessageBase> base = openArea(a);
        // Makes sure first that the base holds the full set of messages. Otherwise a fault in
        // writing it would look like a search that finds too little.
        ASSERT_EQ(base->MessageCount(), kMessages.size()) << qPrintable(a.name);
        // Of the four fields only the sender is on, the last of them in the parameter list. Anna
        // wrote message 3 and is the addressee of message 4, so each base gives one hit; a swap of
        // the two fields would give position 4.
        modFind::FindInBase(*base, QStringLiteral("Anna"), list, a.name, false, false, false, true, false);
    }
    EXPECT_EQ(rowsOf(list), QStringList({"r1|J.AREA|3:Linux questions|3", "r2|M.AREA|3:Linux questions|3",
                                         "r3|S.AREA|3:Linux questions|3"}));
    // A set stop flag ends the scan before its next message; clearing starts afresh.
    modFind::StopFind();
    std::unique_ptr<MessageBase> base = openArea(areas[0]);
    modFind::FindInBase(*base, QStringLiteral("Anna"), list, areas[0].name, false, false, false, true, false);
    // A scan that had run would have found J.AREA's message 3 again and made this four. The flag
    // was set before the call and still holds, so FindInBase does not reset it itself.
    EXPECT_EQ(list.rowCount(), 3);
    modFind::ClearFindResults(list);
    EXPECT_FALSE(modFind::IsFindStopped());
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(modFind::HitCount(), 0);
}

// The history is kept in settings as "s 1" to "s 10", oldest first, beside a count. The test reads
// it back both through LoadSearchHistory and as raw settings, so the stored layout is fixed as
// well as the result.
TEST(SearchHistory, KeysAndTheEleventhEntry)
{
    const QString sec = QStringLiteral("Search\\top");
    // In the last case the entries move down by one: "s 1" changes from "1" to "2", "s 10" takes
    // "11", and the count stays at 10. A text that is already there is not moved to the end, so
    // "a", "b", "a" leaves "a", "b".
    const struct { const char *what; QStringList adds; QStringList history; QString count; } cases[] = {
        {"first entry", {"linux"}, {"linux"}, " 1"},
        {"case counts", {"Test", "test"}, {"Test", "test"}, " 2"},
        {"a text already there changes nothing", {"a", "b", "a"}, {"a", "b"}, " 2"},
        {"an empty text is refused", {"a", ""}, {"a"}, " 1"},
        {"ten entries", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, " 10"},
        {"the eleventh drops the oldest", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
         {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, " 10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clearHistory();
        for (const QString &t : c.adds)
            modFind::AddToSearchHistory(t);
        EXPECT_EQ(modFind::LoadSearchHistory(), c.history);
        // The count is stored with a blank in front, " 1" or " 10", and is compared with it.
        EXPECT_EQ(modCommon::GetSettingValue(sec, QStringLiteral("count"), QString()), c.count);
        EXPECT_EQ(modCommon::GetSettingValue(sec, QStringLiteral("s 1"), QString()), c.history.value(0));
    }
    // Reading stops at the first empty entry; a count with blanks or missing reads as a number.
    clearHistory();
    modCommon::SaveSettingValue(sec, QStringLiteral("count"), QStringLiteral("  3"));
    modCommon::SaveSettingValue(sec, QStringLiteral("s 1"), QStringLiteral("one"));
    // Entry 2 stays empty while the count says 3, so reading has to end after "one" and not reach
    // "three".
    modCommon::SaveSettingValue(sec, QStringLiteral("s 3"), QStringLiteral("three"));
    EXPECT_EQ(modFind::LoadSearchHistory(), QStringList{QStringLiteral("one")});
    clearHistory();
    EXPECT_TRUE(modFind::LoadSearchHistory().isEmpty());
}

// A selection in the viewer goes before the selected area when the window picks its starting
// scope, and with neither no option is checked. Each case opens a fresh window, since the scope is
// picked while it loads.
TEST(FindWindow, LoadStepsAndScopes)
{
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam), makeArea(QStringLiteral("NETMAIL"), BaseTypeCode::Msg)};
    const struct { const char *what; QString selected; qint32 selLength; const char *scope; bool echosEnabled, fieldsEnabled; } cases[] = {
        {"viewer selection: current message", "NETMAIL", 4, "opCurrentMail", false, false},
        {"selected area: current area", "NETMAIL", 0, "opCurrentEcho", true, true},
        {"neither", "", 0, nullptr, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host.selected = c.selected;
        // The length alone decides whether there is a selection. Start and text are set in every
        // case, so in the second one the leftover "Иван" must not make the window start on the
        // current message.
        host.selLength = c.selLength;
        host.selStart = 10;
        host.selText = QStringLiteral("Иван");
        frmFindDialog *w = openWindow(host);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Поиск"));
        EXPECT_EQ(w->size(), QSize(500, 320));
        auto *echos = child<QComboBox>(w, "cboEchos");
        EXPECT_EQ(echos->count(), 2);
        if (!c.selected.isEmpty())
            EXPECT_EQ(echos->currentText(), c.selected);
        // A null scope means that all three options should be off; it is tested first because
        // qstrcmp would otherwise compare the name with null.
        for (const char *op : {"opCurrentMail", "opCurrentEcho", "opAllEchos"})
            EXPECT_EQ(child<QRadioButton>(w, op)->isChecked(), c.scope && qstrcmp(op, c.scope) == 0) << op;
        EXPECT_EQ(echos->isEnabled(), c.echosEnabled);
        EXPECT_EQ(child<QGroupBox>(w, "frmChecked")->isEnabled(), c.fieldsEnabled);
        EXPECT_FALSE(child<QPushButton>(w, "cmdGo")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(w, "cmdView")->isEnabled());
        EXPECT_FALSE(child<QCheckBox>(w, "chkAdvancedSearch")->isEnabled());
        // The selected text becomes the search text, and going to the first hit is ticked with it.
        if (c.selLength) {
            EXPECT_EQ(child<QComboBox>(w, "cboFind")->currentText(), QStringLiteral("Иван"));
            EXPECT_TRUE(child<QCheckBox>(w, "chkGoToFirstFind")->isChecked());
        }
        // Scope clicks.
        child<QRadioButton>(w, "opAllEchos")->click();
        EXPECT_FALSE(echos->isEnabled());
        EXPECT_TRUE(child<QGroupBox>(w, "frmChecked")->isEnabled());
        // Showing it again leaves it as it is.
        echos->setCurrentIndex(0);
        // The same pointer and the scope clicked just before show that the load steps did not run
        // a second time: in the first two cases they would have put the starting scope back.
        EXPECT_EQ(frmFindDialog::ShowFind(host), w);
        EXPECT_TRUE(child<QRadioButton>(w, "opAllEchos")->isChecked());
    }
    closeAll();
}

// A refused search has to leave no trace: one box, nothing added to the history and no call to the
// host. The third case has a usable text, so it also shows that the fields are checked before the
// text is stored.
TEST(FindWindow, RefusedSearches)
{
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam)};
    host.selected = QStringLiteral("RU.LINUX");
    const struct { const char *what; const char *scope; QString text; bool fields; QString box; } cases[] = {
        {"empty text in an area", "opCurrentEcho", "", true, "Введите пожалуйста текст"},
        {"empty text in the current message", "opCurrentMail", "", true, "Введите пожалуйста текст"},
        {"no field ticked", "opAllEchos", "linux", false, "Выберите пожалуйста области"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clearHistory();
        frmFindDialog *w = openWindow(host);
        child<QRadioButton>(w, c.scope)->click();
        child<QComboBox>(w, "cboFind")->setEditText(c.text);
        // Sets all four boxes each time: the subject alone when the case wants a field, none
        // otherwise. The state in which the window opens therefore plays no part.
        for (const char *chk : {"chkTheamFind", "chkFromFind", "chkToFind", "chkMessageFind"})
            child<QCheckBox>(w, chk)->setChecked(c.fields && qstrcmp(chk, "chkTheamFind") == 0);
        // Has to exist before the search starts, because it takes the message box in place of a
        // user; the box is then read from boxes().
        ui::ScriptedUi boxes;
        w->cmdBeginFind_Click();
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(c.box)) << qPrintable(boxes.boxes()[0].prompt);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Поиск невозможен"));
        EXPECT_TRUE(modFind::LoadSearchHistory().isEmpty());
        EXPECT_TRUE(host.calls.isEmpty());
    }
    closeAll();
}

// Scans three base types, an area of another type, a row unknown to the reader and a netmail
// folder through the window itself. Each case checks the hits, the closing status and the buttons
// together.
TEST(FindWindow, ScansAreasOfEveryType)
{
    FakeHost host;
    // PASS has type 7 and stands between the others on purpose: it gives no hit and no box, and
    // S.AREA after it is still searched.
    host.areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam), makeArea(QStringLiteral("M.AREA"), BaseTypeCode::Msg),
                  makeArea(QStringLiteral("PASS"), 7), makeArea(QStringLiteral("S.AREA"), BaseTypeCode::Squish)};
    // This row is in the area list, but its number is -1 and it is no netmail folder. Searching it
    // ends normally with no hits.
    host.extraRows = {QStringLiteral("OTHER")};
    // The netmail folders of the area list are searched too, where the list shows them.
    host.netmail = {{QStringLiteral("NETMAIL"), makeArea(QStringLiteral("NETMAIL"), BaseTypeCode::Msg).file}};
    // The scan follows the area list, so the keys show its order: with netmail at the top NETMAIL
    // becomes r1 and J.AREA moves from r1 to r2. In the cases for one area the numbering starts at
    // r1 whatever its place in the list.
    const struct { const char *what; const char *scope; QString area; bool netmailFirst; QStringList rows; QString status; } cases[] = {
        {"all areas", "opAllEchos", "", false,
         {"r1|J.AREA|3:Linux questions|3", "r2|M.AREA|3:Linux questions|3", "r3|S.AREA|3:Linux questions|3",
          "r4|NETMAIL|3:Linux questions|3"},
         "Поиск окончен"},
        {"all areas, netmail at the top of the list", "opAllEchos", "", true,
         {"r1|NETMAIL|3:Linux questions|3", "r2|J.AREA|3:Linux questions|3", "r3|M.AREA|3:Linux questions|3",
          "r4|S.AREA|3:Linux questions|3"},
         "Поиск окончен"},
        {"current area", "opCurrentEcho", "M.AREA", false, {"r1|M.AREA|3:Linux questions|3"}, "Поиск окончен"},
        {"a netmail folder", "opCurrentEcho", "NETMAIL", false, {"r1|NETMAIL|3:Linux questions|3"}, "Поиск окончен"},
        {"an area neither the reader nor the netmail folders know", "opCurrentEcho", "OTHER", false, {}, "Поиск окончен"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host.calls.clear();
        host.netmailFirst = c.netmailFirst;
        frmFindDialog *w = openWindow(host);
        child<QRadioButton>(w, c.scope)->click();
        if (!c.area.isEmpty())
            child<QComboBox>(w, "cboEchos")->setCurrentText(c.area);
        child<QComboBox>(w, "cboFind")->setEditText(QStringLiteral("anna"));
        child<QCheckBox>(w, "chkMessageFind")->setChecked(false);
        child<QCheckBox>(w, "chkTheamFind")->setChecked(false);
        child<QCheckBox>(w, "chkFromFind")->setChecked(true);
        ui::ScriptedUi boxes;
        w->cmdBeginFind_Click();
        EXPECT_TRUE(boxes.shown.isEmpty());
        EXPECT_EQ(rowsOf(w->results()), c.rows);
        EXPECT_EQ(child<QStatusBar>(w, "StatusBar1")->currentMessage(), c.status);
        EXPECT_EQ(child<QPushButton>(w, "cmdGo")->isEnabled(), !c.rows.isEmpty());
        EXPECT_EQ(child<QPushButton>(w, "cmdView")->isEnabled(), !c.rows.isEmpty());
        EXPECT_TRUE(child<QPushButton>(w, "cmdBeginFind")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(w, "cmdStopFind")->isEnabled());
        // The window grows from 320 to make room for the hits, and does so even when the search
        // found none.
        EXPECT_EQ(w->height(), 450);
        // Searching alone leaves the main window as it is; opening and showing belong to the
        // go-to.
        EXPECT_TRUE(host.calls.isEmpty());
    }
    closeAll();
}

// The end of a search reaches a screen reader with its result, by Enter in the
// search box: "Поиск окончен" and the number of hits, as a notification that
// moves no focus; a stopped search is not announced as ended.
TEST(FindWindow, SearchEndIsHeard)
{
    // Outside such a session there is no bus to listen on. The plain return lets the test count as
    // passed without having checked anything.
    if (!testsupport::ReaderLog::inSession())
        return;
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam), makeArea(QStringLiteral("M.AREA"), BaseTypeCode::Msg)};
    const struct { const char *what, *text; QString heard; } cases[] = {
        {"two hits", "anna", "Поиск окончен. Найдено писем: 2"},
        {"none", "no such text", "Поиск окончен. Найдено писем: 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        frmFindDialog *w = openWindow(host);
        w->activateWindow();
        // Focus events and key presses need an active window, and activation comes from the window
        // system some time after the request.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        child<QRadioButton>(w, "opAllEchos")->click();
        child<QCheckBox>(w, "chkGoToFirstFind")->setChecked(false);
        child<QCheckBox>(w, "chkMessageFind")->setChecked(false);
        child<QCheckBox>(w, "chkTheamFind")->setChecked(false);
        child<QCheckBox>(w, "chkFromFind")->setChecked(true);
        auto *box = child<QComboBox>(w, "cboFind");
        box->setEditText(QString::fromUtf8(c.text));
        box->setFocus();
        // Started after the fields are set and focused, so that what those steps announce is not
        // mixed with the sounds of the search.
        testsupport::ReaderLog reader;
        ui::ScriptedUi boxes;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(child<QStatusBar>(w, "StatusBar1")->currentMessage(), QStringLiteral("Поиск окончен"));
        const QStringList heard = reader.take();
        // Other events may be heard as well, so the log is narrowed to notifications first. The
        // whole list is compared, which catches a second announcement as well as none.
        EXPECT_EQ(heard.filter(QStringLiteral("notification ")), QStringList{QStringLiteral("notification ") + c.heard})
            << heard.join(QLatin1Char('|')).toStdString();
    }
    closeAll();
}

// "В эхе" over the AT-SPI bus, as a reader gets it: its label and area on
// focus, the next area on Down, and that area selected in its list.
TEST(FindWindow, AreaBoxValueReachesAReader)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam), makeArea(QStringLiteral("NETMAIL"), BaseTypeCode::Msg)};
    host.selected = QStringLiteral("RU.LINUX");
    host.selLength = 0;
    frmFindDialog *w = openWindow(host);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    auto *box = child<QComboBox>(w, "cboEchos");
    ASSERT_EQ(box->currentText(), QStringLiteral("RU.LINUX"));
    testsupport::ReaderLog reader;
    testsupport::AtspiListener &ear = reader.ear();
    box->setFocus();
    QList<testsupport::Heard> heard;
    // Collects events for up to three seconds or until the given line is heard, and returns
    // everything heard so far. On a timeout it returns normally, so the caller's check fails and
    // prints what did arrive. The events stay in heard, where the next step looks for the object
    // path.
    const auto until = [&](const QString &line) {
        QTest::qWaitFor([&] {
            heard << ear.takeHeard();
            return std::any_of(heard.begin(), heard.end(), [&](const testsupport::Heard &h) { return h.line() == line; });
        }, 3000);
        QStringList all;
        for (const testsupport::Heard &h : heard)
            all << h.line();
        return all;
    };
    QStringList all = until(QStringLiteral("focus В эхе: RU.LINUX"));
    EXPECT_TRUE(all.contains(QStringLiteral("focus В эхе: RU.LINUX"))) << all.join(QLatin1Char('|')).toStdString();
    const auto focus = std::find_if(heard.begin(), heard.end(), [](const testsupport::Heard &h) {
        return h.kind == testsupport::Heard::Focus && h.name == QStringLiteral("В эхе: RU.LINUX");
    });
    ASSERT_NE(focus, heard.end());
    // Copied now, because clearing heard below invalidates the iterator. The path names the box on
    // the bus and is needed to ask for its children.
    const QString path = focus->path;
    heard.clear();
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), QStringLiteral("NETMAIL"));
    all = until(QStringLiteral("name В эхе: NETMAIL"));
    // The wait may end on the first match, but two different names heard by then would already
    // fail this, such as the old area followed by the new one.
    EXPECT_EQ(all.filter(QStringLiteral("name ")), QStringList{QStringLiteral("name В эхе: NETMAIL")})
        << all.join(QLatin1Char('|')).toStdString();
    // Two levels down: the first child of the box is its list, and the children of that are the
    // areas. A single selected item shows that the choice moved and that the old area did not stay
    // selected beside it.
    const QStringList below = ear.children(path);
    ASSERT_FALSE(below.isEmpty());
    QStringList selected;
    for (const QString &item : ear.children(below.first()))
        if (ear.states(item).contains(QStringLiteral("selected")))
            selected << ear.name(item);
    EXPECT_EQ(selected, QStringList{QStringLiteral("NETMAIL")});
    closeAll();
}

// Each hit is heard once, by its message, subject and number, then its area,
// when the search ends on the list, as the arrows move through it and as Tab
// comes back to it: of its row a reader reads that and nothing more (not the
// subject again, not the base's file path, which stays on screen).
TEST(FindWindow, HitsAreHeardByTheirMessage)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam), makeArea(QStringLiteral("S.AREA"), BaseTypeCode::Squish)};
    frmFindDialog *w = openWindow(host);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    child<QRadioButton>(w, "opAllEchos")->click();
    // With this ticked the search would go to the hit and hide the window instead of ending on the
    // list.
    child<QCheckBox>(w, "chkGoToFirstFind")->setChecked(false);
    auto *box = child<QComboBox>(w, "cboFind");
    box->setEditText(QStringLiteral("debian"));
    box->setFocus();
    testsupport::ReaderLog reader;
    testsupport::AtspiListener &ear = reader.ear();
    // Each focus heard: its name, and what a reader reads of its row.
    const auto heard = [&] {
        // Joins the spoken name of each focused object with the cells a reader would read of its
        // row. Both are needed, since a name can be right while the row still adds the subject or
        // the path.
        QStringList lines;
        for (const testsupport::Heard &h : ear.takeHeard())
            if (h.kind == testsupport::Heard::Focus)
                lines << h.name + QStringLiteral(" / ") + ear.rowRead(h.path).join(QStringLiteral(" | "));
        return lines;
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto *list = child<QTreeView>(w, "FindList");
    // The keys that follow go to whichever control has the focus, so the test cannot go on if it
    // is not the list.
    ASSERT_EQ(QApplication::focusWidget(), list);
    const QString first = QStringLiteral("Re: Linux questions, № 4, J.AREA");
    const QString second = QStringLiteral("Re: Linux questions, № 4, S.AREA");
    // The row should read exactly like the name, so the expected line is the same text on both
    // sides of the slash. One more cell that is read would add " | " and its text.
    const auto once = [](const QString &hit) { return hit + QStringLiteral(" / ") + hit; };
    // The search ends on its first hit.
    EXPECT_EQ(heard(), QStringList{once(first)});
    // Each step starts where the one before ended. Down moves to the second hit, Tab leaves the
    // list, and Shift+Tab has to come back to that second hit, not to the first; Up then returns
    // to the first.
    const struct { const char *what; Qt::Key key; Qt::KeyboardModifiers mods; QString hit; } steps[] = {
        {"Down", Qt::Key_Down, Qt::NoModifier, second},
        {"Tab away", Qt::Key_Tab, Qt::NoModifier, QString()},
        {"Shift+Tab back", Qt::Key_Backtab, Qt::ShiftModifier, second},
        {"Up", Qt::Key_Up, Qt::NoModifier, first},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        QTest::keyClick(QApplication::focusWidget(), s.key, s.mods);
        const QStringList lines = heard();
        // An empty hit means that the focus left the list. What it lands on does not matter here,
        // only that one focus is heard.
        if (s.hit.isEmpty())
            EXPECT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
        else
            EXPECT_EQ(lines, QStringList{once(s.hit)});
    }
    // The path is on screen.
    const QModelIndex path = list->model()->index(0, 2);
    // The path is asked for by its own role, which holds the text as painted; the text given to a
    // reader leaves it out. A width above zero shows that the column is really visible.
    EXPECT_TRUE(path.data(FindResultsModel::ShownTextRole).toString().endsWith(QLatin1String(".jhr")));
    EXPECT_GT(list->visualRect(path).width(), 0);
    closeAll();
}

// Under Orca itself, beside a bare Qt program with widgets of the same kinds
// (a list, a combo box, an editable combo box): the search's hits are heard
// once each, by message and area, without the base's file path, on landing
// and on each Down; "Что искать", empty, is heard with its label once;
// "В эхе" with its value on focus and its new value on Down.
TEST(FindWindow, OrcaHearsHitsOnceAndTheBoxesWithTheirValues)
{
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    using testsupport::orcaSays;
    using testsupport::saidTimes;
    const auto report = [](const QStringList &said) { return said.join(QStringLiteral(" | ")).toStdString(); };
    {
        // The bare program: what Orca says of Qt's own widgets.
        testsupport::desktop::BareField bare({QStringLiteral("widgets")});
        ASSERT_TRUE(bare.ready());
        ASSERT_TRUE(testsupport::desktop::activate(bare.window()));
        // Waits until Orca has finished with the activation of the window, so that its words are
        // not counted with those for the first Tab.
        testsupport::orcaSettles(testsupport::OrcaSpeech());
        const QStringList list = orcaSays({QStringLiteral("Tab")}, QStringLiteral("Список"));
        EXPECT_GE(saidTimes(list, QStringLiteral("Список")), 1) << report(list);
        // Printed and not checked, for comparing Orca's words on plain Qt widgets with those on
        // the find window when a later check fails.
        std::cout << "bare list arriving: " << report(list) << std::endl;
        const QStringList choice = orcaSays({QStringLiteral("Tab"), QStringLiteral("Down")});
        std::cout << "bare combo box, Down: " << report(choice) << std::endl;
        const QStringList editable = orcaSays({QStringLiteral("Tab")}, QStringLiteral("Правка"));
        EXPECT_EQ(saidTimes(editable, QStringLiteral("Правка")), 1) << report(editable);
    }
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam), makeArea(QStringLiteral("S.AREA"), BaseTypeCode::Squish)};
    host.selected = QStringLiteral("J.AREA");
    frmFindDialog *w = openWindow(host);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_TRUE(testsupport::desktop::activate(w->winId()));
    testsupport::orcaSettles(testsupport::OrcaSpeech());
    auto *find = child<QComboBox>(w, "cboFind");
    auto *echos = child<QComboBox>(w, "cboEchos");
    // The editable box, empty: its label once.
    find->setEditText(QString());
    // Moves the focus away first. Focusing a control that already has it raises no event, and Orca
    // would stay silent.
    child<QRadioButton>(w, "opCurrentEcho")->setFocus();
    testsupport::orcaSettles(testsupport::OrcaSpeech());
    {
        // Listening starts before the focus moves, so the first words are not lost. After the
        // label is heard the test still waits for Orca to finish, since a repeat of it would come
        // later.
        testsupport::OrcaSpeech speech;
        find->setFocus();
        speech.waitFor(QStringLiteral("Что искать"), 15000);
        const QStringList said = testsupport::orcaSettles(speech);
        EXPECT_EQ(saidTimes(said, QStringLiteral("Что искать")), 1) << report(said);
    }
    // The area box: its value on focus, the next on Down.
    {
        testsupport::OrcaSpeech speech;
        echos->setFocus();
        speech.waitFor(QStringLiteral("В эхе"), 15000);
        const QStringList said = testsupport::orcaSettles(speech);
        EXPECT_GE(saidTimes(said, QStringLiteral("В эхе: J.AREA")), 1) << report(said);
    }
    {
        const QStringList said = orcaSays({QStringLiteral("Down")}, QStringLiteral("S.AREA"));
        ASSERT_EQ(echos->currentText(), QStringLiteral("S.AREA"));
        EXPECT_GE(saidTimes(said, QStringLiteral("S.AREA")), 1) << report(said);
    }
    // A search over all areas lands on its first hit; Down to the second.
    child<QRadioButton>(w, "opAllEchos")->click();
    child<QCheckBox>(w, "chkGoToFirstFind")->setChecked(false);
    find->setEditText(QStringLiteral("debian"));
    find->setFocus();
    testsupport::orcaSettles(testsupport::OrcaSpeech());
    // Orca says "№" as "No".
    const struct { const char *key; QString area; } steps[] = {{"Return", "J.AREA"}, {"Down", "S.AREA"}};
    // Return runs the search and lands on the hit in J.AREA, then Down moves to the one in S.AREA.
    // The order is fixed, as the second step needs the list left by the first.
    for (const auto &st : steps) {
        SCOPED_TRACE(st.key);
        const QStringList said = orcaSays({QLatin1String(st.key)}, st.area);
        EXPECT_EQ(saidTimes(said, QStringLiteral("Re: Linux questions")), 1) << report(said);
        // Matching " 4, J.AREA" leaves out the number sign, which is spoken differently, and still
        // ties the message number to its area.
        EXPECT_EQ(saidTimes(said, QStringLiteral(" 4, ") + st.area), 1) << report(said);
        // The two extensions belong to the JAM and the Squish base, so the sum is zero only if
        // neither file path was spoken.
        EXPECT_EQ(saidTimes(said, QStringLiteral(".jhr")) + saidTimes(said, QStringLiteral(".sqd")), 0) << report(said);
    }
    closeAll();
}

// Under Orca itself, by keys alone: the search text, holding text it selects
// as Tab brings the focus, the area box and the first check box are heard
// once each on their first arrival by Tab, and in a fresh window by Shift+Tab.
TEST(FindWindow, OrcaHearsEachFieldOnItsFirstArrival)
{
    if (!testsupport::ReaderLog::inOrcaSession())
        return;
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam), makeArea(QStringLiteral("S.AREA"), BaseTypeCode::Squish)};
    host.selected = QStringLiteral("J.AREA");
    // A control counts as newly reached once per window, so each direction gets a window of its
    // own and closes it at the end of the round.
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
        frmFindDialog *w = openWindow(host);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        ASSERT_TRUE(testsupport::desktop::activate(w->winId()));
        child<QComboBox>(w, "cboFind")->setEditText(QStringLiteral("debian"));
        // Built inside the loop because the pointers belong to this round's window.
        const QList<testsupport::OrcaField> fields = {
            {child<QComboBox>(w, "cboFind"), QStringLiteral("Что искать")},
            {child<QComboBox>(w, "cboEchos"), QStringLiteral("В эхе")},
            {child<QCheckBox>(w, "chkTheamFind"), QStringLiteral("Тему письма")},
        };
        testsupport::expectEachFieldHeardOnce(fields, backwards);
        closeAll();
    }
}

// The order of the host calls is what is tested: open the hit's area unless it is open, show the
// message by its position, then look for the text from the start of the message if texts were
// searched. When a step fails, the later ones are not called.
TEST(FindWindow, GoToAndView)
{
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam), makeArea(QStringLiteral("S.AREA"), BaseTypeCode::Squish)};
    // "debian" stands only in the text of message 4, so each area gives one hit and the first
    // go-to asks for position 4 in J.AREA. An empty list setting counts as the tree. openNow has a
    // default so that the cases with no open area can leave it out.
    const struct { const char *what; QString listKind; bool textSwitch; bool first; bool shown; QStringList calls; QString openNow = {}; } cases[] = {
        {"tree list by position, text found again", "", true, false, true,
         {"open J.AREA", "show TreeView 4", "find debian 0"}},
        {"flat list", "ListView", true, false, true, {"open J.AREA", "show ListView 4", "find debian 0"}},
        {"subject search finds nothing in the text", "ListView", false, false, true, {"open J.AREA", "show ListView 4"}},
        {"no row for the hit", "TreeView", true, false, false, {"open J.AREA", "show TreeView 4"}},
        {"go to the first hit at once", "", true, true, true, {"open J.AREA", "show TreeView 4", "find debian 0"}},
        {"the hit's area open already is not opened again", "", true, false, true, {"show TreeView 4", "find debian 0"},
         "J.AREA"},
        {"another area open", "ListView", true, false, true, {"open J.AREA", "show ListView 4", "find debian 0"}, "S.AREA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Settings::Save(Settings::MailListView, c.listKind);
        host.calls.clear();
        host.showResult = c.shown;
        // Both fields are set, because in the case where the area is open already OpenArea is not
        // called, and the position of the hit is then looked up through opened.
        host.openNow = host.opened = c.openNow;
        frmFindDialog *w = openWindow(host);
        // Becomes null when the window is destroyed, which tells a hidden window from a deleted
        // one.
        QPointer<frmFindDialog> guard(w);
        child<QRadioButton>(w, "opAllEchos")->click();
        child<QComboBox>(w, "cboFind")->setEditText(QStringLiteral("debian"));
        child<QCheckBox>(w, "chkMessageFind")->setChecked(c.textSwitch);
        child<QCheckBox>(w, "chkTheamFind")->setChecked(!c.textSwitch);
        child<QCheckBox>(w, "chkGoToFirstFind")->setChecked(c.first);
        // A subject search needs another word, as "debian" is in no subject; "Re: Linux" matches
        // message 4 alone, so the position stays the same.
        if (!c.textSwitch)
            child<QComboBox>(w, "cboFind")->setEditText(QStringLiteral("Re: Linux"));
        w->cmdBeginFind_Click();
        // With the first-hit box ticked the search makes the go-to itself and stops there, which
        // is why its list has one row below and the others two.
        if (!c.first) {
            ASSERT_EQ(w->results().rowCount(), c.textSwitch ? 2 : 2);
            child<QTreeView>(w, "FindList")->setCurrentIndex(w->results().index(0, 0));
            child<QPushButton>(w, "cmdGo")->click();
        }
        EXPECT_EQ(host.calls, c.calls);
        // A deletion that was only scheduled has to take effect now, otherwise the guard would
        // still be set and prove nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The go-to hides the window and keeps it for the next showing.
        ASSERT_FALSE(guard.isNull());
        EXPECT_FALSE(guard->isVisible());
        EXPECT_EQ(frmFindDialog::ShowFind(host), w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->results().rowCount(), c.first ? 1 : 2);
    }
    // A hit whose area has no row hides the window and leaves it for later.
    host.calls.clear();
    // No area counts as open, so the go-to has to try OpenArea.
    host.openNow.clear();
    frmFindDialog *w = openWindow(host);
    child<QRadioButton>(w, "opAllEchos")->click();
    child<QComboBox>(w, "cboFind")->setEditText(QStringLiteral("debian"));
    w->cmdBeginFind_Click();
    ASSERT_EQ(w->results().rowCount(), 2);
    // Renamed after the search: the hit still says S.AREA, which the host no longer lists, so
    // OpenArea returns false.
    host.areas[1].name = QStringLiteral("GONE");
    child<QTreeView>(w, "FindList")->setCurrentIndex(w->results().index(1, 0));
    w->cmdGo_Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(frmFindDialog::ShowFind(host), w);
    EXPECT_TRUE(w->isVisible());
    // Put back before View, which looks up the base by the area name of the hit.
    host.areas[1].name = QStringLiteral("S.AREA");
    // View opens the hit's base with its own class.
    host.calls.clear();
    child<QTreeView>(w, "FindList")->setCurrentIndex(w->results().index(1, 0));
    child<QPushButton>(w, "cmdView")->click();
    // The Squish base with its five messages at position 4. The area in the main window is not
    // opened, and the find window stays visible, unlike after a go-to.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("view SQU 5 4 debian")});
    EXPECT_TRUE(w->isVisible());
    closeAll();
    // The setting outlives the test, so it is emptied for the tests that follow.
    Settings::Save(Settings::MailListView, QString());
}

// Covers the search inside the open message, which asks the viewer and scans no base. The window
// starts on this scope by itself, because the viewer has a selection.
TEST(FindWindow, CurrentMessage)
{
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam)};
    host.selLength = 4;
    host.selStart = 10;
    host.selText = QStringLiteral("Иван");
    const struct { const char *what; qint32 result; bool closed; QString box; } cases[] = {
        {"found: the window closes", 20, true, {}},
        {"not found: a box, the window stays", -1, false, "В тексте текущего письма не было найдено \"Иван\"."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host.calls.clear();
        host.findResult = c.result;
        // Found text closes and destroys the window here, where a go-to from the list only hides
        // it, so the pointer has to be one that notices the deletion.
        QPointer<frmFindDialog> w = openWindow(host);
        ui::ScriptedUi boxes;
        w->cmdBeginFind_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The search starts behind the selected word, at 10 + 4 = 14. Starting at 10 would find
        // the selection itself again and never move on.
        EXPECT_EQ(host.calls, QStringList{QStringLiteral("find Иван 14")});
        EXPECT_EQ(w.isNull(), c.closed);
        if (!c.box.isEmpty()) {
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_EQ(boxes.boxes()[0].prompt, c.box);
            EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Достигнут конец письма"));
        }
    }
    closeAll();
}

// The scan runs inside cmdBeginFind_Click and returns when it is over, so the test can act in the
// middle of it only from the yield hook, which the scan calls as it goes from area to area.
TEST(FindWindow, StopResumeCloseAndEnterDuringAScan)
{
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam), makeArea(QStringLiteral("M.AREA"), BaseTypeCode::Msg),
                  makeArea(QStringLiteral("S.AREA"), BaseTypeCode::Squish)};
    enum Action { Stop, Close, Enter };
    // The closing case has no rows to compare, as its window and the list in it are gone by then.
    const struct { const char *what; Action action; QStringList rows; bool closed; } cases[] = {
        {"stop keeps the rows so far", Stop, {"r1|J.AREA|3:Linux questions|3"}, false},
        {"closing stops the scan and closes after it", Close, {}, true},
        {"Enter during a scan starts nothing", Enter, {"r1|J.AREA|3:Linux questions|3", "r2|M.AREA|3:Linux questions|3",
                                                         "r3|S.AREA|3:Linux questions|3"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<frmFindDialog> w = openWindow(host);
        child<QRadioButton>(w, "opAllEchos")->click();
        child<QComboBox>(w, "cboFind")->setEditText(QStringLiteral("Anna"));
        child<QCheckBox>(w, "chkMessageFind")->setChecked(false);
        child<QCheckBox>(w, "chkTheamFind")->setChecked(false);
        child<QCheckBox>(w, "chkFromFind")->setChecked(true);
        int yields = 0;
        // Every call is counted, and the action is taken once, at the second, when J.AREA is done
        // and its hit is in the list. The window is checked because it may have been closed.
        YieldScope hook([&](bool) {
            // The second area is about to be scanned.
            if (++yields != 2 || !w)
                return;
            if (c.action == Stop) {
                child<QPushButton>(w, "cmdStopFind")->click();
            } else if (c.action == Close) {
                // The scan is still running in a method of this window, so closing may only ask it
                // to stop; the window goes after that method has returned.
                w->close();
            } else {
                // Sent and not posted, so the key is handled while the scan is still under way and
                // not after it.
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(child<QComboBox>(w, "cboFind")->lineEdit(), &enter);
            }
        });
        w->cmdBeginFind_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(w.isNull(), c.closed);
        if (c.closed) {
            // The flag stays set after the window has gone; the next search clears it.
            EXPECT_TRUE(modFind::IsFindStopped());
            continue;
        }
        EXPECT_EQ(rowsOf(w->results()), c.rows);
        // One yield for each area makes 3. A stop at the second leaves it at 2, with M.AREA not
        // scanned. If Enter had started another search, there would be more than 3.
        EXPECT_EQ(yields, c.action == Stop ? 2 : 3);
        if (c.action == Stop) {
            EXPECT_EQ(child<QStatusBar>(w, "StatusBar1")->currentMessage(), QStringLiteral("Поиск приостановлен"));
            EXPECT_TRUE(child<QPushButton>(w, "cmdGo")->isEnabled());
            // Resume: a new search runs every area again.
            yields = 100;
            // The counter is past 2, so the hook does nothing this time. Three rows and not four
            // show that the hit kept from the stopped search was cleared.
            w->cmdBeginFind_Click();
            EXPECT_EQ(w->results().rowCount(), 3);
            EXPECT_EQ(child<QStatusBar>(w, "StatusBar1")->currentMessage(), QStringLiteral("Поиск окончен"));
        }
    }
    closeAll();
}

// Saves the window before and after a search. The checks cover only that the pictures can be
// written and that the hit list appears with the search.
TEST(FindWindow, Picture)
{
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam), makeArea(QStringLiteral("S.AREA"), BaseTypeCode::Squish)};
    host.selected = QStringLiteral("J.AREA");
    frmFindDialog *w = openWindow(host);
    EXPECT_TRUE(w->grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-find-start.png")));
    EXPECT_FALSE(child<QGroupBox>(w, "frmFindList")->isVisible()); // no room for the list yet
    child<QRadioButton>(w, "opAllEchos")->click();
    child<QComboBox>(w, "cboFind")->setEditText(QStringLiteral("linux"));
    w->cmdBeginFind_Click();
    EXPECT_TRUE(child<QGroupBox>(w, "frmFindList")->isVisible());
    // The hit list shows every column, the base file's too: VLR_TEST_PICTURES
    // names a folder for a look by eye.
    const QString folder = qEnvironmentVariableIsSet("VLR_TEST_PICTURES") ? qEnvironmentVariable("VLR_TEST_PICTURES")
                                                                          : testsupport::scratchDir();
    EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/vlr-find.png")));
    closeAll();
}

// By keyboard alone and through the accessibility tree: the scope options
// toggled there run their handler; Enter starts the search from any control
// and goes to the hit from the list; Esc closes the window from any control.
TEST(FindWindow, KeyboardAndAccessibility)
{
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("J.AREA"), BaseTypeCode::Jam), makeArea(QStringLiteral("S.AREA"), BaseTypeCode::Squish)};
    host.selected = QStringLiteral("J.AREA");
    host.selLength = 4;
    host.selText = QStringLiteral("Иван");
    frmFindDialog *w = openWindow(host);
    const testsupport::AccessibleControls names = testsupport::accessibleControls(w);
    // Guards the next check: if the walk over the controls found nothing, the list of unnamed ones
    // would be empty too and the test would pass for no reason.
    EXPECT_GT(names.count, 10);
    EXPECT_TRUE(names.unnamed.isEmpty()) << names.unnamed.join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(child<QRadioButton>(w, "opCurrentMail")->isChecked());
    ASSERT_FALSE(child<QComboBox>(w, "cboEchos")->isEnabled());

    // "Текущая эха" chosen through its accessible toggle action.
    const struct { const char *option; bool echos, fields; } toggles[] = {
        {"opCurrentEcho", true, true}, {"opAllEchos", false, true}, {"opCurrentMail", false, false}};
    for (const auto &t : toggles) {
        SCOPED_TRACE(t.option);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(child<QRadioButton>(w, t.option));
        ASSERT_TRUE(a && a->actionInterface());
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
        // No mouse click takes place here. If the window reacted to clicks alone, the option would
        // be checked while the area box and the fields kept their old state.
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(child<QRadioButton>(w, t.option)->isChecked());
        EXPECT_EQ(child<QComboBox>(w, "cboEchos")->isEnabled(), t.echos);
        EXPECT_EQ(child<QGroupBox>(w, "frmChecked")->isEnabled(), t.fields);
    }

    // Enter on a check box starts the search; the hits take the focus, and Enter there goes to the first.
    child<QRadioButton>(w, "opAllEchos")->click();
    child<QComboBox>(w, "cboFind")->setEditText(QStringLiteral("debian"));
    // The selection in the viewer ticked this when the window opened; left on, the search would go
    // to its first hit at once and the list would never be used.
    child<QCheckBox>(w, "chkGoToFirstFind")->setChecked(false);
    child<QCheckBox>(w, "chkMessageFind")->setFocus();
    host.calls.clear();
    QTest::keyClick(child<QCheckBox>(w, "chkMessageFind"), Qt::Key_Return);
    ASSERT_EQ(w->results().rowCount(), 2);
    EXPECT_TRUE(host.calls.isEmpty()) << "no go-to before the list's Enter";
    // With the hits shown: a window to a screen reader, and one control per Alt key.
    EXPECT_TRUE(child<QGroupBox>(w, "frmFindList")->isVisible());
    EXPECT_TRUE(testsupport::announcedAsWindow(w));
    EXPECT_EQ(testsupport::sharedMnemonics(w), QStringList());
    auto *list = child<QTreeView>(w, "FindList");
    list->setFocus();
    QPointer<frmFindDialog> guard(w);
    // This is the Enter key of the number pad, while the search was started with Return; both have
    // to work.
    QTest::keyClick(list, Qt::Key_Enter);
    // value(0) gives an empty string when there was no call, so the check fails cleanly instead of
    // reading past the end of the list.
    EXPECT_EQ(host.calls.value(0), QStringLiteral("open J.AREA"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull()); // hidden, kept for the next showing
    EXPECT_FALSE(guard->isVisible());

    // Esc from any control closes the window; Enter on a button presses that button.
    host.selLength = 0;
    // The selection length was set to 0 because a selection opens the window on the current
    // message, with the area box and the field group disabled, and disabled controls cannot take
    // the focus. Each round opens a new window, since Esc destroys the one before.
    for (const char *control : {"cboFind", "cboEchos", "chkTheamFind", "opCurrentEcho", "cmdBeginFind"}) {
        SCOPED_TRACE(control);
        frmFindDialog *win = openWindow(host);
        QPointer<frmFindDialog> g(win);
        auto *c = child<QWidget>(win, control);
        c->setFocus();
        QTest::keyClick(c, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(g.isNull());
    }
    frmFindDialog *win = openWindow(host);
    child<QComboBox>(win, "cboFind")->setEditText(QString());
    child<QPushButton>(win, "cmdBeginFind")->setFocus();
    ui::ScriptedUi boxes;
    QTest::keyClick(child<QPushButton>(win, "cmdBeginFind"), Qt::Key_Return);
    // With the text empty, each start of the search shows one refusal. Two boxes would mean that
    // Enter pressed the button and also ran the search from the window's own key handling.
    ASSERT_EQ(boxes.boxes().size(), 1) << "the focused button's own refusal";
    EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QStringLiteral("Введите пожалуйста текст")));
    closeAll();
}

// The window opens with the subject and the text ticked: a message is a hit
// when either holds the word. Keys only: the word typed, Space on a tick box,
// Enter to search.
TEST(FindWindow, TickedFieldsAllCount)
{
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam)};
    host.selected = QStringLiteral("RU.LINUX");
    // Texts stored by earlier tests are removed so that they have no bearing on the word typed
    // below.
    clearHistory();
    frmFindDialog *w = openWindow(host);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(child<QRadioButton>(w, "opCurrentEcho")->isChecked());
    auto *subject = child<QCheckBox>(w, "chkTheamFind");
    auto *body = child<QCheckBox>(w, "chkMessageFind");
    ASSERT_TRUE(subject->isChecked());
    ASSERT_TRUE(body->isChecked());
    auto *find = child<QComboBox>(w, "cboFind");
    find->setFocus();
    QTest::keyClicks(find->lineEdit(), QStringLiteral("linux"));
    // The steps use one window, and the tick boxes carry over from step to step. The rows of the
    // last two steps together make those of the first: messages 3 and 4 match by subject, message
    // 5 by text.
    const struct { const char *what; QCheckBox *toggle; QStringList rows; } steps[] = {
        {"as the window opens: subject and text", nullptr,
         {"r1|RU.LINUX|3:Linux questions|3", "r2|RU.LINUX|4:Re: Linux questions|4", "r3|RU.LINUX|5:Правила|5"}},
        {"text unticked: subjects alone", body, {"r1|RU.LINUX|3:Linux questions|3", "r2|RU.LINUX|4:Re: Linux questions|4"}},
        {"text ticked, subject unticked: texts alone", subject, {"r1|RU.LINUX|5:Правила|5"}},
    };
    ui::ScriptedUi boxes;
    for (const auto &st : steps) {
        SCOPED_TRACE(st.what);
        if (st.toggle) {
            // Presses Space on the box named by the step and on any other box that is off. In the
            // second step the text goes off and the subject stays on; in the third the text, now
            // off, comes back on and the subject goes off. At least one field is therefore ticked
            // at each search.
            for (QCheckBox *c : {body, subject})
                if (c == st.toggle || !c->isChecked()) {
                    c->setFocus();
                    QTest::keyClick(c, Qt::Key_Space);
                }
        }
        find->setFocus();
        QTest::keyClick(find->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(rowsOf(w->results()), st.rows);
    }
    EXPECT_EQ(subject->isChecked(), false);
    EXPECT_EQ(body->isChecked(), true);
    EXPECT_TRUE(boxes.shown.isEmpty());
    closeAll();
}

// A base changed between the search and the go-to or view: the hit is found
// by its key, and a hit whose message is gone gives a box and opens nothing.
TEST(FindWindow, HitsFollowTheirMessageAfterTheBaseChanged)
{
    // Each base has five messages with the hit at position 4. Deleting an earlier one moves the
    // hit to 3 and leaves a count of 4, hence "view JAM 4 3 debian". With the hit itself deleted,
    // View calls nothing, while Go has already opened the area and has it read again before the
    // box.
    const struct {
        const char *what;
        qint32 type;
        qint32 deleted;    // position deleted after the search
        bool view;         // View, else Go
        QStringList calls;
        bool box;
    } cases[] = {
        {"JAM, earlier message deleted, view", BaseTypeCode::Jam, 1, true, {"view JAM 4 3 debian"}, false},
        {"JAM, earlier message deleted, go", BaseTypeCode::Jam, 1, false, {"open AREA", "show ListView 3", "find debian 0"}, false},
        {"JAM, the hit deleted, view", BaseTypeCode::Jam, 4, true, {}, true},
        {"JAM, the hit deleted, go", BaseTypeCode::Jam, 4, false, {"open AREA", "read again"}, true},
        {"*.MSG, earlier message deleted, view", BaseTypeCode::Msg, 2, true, {"view MSG 4 3 debian"}, false},
        {"*.MSG, the hit deleted, go", BaseTypeCode::Msg, 4, false, {"open AREA", "read again"}, true},
    };
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a base under a new name, so a deletion made in one does not reach the
        // next. The area is then listed as AREA, which lets the expected calls be the same for all
        // cases.
        const QString name = QStringLiteral("CHANGED%1").arg(k++);
        FakeHost host;
        host.areas = {makeArea(name, c.type)};
        host.areas[0].name = QStringLiteral("AREA");
        frmFindDialog *w = openWindow(host);
        child<QRadioButton>(w, "opAllEchos")->click();
        child<QComboBox>(w, "cboFind")->setEditText(QStringLiteral("debian"));
        child<QCheckBox>(w, "chkMessageFind")->setChecked(true);
        child<QCheckBox>(w, "chkGoToFirstFind")->setChecked(false);
        w->cmdBeginFind_Click();
        ASSERT_EQ(w->results().rowCount(), 1);
        ASSERT_EQ(w->results().hit(0).tag, 4);
        // Deleted through a base object of its own, which is gone at the end of the statement. The
        // window is not told, so its hit still says position 4 while the message may have moved.
        openArea(host.areas[0])->DeleteMessageByNum(c.deleted);
        ASSERT_EQ(openArea(host.areas[0])->MessageCount(), 4);
        ui::ScriptedUi boxes;
        host.calls.clear();
        child<QTreeView>(w, "FindList")->setCurrentIndex(w->results().index(0, 0));
        child<QPushButton>(w, c.view ? "cmdView" : "cmdGo")->click();
        EXPECT_EQ(host.calls, c.calls);
        // A hit that has merely moved must be followed without a word; the box is for a message
        // that is gone.
        if (c.box) {
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral(" не найдено в ")))
                << qPrintable(boxes.boxes()[0].prompt);
        } else {
            EXPECT_TRUE(boxes.boxes().isEmpty());
        }
        closeAll();
    }
    Settings::Save(Settings::MailListView, QString());
}

// Opened on an area, the window starts on "Текущая эха": Tab and Shift+Tab
// into the scope options land on it, not on the first option; its fields
// read by their labels; and none of its starting states is announced.
TEST(FindWindow, OpensQuietlyAndIsEnteredOnTheCheckedScope)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    FakeHost host;
    host.areas = {makeArea(QStringLiteral("RU.LINUX"), BaseTypeCode::Jam), makeArea(QStringLiteral("NETMAIL"), BaseTypeCode::Msg)};
    host.selected = QStringLiteral("RU.LINUX");
    host.selLength = 0;
    // Any window left over is closed before the log starts, so its end adds nothing to what is
    // recorded.
    closeAll();
    testsupport::AnnouncementLog log;
    frmFindDialog *w = openWindow(host);
    // Taken before anything else is done to the window, so it holds what was announced during
    // opening and nothing later. It is compared at the very end, together with the announcements
    // of the arrow key.
    const QStringList atOpening = log.takeChecked();
    QApplication::setActiveWindow(w);
    auto *current = child<QRadioButton>(w, "opCurrentEcho");
    ASSERT_TRUE(current->isChecked());

    using testsupport::ReadAs;
    const ReadAs rows[] = {
        {"cboFind", QAccessible::ComboBox, QStringLiteral("Что искать")},
        {"cboEchos", QAccessible::ComboBox, QStringLiteral("В эхе: RU.LINUX"), QStringLiteral("RU.LINUX")},
        {"opCurrentMail", QAccessible::RadioButton, QStringLiteral("Текущее письмо"), std::nullopt, false},
        {"opCurrentEcho", QAccessible::RadioButton, QStringLiteral("Текущая эха"), std::nullopt, true},
        {"chkTheamFind", QAccessible::CheckBox, QStringLiteral("Тему письма"), std::nullopt, true},
    };
    // The helper returns an empty string when the control reads as described and a description of
    // the difference otherwise, so a failure prints what was wrong.
    for (const ReadAs &row : rows)
        EXPECT_EQ(testsupport::readAsMismatch(w, row), QString());

    // The group of options is entered from both sides, forward from the control before it and
    // backward from the one after. Going in by plain tab order could end on its first or last
    // option instead of the checked one.
    const struct { const char *from; Qt::Key key; Qt::KeyboardModifiers mods; } entries[] = {
        {"chkMessageFind", Qt::Key_Tab, Qt::NoModifier},
        {"chkGoToFirstFind", Qt::Key_Backtab, Qt::ShiftModifier},
    };
    for (const auto &e : entries) {
        SCOPED_TRACE(e.from);
        auto *from = child<QWidget>(w, e.from);
        from->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), from);
        QTest::keyClick(from, e.key, e.mods);
        EXPECT_EQ(QApplication::focusWidget(), current)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }
    // The arrows go on moving through the group, checking as they go.
    QTest::keyClick(current, Qt::Key_Up);
    // Up from "Текущая эха" moves to the option above and checks it in the same step. That one key
    // accounts for both announcements expected below, one option unchecked and one checked.
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(w, "opCurrentMail"));
    EXPECT_TRUE(child<QRadioButton>(w, "opCurrentMail")->isChecked());
    QStringList heard = log.takeChecked();
    // The two changes may be announced in either order, so they are sorted; "Текущая" then comes
    // before "Текущее", as in the expected list.
    heard.sort();
    {
        EXPECT_EQ(atOpening, QStringList());
        EXPECT_EQ(heard, (QStringList{QStringLiteral("Текущая эха unchecked"), QStringLiteral("Текущее письмо checked")}));
    }
    closeAll();
}
