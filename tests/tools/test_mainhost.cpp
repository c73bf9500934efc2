// The search and decode windows in the main window, over areas written by the
// program's writers and an echo-area reader standing in for Tosscfg.
#include "AppWiring.h"
#include "AreaFixture.h"
#include "MainFindHost.h"
#include "QtPrint.h"
#include "ReaderLog.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "frmDecodeUUE.h"
#include "frmFindDialog.h"
#include "frmMain.h"
#include "frmStart.h"
#include "modCommon.h"
#include "modFind.h"
#include "modMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>

namespace {

class StandInReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ConfigFile READ ConfigFile WRITE setConfigFile)
    Q_PROPERTY(QString EchosCount READ EchosCount)
public:
    QList<Area> areas;
    QString ConfigFile() const { return m_config; }
    void setConfigFile(const QString &v) { m_config = v; }
    QString EchosCount() const { return QString::number(areas.size()); }
    Q_INVOKABLE void ParseConfig() {}
    Q_INVOKABLE QString GetEchoNameByNum(int n) { return in(n) ? areas[n - 1].name : QString(); }
    Q_INVOKABLE QString GetEchoFileByNum(int n) { return in(n) ? areas[n - 1].file : QString(); }
    Q_INVOKABLE QString GetEchoDescriptionByNum(int n) { return in(n) ? areas[n - 1].name.toLower() : QString(); }
    Q_INVOKABLE QString GetEchoAkAByNum(int n) { return in(n) ? QStringLiteral("2:5020/1.1") : QString(); }
    Q_INVOKABLE int GetEchoTypeByNum(int n) { return in(n) ? areas[n - 1].type : -1; }
    Q_INVOKABLE QString GetEchoFileByName(const QString &name)
    {
        for (const Area &a : areas)
            if (a.name == name)
                return a.file;
        return QString();
    }
    Q_INVOKABLE int GetEchoNumByName(const QString &name)
    {
        for (int i = 0; i < areas.size(); ++i)
            if (areas[i].name == name)
                return i + 1;
        return -1;
    }

private:
    bool in(int n) const { return n >= 1 && n <= areas.size(); }
    QString m_config;
};

