// The message commands act on the area whose messages the lists show, the
// open one, also after the user moved the area list's highlight on by keys
// without opening another. And a delete leaves the list, the viewer, the
// area's count and the menu entry "Удалить" current, down to an empty area.
#include "DemoProgram.h"
#include "EditorRules.h"
#include "ListRoles.h"
#include "MessageListModels.h"
#include "TypeAhead.h"
#include "YieldSeam.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include <map>

namespace {

class OpenAreaCommands : public DemoProgramRun {
protected:
    // A key as the keyboard sends it (press and release) to the widget with the focus.
    static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
    {
        QWidget *to = QApplication::activePopupWidget();
        if (!to)
            to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        if (text.isEmpty())
            QTest::keyClick(to, Qt::Key(key), mods);
        else
            QTest::sendKeyEvent(QTest::Click, to, Qt::Key(key), text, mods);
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    void activate()
    {
        w->activateWindow();
        QApplication::setActiveWindow(w.get());
        settle();
    }
    QTreeView *list() const { return w->ListViewMode() == QLatin1String("TreeView") ? w->MailList : w->MailList2; }
    static qint32 positionOf(const QModelIndex &i)
    {
        qint32 pos = 0;
        return i.isValid() && ParseRowTag(i.data(ListRoles::Tag).toString(), &pos, nullptr) ? pos : 0;
    }
    qint32 highlighted() const
    {
        const QModelIndexList sel = list()->selectionModel()->selectedRows();
        return sel.isEmpty() ? 0 : positionOf(sel.first());
    }
    // The position the viewer's caption names ("… [ 7 из 49 ]"), 0 for none.
    qint32 shown() const
    {
        static const QRegularExpression re(QStringLiteral("\\[ (\\d+) из "));
        const QRegularExpressionMatch m = re.match(w->MailHead->title());
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    QString highlightedArea() const
    {
        const int r = w->EchoList->selectedRow();
        return r < 0 ? QString() : w->EchoList->areaModel()->row(r).Text;
    }
    QString countOf(const QString &area) const { return w->EchoList->areaModel()->row(rowOf(area)).SubItems[1]; }
    QString msgidOf(const QString &path, qint32 pos) const
    {
        auto b = reread(path);
        b->GetMessageByNum(pos);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("MSGID: ([^\\r\\n\\x01]*)")).match(b->GetMessageKlugeByNum(pos));
        return m.hasMatch() ? m.captured(1) : QString();
    }
    QString kludgeOf(const QString &path, qint32 pos, const QString &name) const
    {
        auto b = reread(path);
        b->GetMessageByNum(pos);
        const QRegularExpressionMatch m = QRegularExpression(QRegularExpression::escape(name) + QStringLiteral("([^\\r\\n\\x01]*)"))
                                              .match(b->GetMessageKlugeByNum(pos));
        return m.hasMatch() ? m.captured(1) : QString();
    }

    // Opens the area by keys: the area list focused, its row reached by the
    // arrows, Enter. The focus goes to the message list.
    void openByKeys(const QString &area)
    {
        activate();
        w->EchoList->setFocus();
        const int target = rowOf(area);
        ASSERT_GE(target, 0);
        for (int guard = 0; guard < 50 && w->EchoList->selectedRow() != target; ++guard)
            press(w->EchoList->selectedRow() > target ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(w->EchoList->selectedRow(), target);
        press(Qt::Key_Return);
        ASSERT_EQ(w->OpenAreaKey(), w->EchoList->areaModel()->row(target).Key);
        ASSERT_EQ(QApplication::focusWidget(), list());
    }
    // Shift+Tab from the message list to the area list ("Эхи"), Up: the
    // highlight leaves the open area, which stays open; Tab back to the list.
    void highlightAnotherArea()
    {
        const QString open = highlightedArea();
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), w->EchoList);
        press(Qt::Key_Up);
        ASSERT_NE(highlightedArea(), open);
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), list());
    }
};

} // namespace

