// The program on the demo point by keyboard alone: every window the toolbar
// opens has a way in through the menus, and what opens can be used without a
// pointer.
#include "AccessibleNames.h"
#include "DemoProgram.h"
#include "VellButton.h"
#include "frmDecodeUUE.h"

#include <QFileInfo>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

namespace {

class Keyboard : public DemoProgramRun {
protected:
    void TearDown() override
    {
        // A window that never came leaves its watch behind: it goes with the test.
        qDeleteAll(qApp->findChildren<QTimer *>(QStringLiteral("whileOpen"), Qt::FindDirectChildrenOnly));
        DemoProgramRun::TearDown();
    }
    // A key as the keyboard sends it: to the open menu, else to the focus.
    static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
    {
        QWidget *to = QApplication::activePopupWidget();
        if (!to)
            to = QApplication::focusWidget();
        if (!to)
            to = QApplication::activeWindow();
        ASSERT_NE(to, nullptr);
        if (text.isEmpty())
            QTest::keyClick(to, Qt::Key(key), mods); // with the text the key types (" " for Space)
        else
            QTest::sendKeyEvent(QTest::Click, to, Qt::Key(key), text, mods);
    }
    // A letter key, Cyrillic or Latin, as typed on its own layout.
    static void letter(QChar c, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(c.toUpper().unicode(), mods, QString(c));
    }
    // While the next modal window of class T is up, `step` runs on it (and closes it).
    template <class T> static void whileOpen(std::function<void(T *)> step)
    {
        auto *poll = new QTimer(qApp);
        poll->setObjectName(QStringLiteral("whileOpen"));
        QObject::connect(poll, &QTimer::timeout, [poll, step] {
            auto *d = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!d)
                return;
            poll->stop();
            poll->deleteLater();
            // A modal window takes the keys once the window system made it active.
            d->activateWindow();
            QApplication::setActiveWindow(d);
            if (!QTest::qWaitForWindowActive(d)) {
                ADD_FAILURE() << "not active: " << d->objectName().toStdString();
                d->reject();
                return;
            }
            step(d);
            if (d->isVisible()) {
                ADD_FAILURE() << "still open: " << d->objectName().toStdString();
                d->reject();
            }
        });
        poll->start(0);
    }
    void activate()
    {
        w->activateWindow();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    // What a screen reader and the Alt keys meet in a window: the window
    // announced as one, every control and every object it reads named, no
    // tab list named like a tab, no Alt key shared. A window with a
    // tab strip is checked page by page.
    static void inspect(QWidget *window, const char *what)
    {
        SCOPED_TRACE(what);
        QApplication::processEvents();
        EXPECT_TRUE(testsupport::announcedAsWindow(window));
        QTabBar *tabs = window->findChild<QTabBar *>();
        for (int t = 0; t < (tabs ? tabs->count() : 1); ++t) {
            if (tabs)
                tabs->setCurrentIndex(t);
            SCOPED_TRACE(tabs ? tabs->tabText(t).toStdString() : std::string());
            const testsupport::AccessibleControls names = testsupport::accessibleControls(window);
            EXPECT_TRUE(names.unnamed.isEmpty()) << names.unnamed.join(QStringLiteral(", ")).toStdString();
            EXPECT_EQ(testsupport::unreadReport(window), "");
            EXPECT_EQ(testsupport::sharedMnemonics(window), QStringList());
        }
        if (tabs)
            tabs->setCurrentIndex(0);
    }
};

} // namespace