class MainHost : public ::testing::Test {
protected:
    // jamName: a JAM area of the test's own when it writes into it; with
    // netmail, a netmail folder "Netmail" at the bottom of the area list.
    void start(const QString &listKind, const QString &jamName = QStringLiteral("J.AREA"), bool netmail = false)
    {
        frmMain::resetForTesting();
        frmMain::hooks() = {};
        frmMain::setYieldHook({});
        for (const char *k : {"X", "Y", "Width", "Height", "WindowState", "ELSplitter", "TVSplitter"})
            modCommon::SaveSettingValue(QStringLiteral("Screen\\Main"), QLatin1String(k), QString());
        Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));
        Settings::Save(Settings::cfgMsgBase, QStringLiteral("/etc/fidoconfig"));
        Settings::Save(Settings::MailListView, listKind);
        Settings::Save(Settings::LastReadEcho, QString());
        Settings::Save(Settings::AllowExternal, QStringLiteral("0"));
        // Without netmail the area list holds the reader's areas only.
        const QString options = QString::fromUtf8(Settings::Sections::Options);
        netmailArea = netmail ? makeArea(QStringLiteral("NETMAIL"), BaseTypeCode::Msg) : Area{};
        modCommon::SaveSettingValue(options, Settings::NetmailDir.keyAt(0), netmailArea.file);
        modCommon::SaveSettingValue(options, Settings::NetmailName.keyAt(0), netmail ? QStringLiteral("Netmail") : QString());
        Settings::Save(Settings::NetmailPosition, QStringLiteral("Bottom"));
        Settings::Save(Settings::NetmailDirPlain, QString());
        auto *reader = new StandInReader;
        reader->areas = {makeArea(jamName, BaseTypeCode::Jam),
                         makeArea(QStringLiteral("S.AREA"), BaseTypeCode::Squish)};
        areas = reader->areas;
        frmMain::hooks().Main = [reader](frmMain *) {
            if (modCommon::EchoReader.get() != reader)
                modCommon::EchoReader = com::Object(reader, [](QObject *o) { delete o; });
        };
        w = std::make_unique<frmMain>();
        ToolsWiring::install(*w);
        ASSERT_TRUE(w->Form_Load());
        if (frmStart *s = frmStart::openForm())
            s->UnloadMe();
    }
    void TearDown() override
    {
        if (frmFindDialog *f = frmFindDialog::current())
            f->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (w)
            w->close();
        w.reset();
        frmStart::resetForTesting();
        modCommon::EchoReader.reset();
        frmMain::hooks() = {};
        QCoreApplication::processEvents();
    }

    // The search window as the menu opens it, searching all areas or one for a text in the messages' texts.
    frmFindDialog *search(const QString &text, const char *scope = "opAllEchos")
    {
        w->action(QStringLiteral("mnuFindLetter"))->trigger();
        frmFindDialog *f = frmFindDialog::current();
        if (!f)
            return nullptr;
        f->findChild<QRadioButton *>(QLatin1String(scope))->click();
        f->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(text);
        f->findChild<QCheckBox *>(QStringLiteral("chkMessageFind"))->setChecked(true);
        f->findChild<QCheckBox *>(QStringLiteral("chkGoToFirstFind"))->setChecked(false);
        f->cmdBeginFind_Click();
        return f;
    }
    static QStringList hitsOf(const frmFindDialog *f)
    {
        QStringList out;
        for (const FindHit &h : const_cast<frmFindDialog *>(f)->results().hits())
            out << h.area + QLatin1Char(' ') + QString::number(h.tag);
        return out;
    }
    // "Перейти" or "Просмотреть" on one hit of the search shown again.
    void onHit(frmFindDialog *f, int row, const char *button)
    {
        w->action(QStringLiteral("mnuFindLetter"))->trigger();
        ASSERT_EQ(frmFindDialog::current(), f);
        f->findChild<QTreeView *>(QStringLiteral("FindList"))->setCurrentIndex(f->results().index(row, 0));
        f->findChild<QPushButton *>(QLatin1String(button))->click();
    }
    QString openAreaName() const
    {
        const int r = w->OpenAreaRow();
        return r < 0 ? QString() : w->EchoList->areaModel()->row(r).Text;
    }

    ui::ScriptedUi boxes;
    std::unique_ptr<frmMain> w;
    QList<Area> areas; // the reader's: the JAM area, then S.AREA
    Area netmailArea;
};

} // namespace

TEST_F(MainHost, SearchFromTheMenuGoesToTheHitInEitherList)
{
    for (const char *kind : {"TreeView", "ListView"}) {
        SCOPED_TRACE(kind);
        start(QLatin1String(kind));
        w->action(QStringLiteral("mnuFindLetter"))->trigger();
        frmFindDialog *f = frmFindDialog::current();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->findChild<QComboBox *>(QStringLiteral("cboEchos"))->count(), 2);
        f->findChild<QRadioButton *>(QStringLiteral("opAllEchos"))->click();
        f->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QStringLiteral("debian"));
        f->cmdBeginFind_Click();
        QStringList found;
        for (const FindHit &h : f->results().hits())
            found << h.area + QLatin1Char(' ') + h.letter;
        ASSERT_EQ(f->results().rowCount(), 2) << found.join(QLatin1String(", ")).toStdString();
        f->findChild<QTreeView *>(QStringLiteral("FindList"))->setCurrentIndex(f->results().index(1, 0));
        f->cmdGo_Click();
        // The Squish area is open, message 4 is shown and the text found in it is selected.
        EXPECT_EQ(w->EchoList->areaModel()->row(w->EchoList->selectedRow()).Text, QStringLiteral("S.AREA"));
        EXPECT_EQ(w->CurrentMsgNum(), 4);
        EXPECT_TRUE(w->MailViewer->toPlainText().contains(QStringLiteral("Try Debian")));
        EXPECT_EQ(w->MailViewer->textCursor().selectedText(), QStringLiteral("Debian"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Hidden, kept for the next showing.
        EXPECT_EQ(frmFindDialog::current(), f);
        EXPECT_FALSE(f->isVisible());
        TearDown();
    }
}

