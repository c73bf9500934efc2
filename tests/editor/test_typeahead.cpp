// Keys typed at once after a command that opens the editor, delivered as the
// desktop does (to the widget focused at that moment, press and release back
// to back) at the first, a middle or the last yield of the opening: the main
// window's, the editor's and the JAM driver's yields. Whatever the moment, the
// text reaches the editor whole, once, and a command key typed with it acts
// on the editor in its turn: F2 saves that editor, Esc closes it. A box that
// such a key raises takes the keys typed after that key.
#include "CodePage.h"
#include "BurstKeys.h"
#include "DemoProgram.h"
#include "DesktopBoxes.h"
#include "GeneratedJam.h"
#include "TypeAhead.h"
#include "YieldSeam.h"
#include "jamBase.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <QTreeView>
#include <QTreeWidget>

namespace {

const QString kTyped = QStringLiteral("Typed ahead 41, whole.");

std::string shown(const QString &s) { return QString(s).replace(QLatin1Char('\r'), QStringLiteral("\\r\n")).toStdString(); }

// A JAM echo base of `count` messages as a tosser writes them (MSGID, PID,
// sender, addressee "All", subject, SEEN-BY, PATH), made once per test
// program and copied into the tests' points.
QString bigJamStem(int count)
{
    static QString made;
    if (!made.isEmpty())
        return made;
    const QString stem = testsupport::scratchDir() + QStringLiteral("/typeahead-jam-%1.").arg(count);
    const QByteArray names[] = {"Ivan Petrov", "Sergey Ivanov", "Alexander Smirnov", "Oleg Kuznetsov"};
    genjam::Base base;
    base.count = count;
    base.textRepeats = 4;
    base.subfields = [&names](int i, ByteWriter &s) {
        genjam::subfield(s, 4, "2:5020/" + QByteArray::number(i % 900) + " " + QByteArray::number(0x10000000 + i, 16));
        genjam::subfield(s, 0, "2:5020/" + QByteArray::number(i % 900));
        genjam::subfield(s, 7, "hpt 1.9");
        genjam::subfield(s, 2, names[i % 4]);
        genjam::subfield(s, 3, "All");
        genjam::subfield(s, 6, CodePage::toCp866(QStringLiteral("Тема ")) + QByteArray::number(i));
        genjam::subfield(s, 2001, "5020/1 " + QByteArray::number(10 + i % 90));
        genjam::subfield(s, 2002, "5020/" + QByteArray::number(i % 900));
    };
    if (!genjam::write(stem, base))
        return QString();
    made = stem;
    return made;
}

constexpr int kBig = 20000;


class TypeAheadKeys : public DemoProgramRun {
protected:
    // RU.LINUX holds the big base instead of its own few messages.
    void makeAreaBig()
    {
        const QString stem = bigJamStem(kBig);
        ASSERT_FALSE(stem.isEmpty());
        const QString area = out + QStringLiteral("/echo/ru.linux.");
        for (const char *ext : {"jhr", "jdx", "jdt", "jlr"}) {
            QFile::remove(area + QLatin1String(ext));
            if (QByteArray(ext) != "jlr") {
                ASSERT_TRUE(QFile::copy(stem + QLatin1String(ext), area + QLatin1String(ext)));
            }
        }
    }
    // Keys typed: each press and release back to back, at the focus of the moment.
    void typeKeys(const QList<int> &keys)
    {
        for (int k : keys) {
            QWidget *to = focused();
            ASSERT_NE(to, nullptr);
            if (k < 0x80)
                QTest::keyClick(to, char(k));
            else
                QTest::keyClick(to, Qt::Key(k));
        }
    }
    static QList<int> text(const QString &latin) { return burstkeys::text(latin); }
    // A click on an area's row.
    void clickArea(const QString &name)
    {
        const QModelIndex i = w->EchoList->areaModel()->index(rowOf(name), 0);
        ASSERT_TRUE(i.isValid()) << qPrintable(name);
        w->EchoList->scrollTo(i);
        QTest::mouseClick(w->EchoList->viewport(), Qt::LeftButton, {}, w->EchoList->visualRect(i).center());
    }
    void focusList()
    {
        QApplication::setActiveWindow(w.get());
        w->MailList2->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w->MailList2);
    }
    // Runs the message loop until the editor is the active window (as the window manager makes it).
    bool editorActive()
    {
        for (int i = 0; i < 50 && !(editor.isVisible() && QApplication::activeWindow() == &editor); ++i)
            QCoreApplication::processEvents();
        return editor.isVisible() && QApplication::activeWindow() == &editor;
    }
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    // How often `what` stands in a file.
    static int occurrences(const QString &path, const QByteArray &what)
    {
        return int(testsupport::readFile(path).count(what));
    }
    QString jdtOf(const QString &area) const { return areaFile(area).chopped(4) + QStringLiteral(".jdt"); }
    // The text of every *.msg file of the netmail folder, joined.
    QByteArray netmailBytes() const
    {
        QByteArray all;
        for (const QString &f : QDir(netFolder).entryList({QStringLiteral("*.msg")}, QDir::Files))
            all += testsupport::readFile(netFolder + QLatin1Char('/') + f);
        return all;
    }

public:
    // A command that opens the editor, as the user gives it.
    struct Command {
        const char *what;
        int key;             // typed at the message list; 0: the entry below
        const char *action;  // a menu entry or toolbar button of the main window
        bool book;           // the address book's Send NetMail
        qint32 mode;         // the editor's mode
        bool chooses;        // its save asks for the areas (the multi-area mail opens on a choice)
    };
protected:
    // Gives the command; the book's and the multi-area command return when their modal editor has closed.
    void give(const Command &c, QWidget *book)
    {
        if (c.key)
            QTest::keyClick(focused(), Qt::Key(c.key));
        else if (c.book)
            book->findChild<QAction *>(QStringLiteral("SendNetMail"))->trigger();
        else
            w->action(QString::fromLatin1(c.action))->trigger();
    }
    // Once the next area-select window is open: tick `area` alone, OK.
    static void chooseAreaWhenAsked(const QString &area, int tries = 200)
    {
        QTimer::singleShot(0, [area, tries] {
            auto *dlg = qobject_cast<frmEchoSelect *>(QApplication::activeModalWidget());
            if (!dlg) {
                if (tries > 0)
                    chooseAreaWhenAsked(area, tries - 1);
                return;
            }
            for (int r = 0; r < dlg->model()->rowCount(); ++r) {
                const QModelIndex i = dlg->model()->index(r);
                dlg->model()->setData(i, i.data().toString() == area ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            }
            dlg->cmdOk->click();
        });
    }

    // Bursts of replies and of the multi-area choice (below); `full`: every pace and the choice too.
    void runBursts(bool full);

    // Every command × the first, a middle and the last yield of its opening:
    // the text typed there is saved whole, once.
    void runTable(const QList<Command> &commands, const QList<int> &moments, int minYields = 0)
    {
        const QString area = QStringLiteral("RU.LINUX");
        QWidget *book = nullptr;
        QTreeWidget *contacts = nullptr;
        ASSERT_NO_FATAL_FAILURE(openArea(area));
        ASSERT_NO_FATAL_FAILURE(clickRow(2));
        for (qsizetype index = 0; index < commands.size(); ++index) {
            const Command &c = commands[index];
            // The opening's yields, counted in a run with nothing typed.
            int yields = 0;
            for (int pass = 0; pass <= int(moments.size()); ++pass) {
                const bool counting = pass == 0;
                const int moment = counting ? 0 : moments[pass - 1] == 0 ? 1 : moments[pass - 1] < 0 ? yields
                                                                                                   : std::max(1, yields / 2);
                SCOPED_TRACE(std::string(c.what) + (counting ? " (counting)" : " at yield " + std::to_string(moment) + " of "
                                                                                   + std::to_string(yields)));
                if (c.book) {
                    if (!book) {
                        ASSERT_NO_FATAL_FAILURE(openBookOnContact(book, contacts));
                    } else {
                        ASSERT_NO_FATAL_FAILURE(focusBook(book, contacts));
                    }
                } else {
                    ASSERT_NO_FATAL_FAILURE(focusList());
                }
                const QString saved = jdtOf(area);
                const auto count = [&] { return c.book ? netmail()->MessageCount() : reread(areaFile(area))->MessageCount(); };
                const qint32 before = count();
                const QString typed = QStringLiteral("%1 %2-%3.").arg(kTyped).arg(index).arg(pass);
                bool typedThere = false;
                int seen = 0;
                bool done = false;
                // The modal editors run inside the command: saved from their own loop.
                QTimer save;
                QObject::connect(&save, &QTimer::timeout, [&] {
                    if (done || c.mode != 9 || !editor.isVisible() || QApplication::activeWindow() != &editor)
                        return;
                    // F2 typed once the editor is there: after the keys typed before it.
                    done = true;
                    if (c.chooses && c.mode != 9)
                        chooseAreaWhenAsked(area);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
                });
                save.start(0);
                if (c.mode == 9 && c.chooses)
                    chooseAreaWhenAsked(area);
                // A new message without a subject goes on; an original stays.
                boxes.onShow = [this](const ui::ShownBox &b) {
                    boxes.msgBoxAnswers = {b.prompt.contains(QStringLiteral("Удалить")) ? ui::vbNo : ui::vbYes};
                };
                {
                    // The opening's yields: those of the command, for a modal
                    // editor those before it is on screen and active.
                    YieldSeam seam([&](int n) {
                        if (c.mode == 9 && editor.isVisible() && QApplication::activeWindow() == &editor)
                            return;
                        seen = n;
                        if (!counting && !typedThere && n == moment) {
                            typedThere = true;
                            typeKeys(text(typed));
                        }
                    });
                    boxes.clear();
                    give(c, book);
                    if (counting)
                        yields = seen;
                }
                ASSERT_TRUE(counting || typedThere);
                if (!done) {
                    ASSERT_TRUE(editorActive());
                    done = true;
                    EXPECT_EQ(editor.EditorMode(), c.mode);
                    EXPECT_TRUE(editor.MessageText().contains(counting ? QString() : typed)) << shown(editor.MessageText());
                    if (c.chooses)
                        chooseAreaWhenAsked(area);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
                }
                save.stop();
                settle();
                boxes.onShow = nullptr;
                EXPECT_FALSE(editor.isVisible());
                ASSERT_EQ(count(), before + 1) << boxTexts().join(QLatin1Char('|')).toStdString();
                if (!counting) {
                    const QByteArray bytes = typed.toLatin1();
                    EXPECT_EQ(c.book ? int(netmailBytes().count(bytes)) : occurrences(saved, bytes), 1);
                }
                if (counting) {
                    ASSERT_GT(yields, minYields);
                }
            }
        }
        if (book)
            book->close();
    }
};

const QList<TypeAheadKeys::Command> kAllCommands = {
    {"F4 in the list", Qt::Key_F4, nullptr, false, 1, false},
    {"F2 in the list", Qt::Key_F2, nullptr, false, 0, false},
    {"Insert in the list", Qt::Key_Insert, nullptr, false, 0, false},
    {"the menu's reply", 0, "mnuReplyQuote", false, 1, false},
    {"the menu's reply without quote", 0, "mnuReplyNotCit", false, 3, false},
    {"the toolbar's reply", 0, "ToolButton6", false, 1, false},
    {"the menu's forward", 0, "mnuForwardMessage", false, 5, true},
    {"Изменить", 0, "mnuEditMessage", false, 8, false},
    {"the address book's Send NetMail", 0, nullptr, true, 9, false},
    {"the multi-area button", 0, "ToolButton14", false, 9, true},
};

} // namespace