// F4 on a message of the open area with another area highlighted: the editor
// opens on that message and the reply is written into the open area's base;
// "Сохранить" and the print header name the open area; Delete deletes there.
TEST_F(OpenAreaCommands, CommandsActOnTheOpenAreaWhateverIsHighlighted)
{
    runProgram([this] {
        for (const char *mode : {"ListView", "TreeView"}) {
            SCOPED_TRACE(mode);
            Settings::Save(Settings::MailListView, QLatin1String(mode));
            ASSERT_NO_FATAL_FAILURE(openByKeys(QStringLiteral("SU.GENERAL")));
            const QString path = areaFile(QStringLiteral("SU.GENERAL"));
            press(Qt::Key_Home);
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            const qint32 original = shown();
            ASSERT_GT(original, 1);
            ASSERT_EQ(highlighted(), original);
            ASSERT_NO_FATAL_FAILURE(highlightAnotherArea());
            const QString other = highlightedArea();
            const QString otherPath = areaFile(other);
            const QByteArray otherBytes = testsupport::readFile(otherPath);
            const qint32 generalCount = reread(path)->MessageCount();

            // F4: the reply to the message on screen, saved by F2 into SU.GENERAL.
            press(Qt::Key_F4);
            ASSERT_TRUE(editor.isVisible()) << "F4 opened nothing";
            EXPECT_EQ(editor.EditorMode(), 1);
            EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("Редактор::[SU.GENERAL]::")))
                << editor.windowTitle().toStdString();
            editor.activateWindow();
            QApplication::setActiveWindow(&editor);
            settle();
            boxes.msgBoxAnswers = {ui::vbNo};
            press(Qt::Key_F2);
            ASSERT_FALSE(editor.isVisible()) << qPrintable(takeBoxTexts().join(QLatin1Char('\n')));
            ASSERT_EQ(reread(path)->MessageCount(), generalCount + 1);
            EXPECT_EQ(kludgeOf(path, generalCount + 1, QStringLiteral("REPLY: ")), msgidOf(path, original));
            EXPECT_EQ(testsupport::readFile(otherPath), otherBytes);
            EXPECT_EQ(highlightedArea(), other);
            boxes.clear();
            activate();
            list()->setFocus();
            settle();

            // The print header (toolbar) names the open area.
            const QString printed = printedText();
            EXPECT_TRUE(printed.section(QStringLiteral("\n"), 0, 0).contains(QStringLiteral(" SU.GENERAL -")))
                << printed.left(200).toStdString();
            activate();
            list()->setFocus();
            settle();

            // "Сохранить" from the message menu (the menu key, then its letter): one file.
            if (w->ListViewMode() == QLatin1String("ListView")) {
                const QString saved = out + QStringLiteral("/saved-") + QLatin1String(mode) + QStringLiteral(".txt");
                boxes.msgBoxAnswers = {ui::vbYes, ui::vbOK};
                boxes.textAnswers = {saved};
                press(Qt::Key_Menu);
                ASSERT_EQ(QApplication::activePopupWidget(), w->MailContext);
                press(0x0425, Qt::NoModifier, QStringLiteral("х")); // Со&хранить
                const QString text = QString::fromLocal8Bit(testsupport::readFile(saved));
                ASSERT_FALSE(text.isEmpty()) << qPrintable(takeBoxTexts().join(QLatin1Char('\n')));
                EXPECT_TRUE(text.section(QStringLiteral("\n"), 0, 0).contains(QStringLiteral(" SU.GENERAL -")))
                    << text.left(200).toStdString();
                EXPECT_FALSE(text.section(QStringLiteral("\n"), 0, 0).contains(other));
                boxes.clear();
            }

            // Delete on the highlighted row deletes in SU.GENERAL.
            const qint32 victim = highlighted();
            const QString victimId = msgidOf(path, victim);
            press(Qt::Key_Delete);
            auto back = reread(path);
            bool stillThere = false;
            for (qint32 p = 1; p <= back->MessageCount(); ++p)
                stillThere |= msgidOf(path, p) == victimId;
            EXPECT_FALSE(stillThere);
            EXPECT_EQ(testsupport::readFile(otherPath), otherBytes);
            EXPECT_EQ(takeBoxTexts(), QStringList());
            w->grab().save(out + QStringLiteral("/open_area_%1.png").arg(QLatin1String(mode)));
        }
    });
}