// A message deleted before the hit after the search: the go-to shows the hit's
// own message at the position the opened area gives it.
TEST_F(MainHost, GoToFindsTheHitByItsNumberAfterADelete)
{
    start(QStringLiteral("ListView"), QStringLiteral("G.AREA"));
    w->action(QStringLiteral("mnuFindLetter"))->trigger();
    frmFindDialog *f = frmFindDialog::current();
    ASSERT_TRUE(f);
    f->findChild<QRadioButton *>(QStringLiteral("opAllEchos"))->click();
    f->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QStringLiteral("debian"));
    f->cmdBeginFind_Click();
    ASSERT_GE(f->results().rowCount(), 1);
    const FindHit hit = f->results().hit(0);
    ASSERT_EQ(hit.area, QStringLiteral("G.AREA"));
    ASSERT_EQ(hit.tag, 4);
    {
        auto jam = MessageBase::create(BaseTypeCode::Jam);
        jam->setDBName(hit.dbName);
        jam->OpenDB();
        jam->DeleteMessageByNum(1);
    }
    f->findChild<QTreeView *>(QStringLiteral("FindList"))->setCurrentIndex(f->results().index(0, 0));
    f->cmdGo_Click();
    EXPECT_EQ(w->CurrentMsgNum(), 3);
    EXPECT_TRUE(w->MailViewer->toPlainText().contains(QStringLiteral("Try Debian")));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(MainHost, RowsAddedAfterTheListWasBuiltAreFound)
{
    start(QStringLiteral("TreeView"), QStringLiteral("W.AREA"));
    MainFindHost host(w.get());
    ASSERT_TRUE(host.OpenArea(QStringLiteral("W.AREA")));
    EXPECT_FALSE(host.ShowMessageAt(QStringLiteral("TreeView"), 6));
    // A message the editor writes gets a top-level row of its own.
    MessageBase *jam = w->baseObjectIfAny(BaseTypeCode::Jam);
    ASSERT_TRUE(jam);
    jam->setFrom(QStringLiteral("Иван Петров"));
    jam->setFromAddr(QStringLiteral("2:5020/1.1"));
    jam->setrTo(QStringLiteral("All"));
    jam->setSubj(QStringLiteral("Re: Правила"));
    jam->setReplayTo(5);
    jam->setMessage(QStringLiteral("Понял, только Linux.\r"));
    ASSERT_EQ(jam->WriteMessage(), 0);
    w->AddMessageRow(6);
    EXPECT_TRUE(host.ShowMessageAt(QStringLiteral("TreeView"), 6));
    EXPECT_EQ(w->CurrentMsgNum(), 6);
    EXPECT_TRUE(w->MailViewer->toPlainText().contains(QStringLiteral("только Linux")));
    // The other list kind and unknown areas find nothing.
    EXPECT_FALSE(host.ShowMessageAt(QStringLiteral("ListView"), 3));
    EXPECT_FALSE(host.OpenArea(QStringLiteral("NO.SUCH")));
}

TEST_F(MainHost, ViewHandsTheHitToTheEditorInViewMode)
{
    start(QStringLiteral("TreeView"));
    QStringList views, texts;
    frmMain::hooks().ViewMail = [&](MessageBase *b, qint32 pos, qint32 mode) {
        views << QStringLiteral("%1 %2 %3 %4").arg(b->BaseType(), b->DBName().section(QLatin1Char('/'), -1)).arg(pos).arg(mode);
        // The editor reads the message while the hand-off runs; the base goes after it.
        b->GetMessageByNum(pos);
        texts << b->Message();
    };
    w->findChild<QAction *>(QStringLiteral("ToolButton4"))->trigger();
    frmFindDialog *f = frmFindDialog::current();
    ASSERT_TRUE(f);
    f->findChild<QRadioButton *>(QStringLiteral("opAllEchos"))->click();
    f->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QStringLiteral("debian"));
    f->cmdBeginFind_Click();
    ASSERT_EQ(f->results().rowCount(), 2);
    for (int row : {0, 1}) {
        f->findChild<QTreeView *>(QStringLiteral("FindList"))->setCurrentIndex(f->results().index(row, 0));
        f->findChild<QPushButton *>(QStringLiteral("cmdView"))->click();
    }
    EXPECT_EQ(views, (QStringList{"JAM j.area.jhr 4 99", "SQU s.area.sqd 4 99"}));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Debian")));
    EXPECT_TRUE(f->isVisible());
}

