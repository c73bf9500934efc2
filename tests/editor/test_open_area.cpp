// The message commands act on the area whose messages the lists show, the
// open one, also after the user moved the area list's highlight on by keys
// without opening another. And a delete leaves the list, the viewer, the
// area's count and the menu entry "Удалить" current, down to an empty area.
#include "DemoProgram.h"
#include "ListRoles.h"
#include "MessageListModels.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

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
            w->grab().save(testsupport::scratchDir() + QStringLiteral("/open_area_%1.png").arg(QLatin1String(mode)));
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
        const QString picture = QStringLiteral("/menu_message_%1.png").arg(enabled ? QStringLiteral("on") : QStringLiteral("off"));
        menu->grab().save(testsupport::scratchDir() + picture);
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
                    w->grab().save(testsupport::scratchDir()
                                   + QStringLiteral("/delete_last_%1_%2.png").arg(area, QLatin1String(mode)));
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
