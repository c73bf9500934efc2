// Keys typed right after a command that opens the editor, as the desktop
// delivers them: the window manager activates the new window some
// milliseconds after it appears, and until then the keys reach the widget
// that had the focus (the message list, the address book). Offscreen, a shown
// window is made active by the window-system events of the next yield, which
// come after the calls posted before them: a call posted when the editor
// appears (or, for the modal editor, when the command starts) runs with the
// editor not active yet and types at the focus of that moment.
#include "DemoProgram.h"
#include "ListRoles.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>

namespace {

const QString kTyped = QStringLiteral("Hurried 35 words.");

std::string shown(const QString &s) { return QString(s).replace(QLatin1Char('\r'), QStringLiteral("\\r\n")).toStdString(); }

class KeysBeforeActive : public DemoProgramRun {
protected:
    // Presses and releases back to back, each to the widget that has the focus now.
    static void typeAtFocus(const QString &latin)
    {
        for (const QChar ch : latin)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    // Keys typed right after the command: they wait at the desktop until the
    // program's next yield and arrive where the focus is then. Posted when the
    // editor appears, they come at the yield after its show, before the
    // window-system event that activates it.
    void typeWhenShown(std::function<void()> keys)
    {
        typedAt = nullptr;
        auto *watch = new ShowWatch(&editor, [this, keys] { typeNow(keys); });
        (void)watch;
    }
    // Posted now: typed at the program's next yield.
    void typeAtNextYield(std::function<void()> keys)
    {
        typedAt = nullptr;
        QMetaObject::invokeMethod(qApp, [this, keys] { typeNow(keys); }, Qt::QueuedConnection);
    }
    void typeNow(const std::function<void()> &keys)
    {
        typedAt = QApplication::focusWidget();
        editorActiveWhenTyped = QApplication::activeWindow() == &editor;
        keys();
    }
    // Posts its call once, when the watched window is shown.
    class ShowWatch : public QObject {
    public:
        ShowWatch(QWidget *window, std::function<void()> call) : QObject(window), m_call(std::move(call))
        {
            window->installEventFilter(this);
        }
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show) {
                QMetaObject::invokeMethod(qApp, m_call, Qt::QueuedConnection);
                deleteLater();
            }
            return false;
        }

    private:
        std::function<void()> m_call;
    };
    void focusList()
    {
        QApplication::setActiveWindow(w.get());
        w->MailList2->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w->MailList2);
    }
    QString selectedTag() const
    {
        const QModelIndexList rows = w->MailList2->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : rows.first().data(ListRoles::Tag).toString();
    }
    // Once the editor is the active window (the window manager did it), F2 at the focus saves.
    void saveWhenActive()
    {
        boxes.clear();
        // A new message without a subject asks first.
        boxes.msgBoxAnswers = {ui::vbYes};
        for (int i = 0; i < 10 && QApplication::activeWindow() != &editor; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &editor);
        ASSERT_EQ(QApplication::focusWidget(), editor.rtfMessage);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(boxTexts().value(boxTexts().size() - 1), QStringLiteral("Сообщение сохранено."));
    }
    // For a modal editor: once it is shown and active, it holds the typed text
    // and F2 at the focus saves it; `saved` tells that it came so far.
    void saveTypedWhenModalActive(QTimer &save, bool &saved)
    {
        QObject::connect(&save, &QTimer::timeout, [this, &save, &saved] {
            if (!editor.isVisible() || QApplication::activeWindow() != &editor)
                return;
            save.stop();
            EXPECT_TRUE(editor.MessageText().contains(kTyped)) << shown(editor.MessageText());
            boxes.clear();
            boxes.msgBoxAnswers = {ui::vbYes};
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            saved = true;
        });
        save.start(0);
    }
    QString lastText(const QString &path) const
    {
        auto b = reread(path);
        b->GetMessageByNum(b->MessageCount());
        return b->Message();
    }

    QWidget *typedAt = nullptr;
    bool editorActiveWhenTyped = false;
};

} // namespace