// Every command that opens the editor, keys typed at the first, a middle and
// the last yield of its opening, on an area of a few messages.
TEST_F(TypeAheadKeys, TextTypedAtEveryYieldIsSavedWholeOnce)
{
    runProgram([this] { runTable(kAllCommands, {0, 1, -1}); });
}

// The same on an area of 20,000 JAM messages, whose opening yields many times:
// the commands that open the area's own base.
TEST_F(TypeAheadKeys, TextTypedAtEveryYieldOfABigAreaIsSavedWholeOnce)
{
    ASSERT_NO_FATAL_FAILURE(makeAreaBig());
    runProgram([this] {
        // The driver yields once every thousand messages it reads.
        runTable({kAllCommands[0], kAllCommands[2], kAllCommands[6]}, {0, 1, -1}, kBig / 1000);
    });
}

// F2, a line and F2 typed at once, the line and the second F2 arriving at the
// first, a middle or the last yield of the opening: the second F2 saves the
// editor the first one opened (after "Тема письма не заполнена! Продолжить?"
// answered Yes), with the line, and no editor is left or opened again. Esc
// typed at once after F4 closes the editor and saves nothing.
TEST_F(TypeAheadKeys, CommandKeysTypedAtOnceActOnTheEditorInTheirTurn)
{
    runProgram([this] {
        const QString area = QStringLiteral("RU.LINUX");
        ASSERT_NO_FATAL_FAILURE(openArea(area));
        ASSERT_NO_FATAL_FAILURE(clickRow(2));
        int shows = 0;
        class ShowCount : public QObject {
        public:
            int *n = nullptr;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Show)
                    ++*n;
                return false;
            }
        } showCount;
        showCount.n = &shows;
        editor.installEventFilter(&showCount);
        const struct {
            const char *what;
            Qt::Key command;
            bool save; // typed: the line and F2; else Esc
        } cases[] = {
            {"F2, a line, F2", Qt::Key_F2, true},
            {"F4, a line, F2", Qt::Key_F4, true},
            {"F4, Esc", Qt::Key_F4, false},
            {"F2, Esc", Qt::Key_F2, false},
        };
        for (size_t index = 0; index < std::size(cases); ++index) {
            const auto &c = cases[index];
            int yields = 0;
            for (int pass = 0; pass <= 3; ++pass) {
                const bool counting = pass == 0;
                const int moment = pass == 1 ? 1 : pass == 2 ? std::max(1, yields / 2) : yields;
                SCOPED_TRACE(std::string(c.what) + (counting ? " (counting)" : " at yield " + std::to_string(moment)));
                ASSERT_NO_FATAL_FAILURE(focusList());
                const qint32 before = reread(areaFile(area))->MessageCount();
                const QString typed = QStringLiteral("%1 %2-%3.").arg(kTyped).arg(index).arg(pass);
                shows = 0;
                boxes.clear();
                boxes.msgBoxAnswers = {ui::vbYes};
                bool typedThere = false;
                {
                    YieldSeam seam([&](int n) {
                        if (counting || typedThere || n != moment)
                            return;
                        typedThere = true;
                        typeKeys(c.save ? text(typed) << Qt::Key_F2 : QList<int>{Qt::Key_Escape});
                    });
                    QTest::keyClick(focused(), c.command);
                    yields = counting ? seam.count() : yields;
                }
                if (counting) {
                    // Nothing typed: the editor is left open; it closes unchanged.
                    ASSERT_TRUE(editorActive());
                    editor.settxtChangeFlag(false);
                    editor.close();
                    settle();
                    ASSERT_GT(yields, 0);
                    continue;
                }
                ASSERT_TRUE(typedThere);
                settle();
                EXPECT_FALSE(editor.isVisible());
                EXPECT_EQ(shows, 1);
                if (c.save) {
                    EXPECT_EQ(boxTexts().value(boxTexts().size() - 1), QStringLiteral("Сообщение сохранено."))
                        << boxTexts().join(QLatin1Char('|')).toStdString();
                    ASSERT_EQ(reread(areaFile(area))->MessageCount(), before + 1);
                    EXPECT_EQ(occurrences(jdtOf(area), typed.toLatin1()), 1);
                } else {
                    EXPECT_EQ(boxTexts(), QStringList());
                    EXPECT_EQ(reread(areaFile(area))->MessageCount(), before);
                }
                // The editor left open by a lost key is closed for the next case.
                if (editor.isVisible()) {
                    editor.settxtChangeFlag(false);
                    editor.close();
                    settle();
                }
            }
        }
        editor.removeEventFilter(&showCount);
    });
}

