// Commands that had only a pointer's way in, by keyboard alone on the demo
// point: the message list's context menu by Shift+F10 and the menu key, the
// main window's toolbar and the editor's toolbar reached by Tab.
#include "AccessibleNames.h"
#include "DemoProgram.h"
#include "ReaderLog.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

class KeyboardCommands : public DemoProgramRun {
protected:
    // A key as the keyboard sends it: to the open menu, else to the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
    {
        QWidget *to = QApplication::activePopupWidget();
        if (!to)
            to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        if (text.isEmpty())
            QTest::keyClick(to, key, mods);
        else
            QTest::sendKeyEvent(QTest::Click, to, key, text, mods);
    }
    static void activate(QWidget *window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // The button of the toolbar that has the focus, null when none has it.
    static QToolButton *focusedButton(QToolBar *bar)
    {
        auto *b = qobject_cast<QToolButton *>(QApplication::focusWidget());
        return b && b->parentWidget() == bar ? b : nullptr;
    }
    // Walks the toolbar with the arrow `key` until the button of `action` has the focus.
    static void reach(QToolBar *bar, QAction *action, Qt::Key key)
    {
        ASSERT_NE(action, nullptr);
        QWidget *target = bar->widgetForAction(action);
        for (int i = 0; i < 30 && QApplication::focusWidget() != target; ++i)
            press(key);
        ASSERT_EQ(QApplication::focusWidget(), target) << action->toolTip().toStdString();
    }
    static QStringList enabledEntries(QMenu *menu)
    {
        QStringList names;
        for (QAction *a : menu->actions())
            if (a->isEnabled() && !a->isSeparator())
                names << a->objectName();
        return names;
    }
    // Every button of a toolbar is named for a screen reader by its tooltip.
    static void expectNamedButtons(QToolBar *bar)
    {
        for (QAction *a : bar->actions()) {
            if (a->isSeparator())
                continue;
            QAccessibleInterface *i = QAccessible::queryAccessibleInterface(bar->widgetForAction(a));
            ASSERT_NE(i, nullptr);
            EXPECT_EQ(i->text(QAccessible::Name), a->toolTip());
        }
    }
    // F2 on RU.LINUX's first message; the new message's editor active, its text focused by Tab.
    void newMessageInItsText()
    {
        ASSERT_NO_FATAL_FAILURE(activate(w.get()));
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        ASSERT_NO_FATAL_FAILURE(clickRow(1));
        w->MailList2->setFocus();
        press(Qt::Key_F2);
        ASSERT_TRUE(editor.isVisible());
        ASSERT_NO_FATAL_FAILURE(activate(&editor));
        for (int i = 0; i < 40 && QApplication::focusWidget() != editor.rtfMessage; ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), editor.rtfMessage);
    }
    static QString png(const char *name) { return testsupport::scratchDir() + QStringLiteral("/vlr-") + QLatin1String(name) + QStringLiteral(".png"); }
};

} // namespace

