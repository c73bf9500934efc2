// Keys typed at once after a command that opens the editor, delivered as the
// desktop does (to the widget focused at that moment, press and release back
// to back) at the first, a middle or the last yield of the opening: the main
// window's, the editor's and the JAM driver's yields. Whatever the moment, the
// text reaches the editor whole, once, and a command key typed with it acts
// on the editor in its turn: F2 saves that editor, Esc closes it. A box that
// such a key raises takes the keys typed after that key.
#include "CodePage.h"
#include "DemoProgram.h"
#include "GeneratedJam.h"
#include "TypeAhead.h"
#include "YieldSeam.h"
#include "jamBase.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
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
    // The widget the desktop gives keys to now.
    QWidget *focused() const
    {
        QWidget *f = QApplication::focusWidget();
        return f ? f : w->focusWidget();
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
    static QList<int> text(const QString &latin)
    {
        QList<int> keys;
        for (const QChar ch : latin)
            keys << ch.toLatin1();
        return keys;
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
        // Real boxes, noted as they come up.
        class DesktopBoxes : public ui::Backend {
        public:
            ui::Backend *qt = nullptr;
            ui::Backend *scripted = nullptr;
            QStringList prompts;
            int msgBox(QWidget *owner, const QString &prompt, int buttons, const QString &title) override
            {
                prompts << prompt;
                return qt->msgBox(owner, prompt, buttons, title);
            }
            std::optional<QString> inputBox(QWidget *o, const QString &p, const QString &t, const QString &d) override
            {
                return scripted->inputBox(o, p, t, d);
            }
            std::optional<std::pair<QFont, QColor>> fontDialog(QWidget *o, const QFont &f, const QColor &c) override
            {
                return scripted->fontDialog(o, f, c);
            }
            std::optional<QColor> colorDialog(QWidget *o, const QColor &c) override { return scripted->colorDialog(o, c); }
            QString folderDialog(QWidget *o, const QString &t, const QString &s) override
            {
                return scripted->folderDialog(o, t, s);
            }
            QString fileDialog(const ui::FileDialogRequest &r) override { return scripted->fileDialog(r); }
            bool printDialog(QWidget *o, QPrinter &p) override { return scripted->printDialog(o, p); }
        } desktop;
        ui::setBackend(nullptr);
        desktop.qt = &ui::backend();
        desktop.scripted = &boxes;
        ui::setBackend(&desktop);
        const auto back = qScopeGuard([this] { ui::setBackend(&boxes); });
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
        EXPECT_EQ(desktop.prompts, QStringList({QStringLiteral("Тема письма не заполнена! Продолжить?"),
                                                QStringLiteral("Сообщение сохранено.")}));
        ASSERT_EQ(reread(areaFile(area))->MessageCount(), before + 1);
        EXPECT_EQ(occurrences(jdtOf(area), kTyped.toLatin1()), 1);
    });
}