// F4, F2 and Insert in the list, the toolbar's reply and the menu's reply to
// the addressee: the text typed before the editor is active is saved whole,
// and the list and the viewer stay on the message they showed.
TEST_F(KeysBeforeActive, TextTypedBeforeTheEditorIsActiveIsSavedWhole)
{
    runProgram([this] {
        const struct {
            const char *what;
            bool areaList;        // the focus in the area list, else in the message list
            Qt::Key key;          // at the focus; none: the command below
            const char *command;  // a menu entry
            int toolbarButton;    // a toolbar button
            qint32 mode;
        } cases[] = {
            {"F4 in the list", false, Qt::Key_F4, nullptr, 0, 1},
            {"F2 in the list", false, Qt::Key_F2, nullptr, 0, 0},
            {"Insert in the list", false, Qt::Key_Insert, nullptr, 0, 0},
            {"F4 in the area list", true, Qt::Key_F4, nullptr, 0, 1},
            {"the menu's reply to the addressee", false, Qt::Key_unknown, "mnuReplyTo", 0, 2},
            {"the toolbar's reply", false, Qt::Key_unknown, nullptr, 6, 1},
        };
        const QString area = QStringLiteral("RU.LINUX");
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_NO_FATAL_FAILURE(openArea(area));
            ASSERT_NO_FATAL_FAILURE(clickRow(2));
            ASSERT_NO_FATAL_FAILURE(focusList());
            if (c.areaList)
                w->EchoList->setFocus();
            QWidget *focus = QApplication::focusWidget();
            const qint32 current = w->CurrentMsgNum();
            const QString tag = selectedTag();
            const QString viewer = w->MailViewer->toPlainText();
            const qint32 count = reread(areaFile(area))->MessageCount();

            typeWhenShown([&] {
                if (c.key != Qt::Key_unknown)
                    QTest::keyRelease(QApplication::focusWidget(), c.key);
                typeAtFocus(kTyped);
            });
            if (c.key != Qt::Key_unknown)
                QTest::keyPress(QApplication::focusWidget(), c.key);
            else if (c.command)
                w->action(QString::fromLatin1(c.command))->trigger();
            else
                frmMain::hooks().ToolBarButtonClick(c.toolbarButton);
            ASSERT_TRUE(editor.isVisible());
            ASSERT_EQ(editor.EditorMode(), c.mode);
            EXPECT_EQ(typedAt, focus);
            EXPECT_FALSE(editorActiveWhenTyped);

            EXPECT_EQ(w->CurrentMsgNum(), current);
            EXPECT_EQ(selectedTag(), tag);
            EXPECT_EQ(w->MailViewer->toPlainText(), viewer);
            EXPECT_TRUE(editor.MessageText().contains(kTyped)) << shown(editor.MessageText());
            if (c.key == Qt::Key_F4)
                editor.grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-editor-keys-before-active.png"));
            ASSERT_NO_FATAL_FAILURE(saveWhenActive());
            const auto back = reread(areaFile(area));
            ASSERT_EQ(back->MessageCount(), count + 1);
            const QString text = lastText(areaFile(area));
            EXPECT_TRUE(text.contains(kTyped)) << shown(text);
            // The message text as stored (JAM's .jdt).
            const QString jdt = areaFile(area).chopped(4) + QStringLiteral(".jdt");
            EXPECT_TRUE(testsupport::readFile(jdt).contains(kTyped.toLatin1()));
            EXPECT_EQ(w->CurrentMsgNum(), current);
        }
    });
}

// The address book's send (here the multi-area command, which opens the
// editor the same way, for "All") shows the editor modally after the area
// choice: keys typed as soon as the choice is made, with the focus back where
// it was, are the message's text, and none moves the list or the viewer.
TEST_F(KeysBeforeActive, ModalSendTakesTheKeysTypedAtOnce)
{
    runProgram([this] {
        const QString area = QStringLiteral("RU.LINUX");
        ASSERT_NO_FATAL_FAILURE(openArea(area));
        ASSERT_NO_FATAL_FAILURE(clickRow(2));
        ASSERT_NO_FATAL_FAILURE(focusList());
        const qint32 current = w->CurrentMsgNum();
        const QString tag = selectedTag();
        const QString viewer = w->MailViewer->toPlainText();
        const qint32 before = reread(areaFile(area))->MessageCount();

        // The area window: RU.LINUX, OK; the window manager gives the main
        // window the focus back, and the user types at once.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<frmEchoSelect *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            for (int r = 0; r < dlg->model()->rowCount(); ++r) {
                const QModelIndex i = dlg->model()->index(r);
                dlg->model()->setData(i, i.data().toString() == area ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            }
            dlg->cmdOk->click();
            typeAtNextYield([&] {
                QApplication::setActiveWindow(w.get());
                typedAt = QApplication::focusWidget();
                typeAtFocus(kTyped);
            });
        });
        bool saved = false;
        QTimer save;
        saveTypedWhenModalActive(save, saved);
        w->SendMultiEchoMail();
        save.stop();
        ASSERT_TRUE(saved);
        EXPECT_EQ(typedAt, w->MailList2);
        EXPECT_FALSE(editorActiveWhenTyped);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(w->CurrentMsgNum(), current);
        EXPECT_EQ(selectedTag(), tag);
        EXPECT_EQ(w->MailViewer->toPlainText(), viewer);
        const auto back = reread(areaFile(area));
        ASSERT_EQ(back->MessageCount(), before + 1);
        const QString text = lastText(areaFile(area));
        EXPECT_TRUE(text.contains(kTyped)) << shown(text);
    });
}