// On the netmail message with a UU picture: the print preview (its menu entry
// and Ctrl+P), the UU dialog (its menu entry; scanned, ticked and saved by
// keys), the address book (the Plugins menu) and the attached file's save
// (Tab to its button, Space), each by keys alone.
TEST_F(Keyboard, ToolbarWindowsHaveKeyboardPaths)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(activate());
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("Netmail")));
        qint32 picture = 0;
        for (qint32 p = 1; p <= 10 && !picture; ++p) {
            clickRow(p);
            if (w->cmdUUEDec->isVisible())
                picture = p;
        }
        ASSERT_GT(picture, 0);
        w->MailList2->setFocus();
        const QString saveTo = out + QStringLiteral("/saved");
        QDir().mkpath(saveTo);

        // The print preview: the menu "Сообщение", its entry "Печать"; then Ctrl+P.
        for (const char *way : {"menu", "Ctrl+P"}) {
            SCOPED_TRACE(way);
            QString shown;
            whileOpen<QDialog>([&](QDialog *d) {
                EXPECT_EQ(d->objectName(), QStringLiteral("frmPrint"));
                if (auto *text = d->findChild<QTextEdit *>(QStringLiteral("MailViewer")))
                    shown = text->toPlainText();
                press(Qt::Key_Escape);
            });
            if (QLatin1String(way) == QLatin1String("menu")) {
                letter(QChar(0x0421), Qt::AltModifier); // Alt+С
                ASSERT_TRUE(QApplication::activePopupWidget());
                EXPECT_TRUE(QApplication::activePopupWidget()->grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-menu-message.png")));
                letter(QChar(0x043F)); // п
            } else {
                press(Qt::Key_P, Qt::ControlModifier);
            }
            EXPECT_TRUE(shown.contains(QStringLiteral("Subj   : Картинка"))) << shown.toStdString();
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            ASSERT_NO_FATAL_FAILURE(activate());
        }

        // The UU dialog: the menu "Правка", its entry "Поиск сообщений с UUE".
        QStringList files;
        whileOpen<frmDecodeUUE>([&](frmDecodeUUE *d) {
            press(Qt::Key_S, Qt::AltModifier);
            for (int i = 0; i < 100 && (d->scanning() || d->files().rowCount() == 0); ++i)
                QTest::qWait(20);
            for (const auto &r : d->files().rows())
                files << r.displayName;
            press(Qt::Key_Space);
            boxes.textAnswers.push_back(saveTo);
            press(Qt::Key_D, Qt::AltModifier);
            for (int i = 0; i < 100 && !QFileInfo::exists(saveTo + QStringLiteral("/dot.gif")); ++i)
                QTest::qWait(20);
            press(Qt::Key_Escape);
        });
        letter(QChar(0x0420), Qt::AltModifier); // Alt+Р
        ASSERT_TRUE(QApplication::activePopupWidget());
        EXPECT_TRUE(QApplication::activePopupWidget()->grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-menu-edit.png")));
        letter(QChar(0x0441)); // с
        EXPECT_EQ(files, QStringList{QStringLiteral("Картинка")});
        EXPECT_TRUE(QFileInfo::exists(saveTo + QStringLiteral("/dot.gif")));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_NO_FATAL_FAILURE(activate());

        // The address book: the menu "Plugins", its first entry.
        letter(QLatin1Char('p'), Qt::AltModifier);
        ASSERT_TRUE(QApplication::activePopupWidget());
        press(Qt::Key_Return);
        QWidget *book = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("frmAddress") && t->isVisible())
                book = t;
        ASSERT_NE(book, nullptr);
        book->close();
        ASSERT_NO_FATAL_FAILURE(activate());

        // The attached file: Tab from the message list to its button, Space, a file name.
        w->MailList2->setFocus();
        for (int i = 0; i < 6 && QApplication::focusWidget() != w->cmdUUEDec; ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w->cmdUUEDec);
        const QString saved = saveTo + QStringLiteral("/attached.gif");
        boxes.textAnswers.push_back(saved);
        press(Qt::Key_Space);
        EXPECT_EQ(testsupport::readFile(saved), testsupport::readFile(saveTo + QStringLiteral("/dot.gif")));
        EXPECT_FALSE(testsupport::readFile(saved).isEmpty());
    });
}

// Every window the program opens, opened by keys: announced as a window, its
// controls named, each Alt key used once per window and once per menu.
TEST_F(Keyboard, EveryWindowNamedAndEachAltKeyOnce)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(activate());
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("Netmail")));
        for (qint32 p = 1; p <= 10 && !w->cmdUUEDec->isVisible(); ++p)
            clickRow(p);
        inspect(w.get(), "main window");

        w->MailList2->setFocus();
        press(Qt::Key_F2);
        ASSERT_TRUE(editor.isVisible());
        inspect(&editor, "editor");
        // The origin picker, from its button by Space.
        bool picker = false;
        whileOpen<QDialog>([&](QDialog *d) {
            picker = true;
            inspect(d, "origin picker");
            d->reject();
        });
        editor.cmdOrigin->setFocus();
        press(Qt::Key_Space);
        EXPECT_TRUE(picker);
        editor.settxtChangeFlag(false);
        editor.close();
        ASSERT_NO_FATAL_FAILURE(activate());

        press(Qt::Key_F, Qt::ControlModifier);
        QWidget *find = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("frmFindDialog") && t->isVisible())
                find = t;
        ASSERT_NE(find, nullptr);
        inspect(find, "search");
        find->close();
        ASSERT_NO_FATAL_FAILURE(activate());

        const auto modal = [this](const char *what, std::function<void()> open) {
            bool seen = false;
            whileOpen<QDialog>([&](QDialog *d) {
                seen = true;
                inspect(d, what);
                d->reject();
            });
            open();
            EXPECT_TRUE(seen) << what;
            ASSERT_NO_FATAL_FAILURE(activate());
        };
        modal("print preview", [] { press(Qt::Key_P, Qt::ControlModifier); });
        modal("UU dialog", [] {
            letter(QChar(0x0420), Qt::AltModifier);
            letter(QChar(0x0441));
        });
        modal("about box", [] {
            letter(QChar(0x041F), Qt::AltModifier); // Помощь
            letter(QChar(0x043E));                  // О Программе
        });
        modal("settings", [] { press(Qt::Key_O, Qt::ControlModifier); });
        modal("area information", [this] { w->EchoList_MouseUp(2); });

        letter(QLatin1Char('p'), Qt::AltModifier);
        press(Qt::Key_Return);
        QWidget *book = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("frmAddress") && t->isVisible())
                book = t;
        ASSERT_NE(book, nullptr);
        inspect(book, "address book");
        book->close();
    });
}