// Boxes of the desktop: the box that F2 raises ("Тема письма не заполнена!
// Продолжить?") takes the keys typed after that F2, as from a person typing:
// Return answers it with its default Yes, the next Return closes "Сообщение
// сохранено.". The message holds the line typed before.
TEST_F(TypeAheadKeys, ABoxTakesTheKeysTypedAfterTheKeyThatRaisedIt)
{
    runProgram([this] {
        const QString area = QStringLiteral("RU.LINUX");
        ASSERT_NO_FATAL_FAILURE(openArea(area));
        ASSERT_NO_FATAL_FAILURE(clickRow(2));
        ASSERT_NO_FATAL_FAILURE(focusList());
        RealBoxesWhile real(boxes);
        // A box left up by a lost key is closed, so that the test goes on.
        bool boxLeft = false;
        QTimer rescue;
        int ticks = 0;
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || ++ticks < 200)
                return;
            boxLeft = true;
            box->reject();
        });
        rescue.start(0);

        const qint32 before = reread(areaFile(area))->MessageCount();
        bool typedThere = false;
        {
            YieldSeam seam([&](int) {
                if (typedThere)
                    return;
                typedThere = true;
                typeKeys(text(kTyped) << Qt::Key_F2 << Qt::Key_Return << Qt::Key_Return);
            });
            QTest::keyClick(focused(), Qt::Key_F2);
        }
        ASSERT_TRUE(typedThere);
        for (int i = 0; i < 100 && (editor.isVisible() || QApplication::activeModalWidget()); ++i)
            QCoreApplication::processEvents();
        rescue.stop();
        EXPECT_FALSE(boxLeft);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(real.boxes.prompts, QStringList({QStringLiteral("Тема письма не заполнена! Продолжить?"),
                                                QStringLiteral("Сообщение сохранено.")}));
        ASSERT_EQ(reread(areaFile(area))->MessageCount(), before + 1);
        EXPECT_EQ(occurrences(jdtOf(area), kTyped.toLatin1()), 1);
    });
}