// What the viewer shows each time it is painted, one line per change: the
// open area and the message of the caption's position, or "mixed" with what
// is there when the sender or the text belong to another message.
class ViewerWatch : public QObject {
public:
    explicit ViewerWatch(frmMain *w) : m_w(w)
    {
        for (QWidget *part : {static_cast<QWidget *>(w->MailHead), static_cast<QWidget *>(w->flFrom),
                              w->MailViewer->viewport()})
            part->installEventFilter(this);
    }
    QStringList take() { return std::exchange(m_shown, {}); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            const QString seen = now();
            if (m_shown.isEmpty() || m_shown.last() != seen)
                m_shown << seen;
        }
        return false;
    }

private:
    QString now() const
    {
        const QString title = m_w->MailHead->title();
        const QString text = m_w->MailViewer->toPlainText().section(QLatin1Char('\n'), 0, 0);
        const int at = title.indexOf(QStringLiteral(" [ "));
        const int pos = at < 0 ? 0 : title.mid(at + 3).section(QLatin1Char(' '), 0, 0).toInt();
        const int r = m_w->EchoList->selectedRow();
        const QString area = r < 0 ? QString() : m_w->EchoList->areaModel()->row(r).Text;
        if (pos < 1 || pos > kMessages.size())
            return area + QStringLiteral(" none");
        const Msg &m = kMessages[pos - 1];
        if (title.left(at) != m.subj || m_w->flFrom->text() != QStringLiteral("От кого: ") + m.from
            || text != m.text.section(QLatin1Char('\r'), 0, 0))
            return QStringLiteral("mixed: ") + title + QStringLiteral(" / ") + m_w->flFrom->text() + QStringLiteral(" / ") + text;
        return area + QLatin1Char(' ') + QString::number(pos);
    }
    frmMain *m_w;
    QStringList m_shown;
};

// "Перейти" moves the focus once, onto the list at the hit's row, which is
// heard by its name and state, and no other message is heard on the way (the lists' rows changed behind the search
// window are no focus moves). A hit in the area open already is shown there without
// opening the area again; a hit in another area opens it as a click on its
// row does, which shows the area's own message first. The viewer never shows
// one message's header with another's text.
TEST_F(MainHost, GoToMovesTheFocusOnceOntoTheHit)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    for (const char *kind : {"TreeView", "ListView"}) {
        SCOPED_TRACE(kind);
        start(QLatin1String(kind));
        const bool tree = QLatin1String(kind) == QLatin1String("TreeView");
        QTreeView *list = tree ? w->MailList : w->MailList2;
        const QString sep = tree ? QStringLiteral(": ") : QStringLiteral(":");
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // The user reads message 2 of J.AREA.
        MainFindHost host(w.get());
        ASSERT_TRUE(host.OpenArea(QStringLiteral("J.AREA")));
        ASSERT_TRUE(host.ShowMessageAt(QLatin1String(kind), 2));
        list->setFocus();
        w->action(QStringLiteral("mnuFindLetter"))->trigger();
        frmFindDialog *f = frmFindDialog::current();
        ASSERT_TRUE(f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        f->findChild<QRadioButton *>(QStringLiteral("opAllEchos"))->click();
        f->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QStringLiteral("debian"));
        f->cmdBeginFind_Click();
        ASSERT_EQ(f->results().rowCount(), 2);
        ViewerWatch viewer(w.get());
        // The main window comes back with the focus on the list, on the hit's
        // row; the other area's opening empties the viewer on its way.
        const struct { const char *what; int hit; QString area; QStringList shown; } cases[] = {
            {"in the open area", 0, "J.AREA", {"J.AREA 4"}},
            {"in another area", 1, "S.AREA", {"S.AREA none", "S.AREA 4"}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            if (c.hit > 0) {
                w->action(QStringLiteral("mnuFindLetter"))->trigger();
                ASSERT_EQ(frmFindDialog::current(), f);
            }
            f->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(f));
            auto *hits = f->findChild<QTreeView *>(QStringLiteral("FindList"));
            hits->setCurrentIndex(f->results().index(c.hit, 0));
            hits->setFocus();
            QCoreApplication::processEvents();
            viewer.take();
            testsupport::ReaderLog reader;
            ASSERT_TRUE(f->findChild<QPushButton *>(QStringLiteral("cmdGo"))->isEnabled());
            ASSERT_EQ(QApplication::focusWidget(), hits);
            QTest::keyClick(hits, Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
            QTest::qWait(50);
            EXPECT_FALSE(f->isVisible());
            EXPECT_EQ(w->EchoList->areaModel()->row(w->EchoList->selectedRow()).Text, c.area);
            EXPECT_EQ(w->CurrentMsgNum(), 4);
            EXPECT_EQ(QApplication::focusWidget(), list);
            // The hit's row is heard once, with its state, as the list's
            // focused row, and nothing else is said.
            const QString hitRow = "4" + sep + "Re: Linux questions, новое";
            EXPECT_EQ(reader.take().join(u'|'), "focus " + hitRow);
            QAccessibleInterface *row = QAccessible::queryAccessibleInterface(list)->focusChild();
            EXPECT_EQ(row ? row->text(QAccessible::Name) : QString(), hitRow);
            EXPECT_EQ(viewer.take().join(u'|'), c.shown.join(u'|'));
        }
        TearDown();
    }
}