namespace {

// Areas with one message and with many, emptied by Delete on their last row.
class DeleteLast : public OpenAreaCommands {
protected:
    QString backupDir() const { return out + QStringLiteral("/backup"); }
    QStringList generalFiles() const
    {
        QStringList f;
        for (const char *ext : {"jhr", "jdt", "jdx", "jlr"})
            f << QStringLiteral("su.general.") + QLatin1String(ext);
        return f;
    }
    void keepOriginals()
    {
        ASSERT_TRUE(QDir().mkpath(backupDir()));
        for (const QString &f : QDir(netFolder).entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name))
            ASSERT_TRUE(QFile::copy(netFolder + QLatin1Char('/') + f, backupDir() + QLatin1Char('/') + f));
        for (const QString &f : generalFiles())
            if (QFile::exists(out + QStringLiteral("/echo/") + f))
                ASSERT_TRUE(QFile::copy(out + QStringLiteral("/echo/") + f, backupDir() + QLatin1Char('/') + f));
    }
    // The area as it came, less every message but one: Netmail keeps its first
    // file; SU.GENERAL (JAM) has the others deleted, as the tosser sees it.
    void oneMessage(const QString &area)
    {
        if (area == QLatin1String("Netmail")) {
            for (const QString &f : QDir(netFolder).entryList({QStringLiteral("*.msg")}, QDir::Files))
                ASSERT_TRUE(QFile::remove(netFolder + QLatin1Char('/') + f));
            const QString first = QDir(backupDir()).entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name).value(0);
            ASSERT_FALSE(first.isEmpty());
            ASSERT_TRUE(QFile::copy(backupDir() + QLatin1Char('/') + first, netFolder + QLatin1Char('/') + first));
            ASSERT_EQ(netmail()->MessageCount(), 1);
            return;
        }
        ASSERT_EQ(area, QStringLiteral("SU.GENERAL"));
        for (const QString &f : generalFiles()) {
            const QString to = out + QStringLiteral("/echo/") + f;
            QFile::remove(to);
            if (QFile::exists(backupDir() + QLatin1Char('/') + f))
                ASSERT_TRUE(QFile::copy(backupDir() + QLatin1Char('/') + f, to));
        }
        const QString jhr = areaFile(area);
        auto b = reread(jhr);
        const qint32 n = b->MessageCount();
        ASSERT_GE(n, 2);
        for (qint32 p = 1; p < n; ++p)
            b->DeleteMessageByNum(p);
        ASSERT_EQ(reread(jhr)->MessageCount(), 1);
    }
    QAction *deleteEntry() const { return w->action(QStringLiteral("mnuDeleteMessage")); }
    // The entry as the user sees it: the menu "Сообщение" opened by Alt+С.
    bool deleteEntryShownEnabled()
    {
        QWidget *back = QApplication::focusWidget();
        press(0x0421, Qt::AltModifier, QStringLiteral("с"));
        auto *menu = w->findChild<QMenu *>(QStringLiteral("mnuMessages"));
        if (QApplication::activePopupWidget() != menu) {
            ADD_FAILURE() << "Alt+С did not open the menu";
            return false;
        }
        const bool enabled = deleteEntry()->isEnabled();
        menu->grab().save(out + QStringLiteral("/menu_message_%1.png").arg(enabled ? QStringLiteral("on") : QStringLiteral("off")));
        press(Qt::Key_Escape);
        if (QApplication::activePopupWidget())
            press(Qt::Key_Escape);
        if (back)
            back->setFocus();
        settle();
        return enabled;
    }
};

} // namespace