namespace {

using testsupport::soon;

// The key presses that reach the watched widgets, past every filter of the program.
class Arrivals : public QObject {
public:
    QList<int> keys;
    void watch(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent *>(e)->key();
        return false;
    }
};

// Typed where the desktop sends keys now: to the open popup, else to the focus.
// When the active window has just closed, the window manager makes the one
// under it active first.
void typeAtFocus(int k)
{
    if (!QApplication::activeWindow()) {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow *>(t) && t->isVisible())
                QApplication::setActiveWindow(t);
    }
    QWidget *to = QApplication::activePopupWidget();
    if (!to)
        to = QApplication::focusWidget();
    if (!to)
        return;
    if (k < 0x80)
        QTest::keyClick(to, char(k));
    else
        QTest::keyClick(to, Qt::Key(k));
}

} // namespace

// A third window while a command of the main window runs (an area of 20,000
// messages opening, its list built again, the editor opening on one of its
// messages): keys typed there, once the user made it the active window, reach
// that window and nowhere else, and the Delete among them deletes nothing of
// the area. The other window is the editor, the address book, a popup menu
// opened with the mouse, or a box.
TEST_F(TypeAheadKeys, KeysTypedInAnotherWindowDuringACommandStayThere)
{
    ASSERT_NO_FATAL_FAILURE(makeAreaBig());
    runProgram([this] {
        const QString big = QStringLiteral("RU.LINUX");
        const QString small = QStringLiteral("SU.GENERAL");
        QWidget *book = nullptr;
        QTreeWidget *contacts = nullptr;
        ASSERT_NO_FATAL_FAILURE(openBookOnContact(book, contacts));
        enum Kind { AreaOpening, ListBuild, EditorOpening };
        enum Other { Editor, Book, Popup, Box };
        const char *kinds[] = {"an area opening", "a list build", "the editor's opening"};
        const char *others[] = {"the editor", "the address book", "a popup menu", "a box"};
        // What a delete changes: the base's count of messages and each header's deleted flag.
        const auto baseBytes = [&] {
            const QByteArray jhr = testsupport::readFile(areaFile(big).chopped(4) + QStringLiteral(".jhr"));
            QByteArray state = jhr.mid(12, 4);
            for (qsizetype at = 1024; at + 76 <= jhr.size();) {
                const quint32 subfields = qFromLittleEndian<quint32>(jhr.constData() + at + 8);
                state += char(jhr.at(at + 55) & 0x80 ? 'D' : '-');
                at += 76 + subfields;
            }
            return state;
        };
        QMenu *help = w->findChild<QMenu *>(QStringLiteral("mnuHelp"));
        ASSERT_NE(help, nullptr);
        bool flat = false;
        for (int kind : {AreaOpening, ListBuild, EditorOpening}) {
            for (int other : {Editor, Book, Popup, Box}) {
                if (kind == EditorOpening && other == Editor)
                    continue;
                SCOPED_TRACE(std::string(kinds[kind]) + ", keys typed in " + others[other]);
                // The main window as the user leaves it before the command.
                ASSERT_NO_FATAL_FAILURE(openArea(kind == AreaOpening ? small : big));
                ASSERT_TRUE(soon([this] { return !TypeAhead::holding() && !w->AreaOpening(); }));
                if (kind == EditorOpening) {
                    if (!w->MailList2->isVisible()) {
                        w->action(QStringLiteral("mncListMailList"))->trigger();
                        ASSERT_TRUE(soon([this] { return !TypeAhead::holding() && w->MailList2->isVisible(); }));
                    }
                    ASSERT_NO_FATAL_FAILURE(clickRow(2));
                }
                if (other == Editor) {
                    QApplication::setActiveWindow(w.get());
                    w->MailList2->setFocus();
                    QTest::keyClick(focused(), Qt::Key_F2);
                    ASSERT_TRUE(editorActive());
                }
                QApplication::setActiveWindow(w.get());
                (w->MailList2->isVisible() ? static_cast<QWidget *>(w->MailList2) : w->MailList)->setFocus();
                const QByteArray before = baseBytes();
                ASSERT_EQ(before.size(), 4 + kBig);
                boxes.clear();
                boxes.msgBoxAnswers = {ui::vbNo, ui::vbNo};
                Arrivals there, main;
                for (QWidget *v : {static_cast<QWidget *>(w->MailList), static_cast<QWidget *>(w->MailList2),
                                   static_cast<QWidget *>(w->EchoList)})
                    main.watch(v);
                QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("A box"), QMessageBox::Ok);
                box.setWindowModality(Qt::ApplicationModal);
                QList<int> typed = {Qt::Key_Q, Qt::Key_Delete};
                if (other == Popup)
                    typed = {Qt::Key_Down, Qt::Key_Delete, Qt::Key_Escape};
                if (other == Box)
                    typed << Qt::Key_Return;
                bool typedThere = false;
                {
                    YieldSeam seam([&](int) {
                        if (typedThere)
                            return;
                        typedThere = true;
                        QWidget *window = other == Editor ? static_cast<QWidget *>(&editor) : other == Book ? book : nullptr;
                        if (other == Box) {
                            box.show();
                            window = &box;
                        }
                        // The desktop sends the keys to the focus of the window the user turned to.
                        QWidget *to = help;
                        if (window) {
                            QApplication::setActiveWindow(window);
                            ASSERT_EQ(QApplication::activeWindow(), window);
                            to = window->focusWidget();
                            ASSERT_NE(to, nullptr);
                        } else {
                            // The user opens "Помощь" with the mouse.
                            QMenuBar *bar = w->menuBar();
                            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help->menuAction()).center());
                            ASSERT_TRUE(soon([&] { return QApplication::activePopupWidget() == help; }, 2000));
                        }
                        there.watch(to);
                        for (int k : typed)
                            QTest::keyClick(to, Qt::Key(k));
                    });
                    if (kind == AreaOpening) {
                        ASSERT_NO_FATAL_FAILURE(clickArea(big));
                    } else if (kind == ListBuild) {
                        flat = !flat;
                        w->action(flat ? QStringLiteral("mncListMailList") : QStringLiteral("mncTreeMailList"))->trigger();
                    } else {
                        QTest::keyClick(focused(), Qt::Key_F4);
                    }
                    ASSERT_TRUE(soon([&] { return typedThere && !w->AreaOpening() && !TypeAhead::holding(); }));
                }
                EXPECT_EQ(there.keys, typed);
                EXPECT_FALSE(main.keys.contains(Qt::Key_Delete) || main.keys.contains(Qt::Key_Q)) << main.keys.size();
                EXPECT_EQ(baseBytes(), before);
                EXPECT_EQ(w->OpenAreaKey(), w->EchoList->areaModel()->row(rowOf(big)).Key);
                if (other == Editor) {
                    EXPECT_TRUE(editor.MessageText().contains(QLatin1Char('q'))) << shown(editor.MessageText());
                }
                if (other == Book) {
                    EXPECT_EQ(boxTexts(), QStringList({QStringLiteral("Удалить выбранный контакт")}));
                }
                if (other == Popup) {
                    EXPECT_FALSE(help->isVisible());
                }
                if (other == Box) {
                    EXPECT_TRUE(soon([&] { return !box.isVisible(); }));
                }
                if (kind == EditorOpening) {
                    EXPECT_TRUE(editorActive());
                    EXPECT_EQ(editor.EditorMode(), 1);
                }
                if (editor.isVisible()) {
                    editor.settxtChangeFlag(false);
                    editor.close();
                    ASSERT_TRUE(soon([this] { return !editor.isVisible() && !TypeAhead::holding(); }));
                }
            }
        }
        book->close();
    });
}