// The user reads an area while a tosser writes into it: a hit in a message
// written after the area was opened, and one more message written between the
// search and "Перейти". The go-to shows the hit in either list, whatever the
// base; "Просмотреть" shows it too; no box says it is gone.
TEST_F(MainHost, GoToShowsAHitWrittenAfterTheAreaWasOpened)
{
    const Msg fresh{"Тоссер", "All", "Свежее письмо", "Свежая новость про ядро.\r"};
    const Msg later{"Тоссер", "All", "Ещё одно", "Пришло после поиска.\r"};
    const struct { const char *kind; int area; } cases[] = {
        {"TreeView", 0}, {"ListView", 0}, {"TreeView", 1}, {"ListView", 1},
    };
    for (const auto &c : cases) {
        const QString kind = QLatin1String(c.kind);
        start(kind, QStringLiteral("T.AREA"));
        const Area area = areas[c.area];
        SCOPED_TRACE(c.kind + (" " + area.name).toStdString());
        QStringList views;
        frmMain::hooks().ViewMail = [&](MessageBase *b, qint32 pos, qint32) {
            b->GetMessageByNum(pos);
            views << QString::number(pos) + QLatin1Char(' ') + b->Message();
        };
        // The user reads message 5.
        MainFindHost host(w.get());
        ASSERT_TRUE(host.OpenArea(area.name));
        ASSERT_TRUE(host.ShowMessageAt(kind, 5));
        appendMessage(area, fresh);
        frmFindDialog *f = search(QStringLiteral("ядро"));
        ASSERT_TRUE(f);
        ASSERT_EQ(hitsOf(f), QStringList{area.name + QStringLiteral(" 6")});
        appendMessage(area, later);
        onHit(f, 0, "cmdGo");
        EXPECT_EQ(openAreaName(), area.name);
        EXPECT_EQ(w->CurrentMsgNum(), 6);
        EXPECT_TRUE(w->MailViewer->toPlainText().contains(QStringLiteral("Свежая новость"))) << qPrintable(w->MailViewer->toPlainText());
        EXPECT_EQ(w->MailViewer->textCursor().selectedText(), QStringLiteral("ядро"));
        // The lists hold the messages the base holds now, the later one too.
        EXPECT_GT(w->MsgRowMap(6), 0);
        EXPECT_GT(w->MsgRowMap(7), 0);
        EXPECT_FALSE(f->isVisible());
        onHit(f, 0, "cmdView");
        EXPECT_EQ(views, QStringList{QStringLiteral("6 Свежая новость про ядро.\r")});
        EXPECT_TRUE(boxes.boxes().isEmpty()) << qPrintable(boxes.boxes().value(0).prompt);
        TearDown();
    }
}

// A hit whose message left the base after the search: the area is read again,
// and only then is the user told the message is gone.
TEST_F(MainHost, GoToSaysAHitIsGoneOnlyWhenTheBaseLacksIt)
{
    start(QStringLiteral("ListView"), QStringLiteral("D.AREA"));
    MainFindHost host(w.get());
    ASSERT_TRUE(host.OpenArea(QStringLiteral("D.AREA")));
    appendMessage(areas[0], {"Тоссер", "All", "Свежее письмо", "Свежая новость про ядро.\r"});
    frmFindDialog *f = search(QStringLiteral("ядро"));
    ASSERT_TRUE(f);
    ASSERT_EQ(hitsOf(f), QStringList{QStringLiteral("D.AREA 6")});
    {
        auto jam = MessageBase::create(BaseTypeCode::Jam);
        jam->setDBName(areas[0].file);
        jam->OpenDB();
        jam->DeleteMessageByNum(6);
    }
    const qint32 shown = w->CurrentMsgNum();
    onHit(f, 0, "cmdGo");
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains(QStringLiteral("удалено или перемещено"))) << qPrintable(boxes.boxes()[0].prompt);
    EXPECT_EQ(w->CurrentMsgNum(), shown);
}