// On a row of the flat and of the threaded list, Shift+F10, the menu key and
// the menu key as the window system reports it open the context menu under
// the row, with the entries the right button gives; an entry chosen by its
// key acts.
TEST_F(KeyboardCommands, MessageListContextMenuByKeys)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(activate(w.get()));
        struct Way {
            const char *name;
            Qt::Key key;
            Qt::KeyboardModifiers mods;
        };
        const Way ways[] = {{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                            {"menu key", Qt::Key_Menu, Qt::NoModifier},
                            {"menu key from the window system", Qt::Key_unknown, Qt::NoModifier}};
        for (const char *mode : {"ListView", "TreeView"}) {
            bool pictured = false;
            for (const Way &way : ways) {
                SCOPED_TRACE(std::string(mode) + ", " + way.name);
                const bool tree = QLatin1String(mode) == QLatin1String("TreeView");
                Settings::Save(Settings::MailListView, QLatin1String(mode));
                // Each way meets the menu as an opening leaves it. (A menu closed
                // by its entry leaves the offscreen window without a focus.)
                ASSERT_NO_FATAL_FAILURE(activate(w.get()));
                ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
                ASSERT_EQ(w->ListViewMode(), QLatin1String(mode));
                QTreeView *list = tree ? w->MailList : w->MailList2;
                w->SelectRowOfPosition(4, QLatin1String(mode));
                tree ? w->MailList_Click() : w->MailList2_Click();
                list->setFocus();
                ASSERT_EQ(QApplication::focusWidget(), list);
                const QModelIndex row = list->selectionModel()->selectedRows().value(0);
                ASSERT_TRUE(row.isValid());
                const QRect rowRect = list->visualRect(row);
                const QRect rowOnScreen(list->viewport()->mapToGlobal(rowRect.topLeft()), rowRect.size());

                if (way.key == Qt::Key_unknown) {
                    // The window system sends its context-menu event first, then the key.
                    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), list->mapToGlobal(QPoint(0, 0)));
                    QApplication::sendEvent(list, &event);
                    press(Qt::Key_Menu);
                } else {
                    press(way.key, way.mods);
                }
                ASSERT_EQ(QApplication::activePopupWidget(), w->MailContext);
                const QRect menu = w->MailContext->geometry();
                // Under the row (or over it, where the screen ends), from its left part.
                EXPECT_TRUE(qAbs(menu.top() - rowOnScreen.bottom()) <= 12 || qAbs(menu.bottom() - rowOnScreen.top()) <= 12)
                    << menu.top() << " " << menu.bottom() << " row " << rowOnScreen.top() << "-" << rowOnScreen.bottom();
                EXPECT_GE(menu.left(), rowOnScreen.left() - 12);
                EXPECT_LT(menu.left(), rowOnScreen.left() + rowOnScreen.width() / 2);
                if (!pictured) {
                    // The window with the menu where it opened.
                    QPixmap picture = w->grab();
                    QPainter(&picture).drawPixmap(w->mapFromGlobal(menu.topLeft()), w->MailContext->grab());
                    pictured = picture.save(png(tree ? "mailcontext-keys-tree" : "mailcontext-keys"));
                }
                const QStringList byKeys = enabledEntries(w->MailContext);
                // Opened on its default entry, which a screen reader reads at once.
                EXPECT_EQ(w->MailContext->activeAction(), w->action(QStringLiteral("mcOpenMail")));
                EXPECT_EQ(testsupport::highlightedEntry(w->MailContext), QStringLiteral("Открыть"));
                press(Qt::Key_Escape);
                EXPECT_FALSE(w->MailContext->isVisible());
                EXPECT_EQ(QApplication::focusWidget(), list);

                // The right button on the same row.
                QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, rowRect.center());
                ASSERT_EQ(QApplication::activePopupWidget(), w->MailContext);
                const QStringList byMouse = enabledEntries(w->MailContext);
                EXPECT_EQ(w->MailContext->activeAction(), nullptr) << "the pointer chooses";
                press(Qt::Key_Escape);
                EXPECT_EQ(byKeys, byMouse);
                for (const char *reached : {"mcOpenMail", "mcMoveMail", "mcDumpMail", "mcShowKluge", "mcTerminalFont"})
                    EXPECT_TRUE(byKeys.contains(QLatin1String(reached))) << reached;
                // "Сохранить" acts on the flat list only.
                EXPECT_EQ(byKeys.contains(QStringLiteral("mcSaveMessage")), !tree);

                // An entry by its key: "Terminal Font".
                QAction *terminal = w->action(QStringLiteral("mcTerminalFont"));
                const bool was = terminal->isChecked();
                press(way.key == Qt::Key_unknown ? Qt::Key_Menu : way.key, way.mods);
                ASSERT_EQ(QApplication::activePopupWidget(), w->MailContext);
                EXPECT_EQ(w->MailContext->activeAction(), w->action(QStringLiteral("mcOpenMail")));
                press(Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));

                EXPECT_FALSE(w->MailContext->isVisible());
                EXPECT_EQ(terminal->isChecked(), !was);
                EXPECT_EQ(QFontInfo(w->MailViewer->font()).fixedPitch(), !was);
            }
            EXPECT_TRUE(pictured);
        }
    });
}