// Bursts of keys typed at once, as a fast typist or a loaded machine gives
// them: replies that each open, take a line and are saved with F2 and the
// Return that closes "Сообщение сохранено."; the multi-area button with its
// area choice ticked by keys. The keys come one at each yield and turn of the
// loop, all at the first, or one at each with the loop held between them (a
// loaded machine). Every line is saved whole, once, in its own message, and no
// window or box is left.
namespace {

void TypeAheadKeys::runBursts(bool full)
{
    runProgram([this, full] {
        const QString area = QStringLiteral("RU.LINUX");
        ASSERT_NO_FATAL_FAILURE(openArea(area));
        ASSERT_NO_FATAL_FAILURE(clickRow(2));
        RealBoxesWhile real(boxes);
        const QStringList areas = {QStringLiteral("RU.LINUX"), QStringLiteral("SU.GENERAL"), QStringLiteral("FIDONET.ENG"),
                                   QStringLiteral("FIDO7.HUMOR")};
        const auto jdts = [&] {
            QList<QByteArray> all;
            for (const QString &a : areas)
                all << testsupport::readFile(jdtOf(a));
            return all;
        };
        enum Pace { AllAtOnce, OneEach, OneEachHeld };
        const char *paces[] = {"all at once", "one at each yield", "one at each yield, the loop held"};
        const struct {
            const char *what;
            int replies; // 0: the multi-area button
        } cases[] = {{"two replies", 2}, {"three replies", 3}, {"the multi-area button", 0}};
        int run = 0;
        for (const auto &c : cases) {
            if (!full && !c.replies)
                continue;
            for (int pace : {AllAtOnce, OneEach, OneEachHeld}) {
                if (!full && pace != AllAtOnce)
                    continue;
                ++run;
                SCOPED_TRACE(std::string(c.what) + ", " + paces[pace]);
                ASSERT_NO_FATAL_FAILURE(focusList());
                QStringList lines;
                QList<int> keys;
                if (c.replies) {
                    for (int r = 1; r <= c.replies; ++r)
                        lines << QStringLiteral("Burst %1 line %2 whole.").arg(run).arg(r);
                    keys = burstkeys::replies(lines);
                } else {
                    lines << QStringLiteral("Burst %1 to two areas.").arg(run);
                    keys = burstkeys::posting(lines.last());
                }
                const QList<QByteArray> before = jdts();
                const qint32 count = reread(areaFile(area))->MessageCount();
                real.boxes.prompts.clear();
                int next = 0;
                const auto typeNext = [&] {
                    if (next >= keys.size())
                        return;
                    typeAtFocus(keys[next++]);
                    if (pace == OneEachHeld)
                        QThread::msleep(15);
                };
                // Keys come at every turn of the loop too, also of the loops
                // of boxes and modal windows a key opened: the next turn is
                // asked for before the key is typed.
                QObject feeder;
                ModalRescue rescue(editor);
                std::function<void()> turn = [&] {
                    if (next >= keys.size())
                        return;
                    QTimer::singleShot(0, &feeder, turn);
                    if (pace == AllAtOnce) {
                        while (next < keys.size())
                            typeNext();
                    } else {
                        typeNext();
                    }
                };
                {
                    YieldSeam seam([&](int) {
                        if (pace != AllAtOnce)
                            typeNext();
                    });
                    QTimer::singleShot(0, &feeder, turn);
                    if (c.replies)
                        typeNext(); // the first F4
                    else
                        w->action(QStringLiteral("ToolButton14"))->trigger(); // returns once its editor closed
                    EXPECT_TRUE(soon(
                        [&] {
                            return next == keys.size() && !editor.isVisible() && !QApplication::activeModalWidget()
                                   && !TypeAhead::holding();
                        },
                        20000))
                        << next << " of " << keys.size() << " keys typed";
                }
                rescue.closeLeftovers();
                EXPECT_EQ(rescue.leftUp, QStringList());
                const QList<QByteArray> after = jdts();
                int areasWithLine = 0;
                for (const QString &line : lines) {
                    for (int a = 0; a < areas.size(); ++a) {
                        const int n = int(after[a].count(line.toLatin1()));
                        EXPECT_LE(n, 1) << areas[a].toStdString() << ": " << line.toStdString();
                        areasWithLine += n;
                    }
                }
                if (c.replies) {
                    EXPECT_EQ(areasWithLine, c.replies);
                    EXPECT_EQ(reread(areaFile(area))->MessageCount(), count + c.replies);
                    EXPECT_EQ(after[0].count(QByteArrayLiteral("Burst ")) - before[0].count(QByteArrayLiteral("Burst ")),
                              c.replies);
                    EXPECT_EQ(real.boxes.prompts, QStringList(c.replies, QStringLiteral("Сообщение сохранено.")));
                } else {
                    EXPECT_EQ(areasWithLine, 2);
                    EXPECT_EQ(real.boxes.prompts,
                              QStringList({QStringLiteral("Тема письма не заполнена! Продолжить?"), QStringLiteral("Mail Sended.")}));
                }
            }
        }
    });
}

} // namespace