// The address book's send of netmail to a contact (imported from the
// pointlist as the user does): the editor is shown modally, and keys typed
// at once, while the book still has the focus, are the message's text.
TEST_F(KeysBeforeActive, AddressBookSendTakesTheKeysTypedAtOnce)
{
    runProgram([this] {
        QWidget *book = nullptr;
        QTreeWidget *contacts = nullptr;
        ASSERT_NO_FATAL_FAILURE(openBookOnContact(book, contacts));
        QTreeWidgetItem *chosen = contacts->currentItem();
        const qint32 before = netmail()->MessageCount();

        bool saved = false;
        QTimer save;
        saveTypedWhenModalActive(save, saved);
        boxes.clear();
        typeAtNextYield([&] { typeAtFocus(kTyped); });
        book->findChild<QAction *>(QStringLiteral("SendNetMail"))->trigger();
        save.stop();
        ASSERT_TRUE(saved);
        EXPECT_EQ(typedAt, contacts);
        EXPECT_FALSE(editorActiveWhenTyped);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(boxTexts().value(boxTexts().size() - 1), QStringLiteral("Сообщение сохранено."));
        EXPECT_EQ(contacts->currentItem(), chosen);
        auto back = netmail();
        ASSERT_EQ(back->MessageCount(), before + 1);
        back->GetMessageByNum(before + 1);
        EXPECT_TRUE(back->Message().contains(kTyped)) << shown(back->Message());
        const QByteArray bytes = testsupport::readFile(netFolder + QLatin1Char('/') + back->MessageKeyByNum(before + 1));
        EXPECT_TRUE(bytes.contains(kTyped.toLatin1())) << bytes.constData();
        book->close();
    });
}

// The queue ends with the editor: Esc typed at once closes the unchanged
// editor, and the next key is the list's again.
TEST_F(KeysBeforeActive, KeysAfterTheEditorClosedAreTheLists)
{
    runProgram([this] {
        const QString area = QStringLiteral("RU.LINUX");
        ASSERT_NO_FATAL_FAILURE(openArea(area));
        ASSERT_NO_FATAL_FAILURE(clickRow(2));
        ASSERT_NO_FATAL_FAILURE(focusList());
        typeWhenShown([] {
            QTest::keyRelease(QApplication::focusWidget(), Qt::Key_F2);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        });
        boxes.clear();
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_F2);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(boxTexts(), QStringList());
        QCoreApplication::processEvents();
        EXPECT_EQ(w->CurrentMsgNum(), 3);

    });
}

