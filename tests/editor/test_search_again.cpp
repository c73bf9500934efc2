// The search window by keys: after "Перейти" it is kept hidden, and Ctrl+F
// shows it again as it was left (the text, the scope, the hits, the row).
// A close the user asked for while a command ran closes it when the command
// returns, unless the search was shown again meanwhile.
#include "DemoProgram.h"
#include "frmFindDialog.h"
#include "jamBase.h"
#include "modFind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

namespace {

class SearchAgain : public DemoProgramRun {
protected:
    void TearDown() override
    {
        modFind::setYieldHook({});
        jamBase::setYieldHook([] { QCoreApplication::processEvents(); });
        if (frmFindDialog *f = frmFindDialog::current())
            delete f;
        DemoProgramRun::TearDown();
    }
    // A key as the keyboard sends it, to the widget with the focus (press and release).
    static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
    {
        QWidget *to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        if (text.isEmpty())
            QTest::keyClick(to, Qt::Key(key), mods);
        else
            QTest::sendKeyEvent(QTest::Click, to, Qt::Key(key), text, mods);
    }
    static void type(const QString &text)
    {
        for (const QChar c : text)
            press(c.toUpper().unicode(), Qt::NoModifier, QString(c));
    }
    // The window system makes a window active when it is shown or clicked.
    static void activate(QWidget *window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // What the user sees of the search window.
    struct Seen {
        QString text;
        std::vector<bool> options; // the three scopes, then the four fields and go-to-first
        QStringList hits;
        int row = -1;
        bool operator==(const Seen &) const = default;
    };
    static Seen seen(frmFindDialog *f)
    {
        Seen s;
        s.text = f->findChild<QComboBox *>(QStringLiteral("cboFind"))->currentText();
        for (const char *name : {"opCurrentMail", "opCurrentEcho", "opAllEchos"})
            s.options.push_back(f->findChild<QRadioButton *>(QLatin1String(name))->isChecked());
        for (const char *name : {"chkTheamFind", "chkFromFind", "chkToFind", "chkMessageFind", "chkGoToFirstFind"})
            s.options.push_back(f->findChild<QCheckBox *>(QLatin1String(name))->isChecked());
        auto *list = f->findChild<QTreeView *>(QStringLiteral("FindList"));
        for (int r = 0; r < list->model()->rowCount(); ++r)
            s.hits << list->model()->index(r, 0).data().toString() + QLatin1Char('|')
                          + list->model()->index(r, 1).data().toString();
        s.row = list->currentIndex().row();
        return s;
    }

    // Ctrl+F in the main window, a word typed, the text unticked by its Alt
    // key (the subject alone), Enter: the open area is searched; then the
    // second hit highlighted.
    frmFindDialog *searchByKeys(const QString &word)
    {
        activate(w.get());
        w->MailList2->setFocus();
        press(Qt::Key_F, Qt::ControlModifier);
        frmFindDialog *f = frmFindDialog::current();
        if (!f || !f->isVisible()) {
            ADD_FAILURE() << "no search window";
            return nullptr;
        }
        activate(f);
        // Ctrl+F puts the caret into the text to find.
        auto *cbo = f->findChild<QComboBox *>(QStringLiteral("cboFind"));
        if (QApplication::focusWidget() != cbo && QApplication::focusWidget() != cbo->lineEdit())
            ADD_FAILURE() << "the focus is not in the text to find";
        type(word);
        // A mnemonic clicks its button a moment after the key.
        auto *inText = f->findChild<QCheckBox *>(QStringLiteral("chkMessageFind"));
        press(0x041A, Qt::AltModifier, QStringLiteral("к")); // Те&кст письма off
        if (!QTest::qWaitFor([&] { return !inText->isChecked(); }))
            ADD_FAILURE() << "Alt+к did not untick the text";
        press(Qt::Key_Return);
        settle();
        auto *list = f->findChild<QTreeView *>(QStringLiteral("FindList"));
        if (list->model()->rowCount() < 3 || QApplication::focusWidget() != list) {
            ADD_FAILURE() << "no hits in the focused list";
            return f;
        }
        press(Qt::Key_Down);
        return f;
    }
};

} // namespace

// Enter on a hit goes to it and hides the window; Ctrl+F in the main window
// shows the same window again, unchanged, and a second hit can be gone to.
TEST_F(SearchAgain, CtrlFAfterGoToShowsTheSearchAsItWasLeft)
{
    runProgram([this] {
        openArea(QStringLiteral("SU.GENERAL"));
        QPointer<frmFindDialog> f = searchByKeys(QStringLiteral("Re:"));
        ASSERT_TRUE(f);
        const Seen before = seen(f);
        ASSERT_EQ(before.row, 1);
        EXPECT_EQ(before.options, (std::vector<bool>{false, true, false, true, false, false, false, false}));
        const FindHit hit = f->results().hit(1);

        press(Qt::Key_Return);
        settle();
        ASSERT_TRUE(f) << "the go-to closed the search window";
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(w->CurrentMsgNum(), hit.tag);
        EXPECT_EQ(w->baseObjectIfAny(w->OpenAreaType())->DBName(), hit.dbName);

        // Back in the main window, which the window system makes active.
        activate(w.get());
        press(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(f);
        EXPECT_EQ(frmFindDialog::current(), f.data());
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(seen(f), before);
        w->grab().save(testsupport::scratchDir() + QStringLiteral("/search_again_main.png"));
        f->grab().save(testsupport::scratchDir() + QStringLiteral("/search_again.png"));

        // The next hit, from the list as it was.
        activate(f);
        f->findChild<QTreeView *>(QStringLiteral("FindList"))->setFocus();
        press(Qt::Key_Down);
        const FindHit next = f->results().hit(2);
        press(Qt::Key_Return);
        settle();
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(w->CurrentMsgNum(), next.tag);
        EXPECT_EQ(takeBoxTexts(), QStringList());
    });
}

namespace {

enum class Command { GoByEnter, ViewByAltO };

struct ReopenCase {
    const char *name;
    Command command;
    bool escFirst;  // Esc typed in the search window at the command's yield
    bool reopen;    // Ctrl+F typed in the main window at the command's yield
    bool stays;     // the window is there, shown, once the command returned
};

void PrintTo(const ReopenCase &c, std::ostream *os) { *os << c.name; }

class SearchReopen : public SearchAgain, public ::testing::WithParamInterface<ReopenCase> {};

} // namespace

// Keys that come while "Перейти" or "Просмотреть" still runs (its base read,
// the area opening, the editor filling): a close by the user waits for the
// command, and Ctrl+F meanwhile calls it off.
TEST_P(SearchReopen, KeysInTheCommandsYield)
{
    const ReopenCase c = GetParam();
    runProgram([this, c] {
        openArea(QStringLiteral("SU.GENERAL"));
        QPointer<frmFindDialog> f = searchByKeys(QStringLiteral("Re:"));
        ASSERT_TRUE(f);
        const Seen before = seen(f);

        // The keys come at the first yield of the command, wherever it yields.
        bool sent = false;
        const auto atYield = [&, c] {
            if (sent)
                return;
            sent = true;
            if (c.escFirst && f && f->isVisible()) {
                activate(f);
                press(Qt::Key_Escape);
            }
            if (c.reopen) {
                activate(w.get());
                press(Qt::Key_F, Qt::ControlModifier);
            }
        };
        frmMain::setYieldHook([&] {
            atYield();
            QCoreApplication::processEvents();
        });
        modFind::setYieldHook([&](bool) {
            atYield();
            QCoreApplication::processEvents();
        });
        jamBase::setYieldHook([&] {
            atYield();
            QCoreApplication::processEvents();
        });
        if (c.command == Command::GoByEnter)
            press(Qt::Key_Return);
        else {
            // The mnemonic clicks "Пр&осмотреть" a moment after the key.
            press(0x041E, Qt::AltModifier, QStringLiteral("о"));
            EXPECT_TRUE(QTest::qWaitFor([this] { return editor.isVisible(); }));
        }
        settle();
        frmMain::setYieldHook({});
        modFind::setYieldHook({});
        jamBase::setYieldHook([] { QCoreApplication::processEvents(); });
        ASSERT_TRUE(sent) << "the command never yielded";

        if (!c.stays) {
            EXPECT_FALSE(f);
        } else {
            ASSERT_TRUE(f);
            EXPECT_TRUE(f->isVisible());
            EXPECT_EQ(seen(f), before);
        }
        if (c.command == Command::ViewByAltO) {
            EXPECT_TRUE(editor.isVisible());
            EXPECT_EQ(editor.EditorMode(), 99);
        }
        EXPECT_EQ(takeBoxTexts(), QStringList());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchReopen,
    ::testing::Values(ReopenCase{"GoThenCtrlF", Command::GoByEnter, false, true, true},
                      ReopenCase{"ViewThenEscThenCtrlF", Command::ViewByAltO, true, true, true},
                      ReopenCase{"ViewThenEsc", Command::ViewByAltO, true, false, false},
                      ReopenCase{"ViewAlone", Command::ViewByAltO, false, false, true}),
    [](const ::testing::TestParamInfo<ReopenCase> &info) { return std::string(info.param.name); });