// Delete on the last row: in an area of one message the list, the viewer and
// the count show the area empty; in a bigger one the viewer goes to the
// message before, the deleted row marked. "Удалить" is enabled while the key
// deletes, and does what the key does.
TEST_F(DeleteLast, DeleteOnTheLastRow)
{
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(keepOriginals());
        const struct {
            const char *area;
            bool byMenu;
        } cases[] = {{"Netmail", false}, {"SU.GENERAL", false}, {"RU.LINUX", false},
                     {"Netmail", true},  {"SU.GENERAL", true},  {"RU.LINUX", true}};
        for (const char *mode : {"ListView", "TreeView"})
            for (const auto &c : cases) {
                const QString area = QLatin1String(c.area);
                SCOPED_TRACE(area.toStdString() + ", " + mode + (c.byMenu ? ", menu" : ", key"));
                Settings::Save(Settings::MailListView, QLatin1String(mode));
                if (area != QLatin1String("RU.LINUX"))
                    ASSERT_NO_FATAL_FAILURE(oneMessage(area));
                ASSERT_NO_FATAL_FAILURE(openByKeys(area));
                const qint32 type = w->OpenAreaType();
                const QString path = w->baseObjectIfAny(type)->DBName();
                const qint32 before = type == BaseTypeCode::Msg ? netmail()->MessageCount() : reread(path)->MessageCount();
                press(Qt::Key_End);
                ASSERT_GT(highlighted(), 0);
                ASSERT_EQ(shown(), highlighted());
                EXPECT_TRUE(deleteEntryShownEnabled());
                const qint32 last = highlighted();
                if (c.byMenu) {
                    boxes.msgBoxAnswers = {ui::vbYes};
                    press(0x0421, Qt::AltModifier, QStringLiteral("с")); // Сообщение
                    press(0x0423, Qt::NoModifier, QStringLiteral("у"));  // Удалить
                } else {
                    boxes.msgBoxAnswers = {ui::vbYes}; // "Удалить письмо?" of a *.MSG area
                    press(Qt::Key_Delete);
                }
                boxes.clear();
                const qint32 now = type == BaseTypeCode::Msg ? netmail()->MessageCount() : reread(path)->MessageCount();
                ASSERT_EQ(now, before - 1);
                EXPECT_EQ(countOf(area), QString::number(now));
                if (now == 0) {
                    EXPECT_EQ(list()->model()->rowCount(), 0);
                    EXPECT_EQ(w->MailHead->title(), QStringLiteral("Письма отсутствуют"));
                    EXPECT_EQ(w->MailViewer->toPlainText(), QString());
                    EXPECT_FALSE(deleteEntryShownEnabled());
                    w->grab().save(out + QStringLiteral("/delete_last_%1_%2.png").arg(area, QLatin1String(mode)));
                    // The key now does nothing, as the entry says.
                    press(Qt::Key_Delete);
                    EXPECT_EQ(countOf(area), QStringLiteral("0"));
                } else {
                    // Another message is highlighted and shown, the deleted row marked.
                    EXPECT_GT(highlighted(), 0);
                    EXPECT_NE(highlighted(), last);
                    ASSERT_GT(w->MsgRowMap(last), 0);
                    if (w->ListViewMode() == QLatin1String("ListView"))
                        EXPECT_EQ(w->flatModel()->iconAt(w->MsgRowMap(last) - 1), 4);
                    EXPECT_EQ(shown(), highlighted());
                    EXPECT_EQ(w->CurrentMsgNum(), highlighted());
                    EXPECT_TRUE(deleteEntryShownEnabled());
                }
                EXPECT_EQ(takeBoxTexts(), QStringList());
            }
    });
}