// The main window's toolbar is one stop of the Tab order: Tab reaches it from
// the lists, the arrows go from button to button, Space and Enter press them:
// the multi-area mail and the viewer's font steps; Shift+F10 gives the
// toolbar's own menu.
TEST_F(KeyboardCommands, NavigationToolbarByTab)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(activate(w.get()));
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        ASSERT_NO_FATAL_FAILURE(clickRow(2));
        QToolBar *bar = w->NavigationToolBar;
        expectNamedButtons(bar);
        w->MailList2->setFocus();
        for (int i = 0; i < 12 && !focusedButton(bar); ++i)
            press(Qt::Key_Tab);
        ASSERT_NE(focusedButton(bar), nullptr);

        // The font steps: 16 by Space, 17 by Enter.
        const auto size = [this] {
            QTextCursor c(w->MailViewer->document());
            c.setPosition(1);
            return c.charFormat().fontPointSize() > 0 ? c.charFormat().fontPointSize() : w->MailViewer->font().pointSizeF();
        };
        const qreal before = size();
        ASSERT_NO_FATAL_FAILURE(reach(bar, w->action(QStringLiteral("ToolButton16")), Qt::Key_Right));
        w->grab().save(png("toolbar-focus-main"));
        bar->grab().save(png("toolbar-focus-main-bar"));
        press(Qt::Key_Space);
        EXPECT_EQ(size(), before + 2);
        ASSERT_NO_FATAL_FAILURE(reach(bar, w->action(QStringLiteral("ToolButton17")), Qt::Key_Right));
        press(Qt::Key_Return);
        EXPECT_EQ(size(), before);

        // One stop: Tab leaves the toolbar, Shift+Tab comes back to the button left.
        press(Qt::Key_Tab);
        EXPECT_EQ(focusedButton(bar), nullptr);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), bar->widgetForAction(w->action(QStringLiteral("ToolButton17"))));

        // The toolbar's own menu by Shift+F10, as by the right button.
        press(Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::activePopupWidget(), w->mncToolBarView);
        // Opened by a key, it starts on an entry a screen reader reads.
        EXPECT_FALSE(testsupport::highlightedEntry(w->mncToolBarView).isEmpty());
        press(Qt::Key_Escape);
        EXPECT_FALSE(w->mncToolBarView->isVisible());
        ASSERT_NO_FATAL_FAILURE(activate(w.get()));

        // The multi-area mail: the areas are asked for, then the editor opens for them.
        int asked = 0;
        qint32 mode = -1;
        frmMailEditor::chooseAreas() = [&](frmMailEditor *, bool) {
            ++asked;
            return QStringList{QStringLiteral("RU.LINUX")};
        };
        frmMailEditor::runModal() = [&](frmMailEditor *e) {
            mode = e->EditorMode();
            e->settxtChangeFlag(false);
            e->close();
        };
        ASSERT_NO_FATAL_FAILURE(reach(bar, w->action(QStringLiteral("ToolButton14")), Qt::Key_Left));
        press(Qt::Key_Space);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(mode, 9);
    });
}

// The editor's toolbar is the stop before the text, where Tab types a tab:
// Shift+Tab from the text reaches it, and "Сохранить как" exports by Space,
// its drop-down opens by Down and an entry is chosen by its key.
TEST_F(KeyboardCommands, EditorToolbarByShiftTab)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(newMessageInItsText());
        expectNamedButtons(editor.ToolBar);
        press(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        EXPECT_EQ(QApplication::focusWidget(), editor.rtfMessage);
        EXPECT_TRUE(editor.rtfMessage->toPlainText().contains(QLatin1Char('\t')));

        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_NE(focusedButton(editor.ToolBar), nullptr);
        QAction *saveAs = editor.findChild<QAction *>(QStringLiteral("ToolBarButton10"));
        ASSERT_NO_FATAL_FAILURE(reach(editor.ToolBar, saveAs, Qt::Key_Left));
        look(png("toolbar-focus-editor"));

        // The button itself: as text.
        const QString text = out + QStringLiteral("/export.txt");
        boxes.textAnswers.push_back(text);
        boxes.clear();
        press(Qt::Key_Space);
        ASSERT_FALSE(boxes.shown.isEmpty());
        EXPECT_EQ(boxes.shown.first().kind, QStringLiteral("save"));
        EXPECT_TRUE(QFileInfo::exists(text));

        // Its drop-down: "В формате &RTF".
        const QString rtf = out + QStringLiteral("/export.rtf");
        boxes.textAnswers.push_back(rtf);
        press(Qt::Key_Down);
        ASSERT_EQ(QApplication::activePopupWidget(), saveAs->menu());
        EXPECT_EQ(saveAs->menu()->activeAction(), saveAs->menu()->actions().value(0));
        EXPECT_FALSE(testsupport::highlightedEntry(saveAs->menu()).isEmpty());
        saveAs->menu()->grab().save(png("toolbar-menu-editor"));
        press(Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
        EXPECT_FALSE(saveAs->menu()->isVisible());
        EXPECT_TRUE(testsupport::readFile(rtf).startsWith("{\\rtf"));
    });
}