// The modal sends (the address book's netmail, toolbar button 14's mail to
// several areas): keys typed at once act as typed into the shown editor, in
// order. Text and F2 save the message (the multi-area mail says so by its own
// box) and close the editor; Esc closes it for good; keys typed while the first ones are still being typed (a key's
// release yields) come after them.
TEST_F(KeysBeforeActive, ModalSendActsOnKeysTypedAtOnceInOrder)
{
    runProgram([this] {
        const QString area = QStringLiteral("RU.LINUX");
        const struct {
            const char *what;
            bool book;              // the address book's send, else button 14
            const char *atOnce;     // typed at once, before the editor shows
            Qt::Key atOnceKey;      // then this key (none: Key_unknown)
            const char *meanwhile;  // typed while those are being typed into the shown editor
            Qt::Key meanwhileKey;
            bool saves;
        } cases[] = {
            {"the book's send, text and F2", true, "Hurried words.", Qt::Key_F2, "", Qt::Key_unknown, true},
            {"the book's send, Esc", true, "", Qt::Key_Escape, "", Qt::Key_unknown, false},
            {"the book's send, more text and F2 meanwhile", true, "Hurried ", Qt::Key_unknown, "words.", Qt::Key_F2, true},
            {"button 14, text and F2", false, "Hurried words.", Qt::Key_F2, "", Qt::Key_unknown, true},
            {"button 14, Esc", false, "", Qt::Key_Escape, "", Qt::Key_unknown, false},
            {"button 14, more text and F2 meanwhile", false, "Hurried ", Qt::Key_unknown, "words.", Qt::Key_F2, true},
        };
        QWidget *book = nullptr;
        QTreeWidget *contacts = nullptr;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            QWidget *focus = nullptr;
            if (c.book) {
                if (!book) {
                    ASSERT_NO_FATAL_FAILURE(openBookOnContact(book, contacts));
                }
                QApplication::setActiveWindow(book);
                contacts->setFocus();
                focus = contacts;
            } else {
                ASSERT_NO_FATAL_FAILURE(openArea(area));
                ASSERT_NO_FATAL_FAILURE(clickRow(2));
                ASSERT_NO_FATAL_FAILURE(focusList());
                focus = w->MailList2;
            }
            const QString path = c.book ? QString() : areaFile(area);
            const auto count = [&] { return c.book ? netmail()->MessageCount() : reread(path)->MessageCount(); };
            const qint32 before = count();
            const qint32 current = w->CurrentMsgNum();
            const auto typeKeys = [](const char *text, Qt::Key key) {
                typeAtFocus(QString::fromLatin1(text));
                if (key != Qt::Key_unknown)
                    QTest::keyClick(QApplication::focusWidget(), key);
            };
            const auto atOnce = [&] {
                typeAtNextYield([&] {
                    if (!c.book)
                        QApplication::setActiveWindow(w.get());
                    typedAt = QApplication::focusWidget();
                    typeKeys(c.atOnce, c.atOnceKey);
                });
            };
            // The rest, once the first key typed into the shown editor is released.
            bool meanwhilePosted = !*c.meanwhile && c.meanwhileKey == Qt::Key_unknown;
            class ReleaseWatch : public QObject {
            public:
                std::function<bool(QEvent *)> seen;
                bool eventFilter(QObject *, QEvent *e) override { return seen(e); }
            } releases;
            releases.seen = [&](QEvent *e) {
                if (!meanwhilePosted && e->type() == QEvent::KeyRelease && editor.isVisible()) {
                    meanwhilePosted = true;
                    QMetaObject::invokeMethod(
                        qApp, [&] { typeKeys(c.meanwhile, c.meanwhileKey); }, Qt::QueuedConnection);
                }
                return false;
            };
            editor.rtfMessage->installEventFilter(&releases);
            // An editor left open (the keys missed it) is closed after a while.
            bool stayedOpen = false;
            int activeTicks = 0;
            QTimer rescue;
            QObject::connect(&rescue, &QTimer::timeout, [&] {
                if (!editor.isVisible() || QApplication::activeWindow() != &editor || ++activeTicks < 50)
                    return;
                stayedOpen = true;
                editor.settxtChangeFlag(false);
                editor.close();
            });
            rescue.start(0);
            boxes.clear();
            // A new message without a subject asks first.
            boxes.msgBoxAnswers = {ui::vbYes};
            if (c.book) {
                atOnce();
                book->findChild<QAction *>(QStringLiteral("SendNetMail"))->trigger();
            } else {
                QTimer::singleShot(0, [&] {
                    auto *dlg = qobject_cast<frmEchoSelect *>(QApplication::activeModalWidget());
                    ASSERT_NE(dlg, nullptr);
                    for (int r = 0; r < dlg->model()->rowCount(); ++r) {
                        const QModelIndex i = dlg->model()->index(r);
                        dlg->model()->setData(i, i.data().toString() == area ? Qt::Checked : Qt::Unchecked,
                                              Qt::CheckStateRole);
                    }
                    dlg->cmdOk->click();
                    atOnce();
                });
                w->action(QStringLiteral("ToolButton14"))->trigger();
            }
            rescue.stop();
            editor.rtfMessage->removeEventFilter(&releases);
            EXPECT_EQ(typedAt, focus);
            EXPECT_TRUE(meanwhilePosted);
            EXPECT_FALSE(stayedOpen);
            EXPECT_FALSE(editor.isVisible());
            EXPECT_EQ(w->CurrentMsgNum(), current);
            const QString whole = QString::fromLatin1(c.atOnce) + QString::fromLatin1(c.meanwhile);
            if (c.saves) {
                const QString said = c.book ? QStringLiteral("Сообщение сохранено.") : QStringLiteral("Mail Sended.");
                EXPECT_EQ(boxTexts().value(boxTexts().size() - 1), said) << boxTexts().join(QLatin1Char('|')).toStdString();
                EXPECT_EQ(count(), before + 1);
                QString text;
                if (count() != before + 1) {
                    // Nothing saved: the next case goes on.
                } else if (c.book) {
                    auto back = netmail();
                    back->GetMessageByNum(before + 1);
                    text = back->Message();
                } else {
                    text = lastText(path);
                }
                EXPECT_TRUE(text.contains(whole)) << shown(text);
            } else {
                EXPECT_EQ(boxTexts(), QStringList());
                EXPECT_EQ(count(), before);
            }
        }
        if (book)
            book->close();
    });
}