namespace {

// The area list's highlight moved by keys (Shift+Tab to "Эхи", Up or End,
// Tab back) and a command typed at once, as a fast typist does: the keys
// arrive one after another, at every yield of the keys before them, or
// while the area itself is still opening.
class MovedHighlight : public OpenAreaCommands {
protected:
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
    };
    // Keys typed back to back, each press and release at the focus of the moment.
    static void typeKeys(const QList<Key> &keys)
    {
        for (const Key &k : keys) {
            QWidget *to = QApplication::focusWidget();
            ASSERT_NE(to, nullptr);
            QTest::keyClick(to, Qt::Key(k.key), k.mods);
        }
    }
    // Runs the message loop until no key waits and no command holds them (at most five seconds).
    static void drain()
    {
        const QDeadlineTimer limit(5000);
        while (!limit.hasExpired() && (TypeAhead::holding() || TypeAhead::waiting() > 0))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle();
    }
    // Every file of the point's bases but those of the area `open`, with its bytes.
    std::map<QString, QByteArray> otherBases(const QString &open) const
    {
        std::map<QString, QByteArray> files;
        const QString openFile = open == QLatin1String("Netmail") ? netFolder : areaFile(open);
        const QString openStem = open == QLatin1String("Netmail") ? netFolder + QLatin1Char('/')
                                                                  : openFile.left(openFile.lastIndexOf(QLatin1Char('.')) + 1);
        for (const char *folder : {"echo", "netmail", "fips"}) {
            QDirIterator it(out + QLatin1Char('/') + QLatin1String(folder), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = it.next();
                if (!f.startsWith(openStem))
                    files[f] = testsupport::readFile(f);
            }
        }
        return files;
    }
    // The netmail folder's messages as the demo made them: kept at the first call, put back at the next.
    void restoreNetmail()
    {
        const QString kept = out + QStringLiteral("/netmail-as-made");
        if (!QDir(kept).exists()) {
            ASSERT_TRUE(QDir().mkpath(kept));
            for (const QString &f : QDir(netFolder).entryList({QStringLiteral("*.msg")}, QDir::Files))
                ASSERT_TRUE(QFile::copy(netFolder + QLatin1Char('/') + f, kept + QLatin1Char('/') + f));
            return;
        }
        for (const QString &f : QDir(netFolder).entryList({QStringLiteral("*.msg")}, QDir::Files))
            ASSERT_TRUE(QFile::remove(netFolder + QLatin1Char('/') + f));
        for (const QString &f : QDir(kept).entryList({QStringLiteral("*.msg")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(kept + QLatin1Char('/') + f, netFolder + QLatin1Char('/') + f));
    }
    QString keyOf(const QString &area) const { return w->EchoList->areaModel()->row(rowOf(area)).Key; }
    // The key that moves the highlight from one area's row to another's:
    // Up or Down to the next row, End to the last.
    Key move(const QString &from, const QString &to) const
    {
        const int a = rowOf(from), b = rowOf(to);
        if (b == w->EchoList->areaModel()->size() - 1 && b > a + 1)
            return {Qt::Key_End, Qt::NoModifier};
        EXPECT_EQ(std::abs(b - a), 1) << "no one key from " << from.toStdString() << " to " << to.toStdString();
        return {b > a ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier};
    }
};

} // namespace

// F4, F2, Insert and Delete typed at once after the highlight was moved to
// another area (from an echo area to Netmail, from Netmail to an echo area;
// moving the highlight opens nothing) act on the open area, whatever
// the moment the keys arrive at: the editor's caption, its base and flags
// (Typ lit for an echo area, not for netmail) and the message it answers are
// the open area's, the one the viewer shows; Delete deletes the highlighted
// message there. No other area is opened, and no byte of another base changes.
TEST_F(MovedHighlight, CommandActsInTheOpenAreaAtEveryMoment)
{
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    runProgram([this] {
        const struct {
            const char *open, *highlight;
        } areas[] = {{"RU.LINUX", "Netmail"}, {"Netmail", "N5020.LOCAL"}};
        const struct {
            const char *what;
            int key;
            qint32 mode; // the editor's; -1 for Delete
        } commands[] = {{"F4", Qt::Key_F4, 1}, {"F2", Qt::Key_F2, 0}, {"Insert", Qt::Key_Insert, 0}, {"Delete", Qt::Key_Delete, -1}};
        for (const auto &a : areas) {
            const QString open = QLatin1String(a.open), other = QLatin1String(a.highlight);
            const bool echo = open != QLatin1String("Netmail");
            for (const auto &c : commands) {
                const QList<Key> keys{
                    {Qt::Key_Backtab, Qt::ShiftModifier}, move(open, other), {Qt::Key_Tab, Qt::NoModifier}, {c.key, Qt::NoModifier}};
                // The moments: 0 the keys typed one by one; {i, j} the keys
                // after key i typed at its j-th yield; {-1, j} all of them at
                // the j-th yield of the area's opening. The yields are counted
                // in the first run.
                QList<std::pair<int, int>> moments{{0, 0}};
                for (int m = 0; m < moments.size(); ++m) {
                    const auto [at, yield] = moments[m];
                    const bool counting = m == 0;
                    SCOPED_TRACE(std::string(a.open) + " open, " + a.highlight + " highlighted, " + c.what
                                 + (counting ? ", keys one by one"
                                    : at < 0 ? ", keys at yield " + std::to_string(yield) + " of the opening"
                                             : ", keys after key " + std::to_string(at) + " at its yield " + std::to_string(yield)));
                    // The area opened by keys: its row reached, Enter.
                    activate();
                    w->EchoList->setFocus();
                    for (int guard = 0; guard < 10 && w->EchoList->selectedRow() != rowOf(open); ++guard)
                        press(w->EchoList->selectedRow() > rowOf(open) ? Qt::Key_Up : Qt::Key_Down);
                    ASSERT_EQ(w->EchoList->selectedRow(), rowOf(open));
                    // The netmail folder as it came, so that every Delete has a message.
                    if (!echo)
                        ASSERT_NO_FATAL_FAILURE(restoreNetmail());
                    const qint32 type = w->EchoList->areaModel()->row(rowOf(open)).SubItems[4].toInt();
                    const QString path = echo ? areaFile(open) : netFolder;
                    // The base as stored, read anew.
                    const auto live = [&] { return echo ? reread(path) : netmail(); };
                    const qint32 count = live()->MessageCount();
                    const std::map<QString, QByteArray> before = otherBases(open);
                    boxes.clear();
                    boxes.msgBoxAnswers = {ui::vbYes}; // "Удалить письмо?" of a *.MSG area
                    int typedAt = -2; // the key after which the rest were typed
                    {
                        int n = 0;
                        YieldSeam seam([&](int) {
                            ++n;
                            if (at < 0 && typedAt == -2 && n == yield) {
                                typedAt = -1;
                                typeKeys(keys);
                            }
                        });
                        QTest::keyClick(w->EchoList, Qt::Key_Return);
                        if (counting && w->OpenAreaKey() == keyOf(open))
                            for (int j : {1, (n + 1) / 2, n})
                                if (j > 0 && moments.back() != std::pair{-1, j})
                                    moments << std::pair{-1, j};
                    }
                    drain();
                    ASSERT_EQ(w->OpenAreaKey().toStdString(), keyOf(open).toStdString());
                    if (typedAt == -2) {
                        ASSERT_EQ(QApplication::focusWidget(), list());
                        press(Qt::Key_Home);
                        press(Qt::Key_Down);
                    }
                    ASSERT_EQ(w->OpenAreaType(), type);
                    MessageBase *base = w->baseObjectIfAny(type);
                    ASSERT_NE(base, nullptr);
                    qint32 onScreen = shown();
                    const QString onScreenKey = base->MessageKeyByNum(onScreen);
                    // The keys, at the moment of this run.
                    for (int i = 0; typedAt == -2 && i < keys.size(); ++i) {
                        int n = 0;
                        YieldSeam seam([&](int) {
                            ++n;
                            if (!counting && i == at && n == yield && typedAt == -2) {
                                typedAt = i;
                                typeKeys(keys.mid(i + 1));
                            }
                        });
                        typeKeys({keys[i]});
                        if (counting && i + 1 < keys.size())
                            for (int j = 1; j <= n; ++j)
                                moments << std::pair{i, j};
                        if (typedAt == -2)
                            settle();
                    }
                    drain();
                    // Keys typed during the opening: the message on screen is the one it showed.
                    if (typedAt == -1)
                        onScreen = shown();

                    // One outcome: the open area stays open, the highlight where the keys left it.
                    EXPECT_EQ(w->OpenAreaKey().toStdString(), keyOf(open).toStdString());
                    EXPECT_EQ(highlightedArea().toStdString(), other.toStdString());
                    if (c.mode >= 0 && !editor.isVisible()) {
                        ADD_FAILURE() << c.what << " opened nothing";
                    } else if (c.mode >= 0) {
                        EXPECT_EQ(editor.EditorMode(), c.mode);
                        EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("Редактор::[") + open + QStringLiteral("]::")))
                            << editor.windowTitle().toStdString();
                        ASSERT_NE(editor.EditorBase(), nullptr);
                        EXPECT_EQ(BaseTypeCode::of(editor.EditorBase()->BaseType()), type);
                        EXPECT_EQ(editor.EditorBase()->DBName().toStdString(), base->DBName().toStdString());
                        EXPECT_EQ(editor.LitFlags().contains(EditorRules::Flag::Typ), echo)
                            << "lit: " << ::testing::PrintToString(editor.LitFlags());
                        if (c.mode == 1) {
                            // The reply answers the message on screen.
                            ASSERT_GT(onScreen, 0);
                            EXPECT_EQ(editor.EditorBase()->MessageKeyByNum(editor.EditorMsgNum()).toStdString(),
                                      base->MessageKeyByNum(onScreen).toStdString());
                            EXPECT_EQ(shown(), onScreen);
                        }
                        editor.settxtChangeFlag(false);
                        editor.close();
                        settle();
                    } else {
                        // Delete: the highlighted message of the open area, one message.
                        EXPECT_FALSE(editor.isVisible());
                        const std::unique_ptr<MessageBase> back = live();
                        EXPECT_EQ(back->MessageCount(), count - 1);
                        for (qint32 p = 1; typedAt != -1 && p <= back->MessageCount(); ++p)
                            EXPECT_NE(back->MessageKeyByNum(p).toStdString(), onScreenKey.toStdString());
                    }
                    EXPECT_EQ(takeBoxTexts().join(QLatin1Char('|')).toStdString(),
                              c.mode < 0 && !echo ? std::string("Удалить письмо?") : std::string());
                    EXPECT_TRUE(otherBases(open) == before) << "a base of another area changed";
                    boxes.clear();
                }
            }
        }
    });
}