// Alt+R in the text opens its hidden menu at the caret, wherever the pointer
// is, on its first entry; Escape closes it and the text keeps the focus.
TEST_F(KeyboardCommands, AltRMenuAtTheCaret)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(newMessageInItsText());
        QCursor::setPos(editor.mapToGlobal(QPoint(editor.width() - 2, 2)));
        const QRect caret = editor.rtfMessage->cursorRect();
        const QPoint caretOnScreen = editor.rtfMessage->viewport()->mapToGlobal(caret.bottomLeft());
        press(Qt::Key_R, Qt::AltModifier);
        ASSERT_EQ(QApplication::activePopupWidget(), editor.mnuAltR);
        const QRect menu = editor.mnuAltR->geometry();
        EXPECT_LE(qAbs(menu.left() - caretOnScreen.x()), 12) << menu.left() << " caret " << caretOnScreen.x();
        EXPECT_LE(qAbs(menu.top() - caretOnScreen.y()), 12) << menu.top() << " caret " << caretOnScreen.y();
        EXPECT_EQ(testsupport::highlightedEntry(editor.mnuAltR), QStringLiteral("Файл как простой текст"));
        press(Qt::Key_Escape);
        EXPECT_FALSE(editor.mnuAltR->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), editor.rtfMessage);

        // The text box's own menu by the menu key, as the desktop delivers it:
        // it starts on an entry too.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, caret.center(), caretOnScreen);
        QApplication::sendEvent(editor.rtfMessage, &menuKey);
        auto *own = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([own] { return !testsupport::highlightedEntry(own).isEmpty(); }, 2000));
        press(Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), editor.rtfMessage);
    });
}

// Escape out of a menu opened by keys: the focus never left the control, and
// the reader is told it is there again (Alt+R in the text, the "Сохранить
// как" drop-down).
TEST_F(KeyboardCommands, EscapeOutOfAMenuIsHeard)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    runProgram([this] {
        testsupport::ReaderLog reader;
        ASSERT_NO_FATAL_FAILURE(newMessageInItsText());
        const QString text = QAccessible::queryAccessibleInterface(editor.rtfMessage)->text(QAccessible::Name);
        reader.take();
        press(Qt::Key_R, Qt::AltModifier);
        ASSERT_EQ(QApplication::activePopupWidget(), editor.mnuAltR);
        press(Qt::Key_Escape);
        QStringList heard;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (heard << reader.take()).contains(QStringLiteral("focus ") + text); }, 3000))
            << heard.join(QLatin1Char('|')).toStdString();

        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QAction *saveAs = editor.findChild<QAction *>(QStringLiteral("ToolBarButton10"));
        ASSERT_NO_FATAL_FAILURE(reach(editor.ToolBar, saveAs, Qt::Key_Left));
        reader.take();
        press(Qt::Key_Down);
        ASSERT_EQ(QApplication::activePopupWidget(), saveAs->menu());
        press(Qt::Key_Escape);
        heard.clear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return (heard << reader.take()).contains(QStringLiteral("focus Сохранить как")); }, 3000))
            << heard.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), editor.ToolBar->widgetForAction(saveAs));
    });
}