TEST_F(TypeAheadKeys, BurstsOfRepliesLoseNothing) { runBursts(false); }

// Keys one at each turn of the loop (and with the loop held): the later
// replies' lines still come apart, and the multi-area choice leaves its box.
TEST_F(TypeAheadKeys, BurstsAtEveryTurnAndTheAreaChoiceLoseNothing) { runBursts(true); }

// Menus by Alt and a letter, the keys pressed and released back to back at
// the list, idle and while a command runs (its list being built): the menu
// opened stays open.
TEST_F(TypeAheadKeys, MenusByAltAndALetterStayOpen)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        ASSERT_NO_FATAL_FAILURE(clickRow(2));
        const struct {
            int key;
            const char *menu;
        } menus[] = {{Qt::Key_P, "mnuPlugin"}, {0x424, "mnuFile"}, {0x421, "mnuMessages"}};
        for (const bool busy : {false, true}) {
            for (const auto &m : menus) {
                SCOPED_TRACE(std::string(m.menu) + (busy ? " while the list is built" : ""));
                ASSERT_NO_FATAL_FAILURE(focusList());
                QMenu *menu = w->findChild<QMenu *>(QString::fromLatin1(m.menu));
                ASSERT_NE(menu, nullptr);
                const auto altLetter = [&] {
                    QWidget *to = focused();
                    const QString letter = QString(QChar(m.key)).toLower();
                    QTest::sendKeyEvent(QTest::Press, to, Qt::Key_Alt, QString(), Qt::AltModifier);
                    QTest::sendKeyEvent(QTest::Press, to, Qt::Key(m.key), letter, Qt::AltModifier);
                    QTest::sendKeyEvent(QTest::Release, to, Qt::Key(m.key), letter, Qt::AltModifier);
                    QTest::sendKeyEvent(QTest::Release, to, Qt::Key_Alt, QString(), Qt::NoModifier);
                };
                if (busy) {
                    bool typed = false;
                    YieldSeam seam([&](int) {
                        if (!typed) {
                            typed = true;
                            altLetter();
                        }
                    });
                    w->action(QStringLiteral("mncListMailList"))->trigger();
                    ASSERT_TRUE(typed);
                } else {
                    altLetter();
                }
                EXPECT_TRUE(soon([&] { return menu->isVisible(); }, 2000));
                // Still open a while later.
                soon([] { return false; }, 300);
                EXPECT_TRUE(menu->isVisible());
                EXPECT_EQ(QApplication::activePopupWidget(), menu);
                if (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
                ASSERT_TRUE(soon([] { return !QApplication::activePopupWidget() && !TypeAhead::holding(); }));
            }
        }
    });
}