// The netmail folders of the area list: "В эхе" offers them and starts on the
// area open in the main window, "Текущая эха" searches the open netmail
// folder, "Во всех эхах" every area and then the folder (the list's order),
// and "Перейти" and "Просмотреть" show a netmail hit.
TEST_F(MainHost, NetmailFoldersAreSearched)
{
    for (const char *c : {"TreeView", "ListView"}) {
        SCOPED_TRACE(c);
        const QString kind = QLatin1String(c);
        start(kind, QStringLiteral("J.AREA"), true);
        QStringList views;
        frmMain::hooks().ViewMail = [&](MessageBase *b, qint32 pos, qint32) {
            b->GetMessageByNum(pos);
            views << QStringLiteral("%1 %2 %3").arg(b->BaseType()).arg(pos).arg(
                         b->Message().contains(QStringLiteral("Try Debian")) ? QStringLiteral("Try Debian") : b->Message());
        };
        MainFindHost host(w.get());
        ASSERT_TRUE(host.OpenArea(QStringLiteral("Netmail")));
        // The highlight moved on to another row without opening it.
        w->EchoList->selectRow(0);
        ASSERT_EQ(w->EchoList->areaModel()->row(0).Text, QStringLiteral("J.AREA"));

        frmFindDialog *f = search(QStringLiteral("debian"), "opCurrentEcho");
        ASSERT_TRUE(f);
        auto *echos = f->findChild<QComboBox *>(QStringLiteral("cboEchos"));
        EXPECT_EQ(echos->count(), 3);
        EXPECT_EQ(echos->currentText(), QStringLiteral("Netmail"));
        EXPECT_EQ(hitsOf(f), QStringList{QStringLiteral("Netmail 4")});
        EXPECT_EQ(f->results().hit(0).baseType, QStringLiteral("MSG"));
        f->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // From another open area, every area is searched.
        ASSERT_TRUE(host.OpenArea(QStringLiteral("J.AREA")));
        f = search(QStringLiteral("debian"));
        ASSERT_TRUE(f);
        ASSERT_EQ(hitsOf(f), (QStringList{"J.AREA 4", "S.AREA 4", "Netmail 4"}));
        onHit(f, 2, "cmdGo");
        EXPECT_EQ(openAreaName(), QStringLiteral("Netmail"));
        EXPECT_EQ(w->OpenAreaType(), BaseTypeCode::Msg);
        EXPECT_EQ(w->CurrentMsgNum(), 4);
        EXPECT_TRUE(w->MailViewer->toPlainText().contains(QStringLiteral("Try Debian")));
        EXPECT_EQ(w->MailViewer->textCursor().selectedText(), QStringLiteral("Debian"));
        onHit(f, 2, "cmdView");
        EXPECT_EQ(views, QStringList{QStringLiteral("MSG 4 Try Debian")});
        EXPECT_TRUE(boxes.boxes().isEmpty()) << qPrintable(boxes.boxes().value(0).prompt);
        TearDown();
    }
}

TEST_F(MainHost, DecodeWindowFromTheToolbar)
{
    start(QStringLiteral("ListView"));
    MainFindHost host(w.get());
    ASSERT_TRUE(host.OpenArea(QStringLiteral("J.AREA")));
    QString seen;
    // Opening the area may let events run before the window is up: look until it is.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<frmDecodeUUE *>(QApplication::activeModalWidget())) {
            seen = d->base() ? d->base()->DBName() : QStringLiteral("no base");
            poll.stop();
            d->reject();
        }
    });
    poll.start(0);
    w->findChild<QAction *>(QStringLiteral("ToolButton21"))->trigger();
    EXPECT_TRUE(seen.endsWith(QLatin1String("j.area.jhr"))) << qPrintable(seen);
}

#include "test_mainhost.moc"