namespace {

// A message saved into the open JAM area while the user deletes at the main
// window: after the save the main window reads the area again, and yields.
class DeleteDuringSave : public OpenAreaCommands {
protected:
    // The positions the rows of the list in use name, in the order shown.
    QList<qint32> listedPositions() const
    {
        QList<qint32> out;
        const QAbstractItemModel *m = list()->model();
        const std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int r = 0; r < m->rowCount(parent); ++r) {
                const QModelIndex i = m->index(r, 0, parent);
                out << positionOf(i);
                walk(i);
            }
        };
        walk(QModelIndex());
        return out;
    }
    static QStringList keysOf(MessageBase &b)
    {
        QStringList keys;
        for (qint32 p = 1; p <= b.MessageCount(); ++p)
            keys << b.MessageKeyByNum(p);
        return keys;
    }
};

} // namespace

// Delete typed on the list, or in the menu "Сообщение", at each yield of an
// editor's save into the open area: the message on screen is deleted, no
// other, without an error box, and the saved one is listed. The list and the
// main window's base agree after it: every row names a message the base
// holds, the highlight is on the message after the deleted one, and Delete
// there deletes that message.
TEST_F(DeleteDuringSave, DeleteTypedWhileTheSaveReadsTheAreaAgain)
{
    runProgram([this] {
        const QString area = QStringLiteral("RU.LINUX");
        const QString path = areaFile(area);
        const struct {
            const char *what;
            bool menu;
        } ways[] = {{"Delete on the list", false}, {"Delete in the menu", true}};
        for (const char *mode : {"ListView", "TreeView"})
            for (const auto &way : ways) {
                Settings::Save(Settings::MailListView, QLatin1String(mode));
                // 0: no key typed, the save's yields counted; n: the keys typed at yield n.
                QList<int> moments{0};
                for (int m = 0; m < moments.size(); ++m) {
                    const int at = moments[m];
                    SCOPED_TRACE(std::string(mode) + ", " + way.what + ", at yield " + std::to_string(at));
                    ASSERT_NO_FATAL_FAILURE(openByKeys(area));
                    press(Qt::Key_Home);
                    press(Qt::Key_Down);
                    press(Qt::Key_Down);
                    MessageBase *mine = w->baseObjectIfAny(BaseTypeCode::Jam);
                    ASSERT_NE(mine, nullptr);
                    const qint32 victim = highlighted();
                    ASSERT_GT(victim, 1);
                    ASSERT_EQ(shown(), victim);
                    const QString victimKey = mine->MessageKeyByNum(victim);
                    const QString nextKey = mine->MessageKeyByNum(victim + 1);
                    const QStringList before = keysOf(*reread(path));

                    // F2: a new message; F2 in the editor saves it, its empty subject let through.
                    press(Qt::Key_F2);
                    ASSERT_TRUE(editor.isVisible());
                    editor.activateWindow();
                    QApplication::setActiveWindow(&editor);
                    settle();
                    boxes.clear();
                    boxes.msgBoxAnswers = {ui::vbYes};
                    bool typed = false;
                    int yields = 0;
                    {
                        YieldSeam seam([&](int n) {
                            yields = n;
                            if (n != at || typed)
                                return;
                            typed = true;
                            // The user turns to the main window and deletes there.
                            QApplication::setActiveWindow(w.get());
                            list()->setFocus();
                            if (way.menu) {
                                press(0x0421, Qt::AltModifier, QStringLiteral("с")); // Сообщение
                                ASSERT_EQ(QApplication::activePopupWidget(), w->findChild<QMenu *>(QStringLiteral("mnuMessages")));
                            }
                            press(Qt::Key_Delete);
                            // The menu stays open after its entry's key: Esc closes it.
                            if (QApplication::activePopupWidget())
                                press(Qt::Key_Escape);
                        });
                        press(Qt::Key_F2);
                    }
                    if (at == 0) {
                        ASSERT_GT(yields, 0) << "the save never yielded";
                        for (int j = 1; j <= yields; ++j)
                            moments << j;
                    } else {
                        ASSERT_TRUE(typed);
                    }
                    settle();
                    ASSERT_FALSE(editor.isVisible());
                    EXPECT_EQ(takeBoxTexts().join(QLatin1Char('|')).toStdString(),
                              "Тема письма не заполнена! Продолжить?|Сообщение сохранено.");

                    // The base: the saved message added, the victim gone when Delete was typed, nothing else.
                    const QStringList after = keysOf(*reread(path));
                    EXPECT_EQ(after.size(), before.size() + 1 - (typed ? 1 : 0));
                    for (const QString &k : before)
                        EXPECT_EQ(after.contains(k), !(typed && k == victimKey)) << "message " << k.toStdString();

                    // The window in step with its base.
                    activate();
                    list()->setFocus();
                    settle();
                    const QList<qint32> rows = listedPositions();
                    EXPECT_EQ(rows.size(), mine->MessageCount());
                    for (qint32 p : rows)
                        EXPECT_TRUE(p >= 1 && p <= mine->MessageCount() && !mine->MessageKeyByNum(p).isEmpty())
                            << "row of position " << p << " of " << mine->MessageCount();
                    const QString saved = after.isEmpty() ? QString() : after.last();
                    EXPECT_EQ(mine->PositionOfKey(saved), mine->MessageCount());
                    EXPECT_EQ(shown(), highlighted());
                    const QString onScreen = mine->MessageKeyByNum(highlighted());
                    if (typed)
                        EXPECT_EQ(onScreen.toStdString(), nextKey.toStdString());
                    // Delete on the message on screen deletes that message.
                    press(Qt::Key_Delete);
                    EXPECT_EQ(takeBoxTexts(), QStringList());
                    const QStringList last = keysOf(*reread(path));
                    EXPECT_FALSE(last.contains(onScreen));
                    EXPECT_EQ(last.size(), after.size() - 1);
                }
            }
    });
}
