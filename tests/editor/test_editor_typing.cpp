// What the user types into the editor, run as main() runs the program on the
// demo point: the keys go to the widget that has the focus, as the keyboard's
// would, and the saved message is read back from its base.
#include "DemoProgram.h"
#include "VellButton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace {

const QString kTyped = QStringLiteral("Typed at once");

class Typing : public DemoProgramRun {
protected:
    // Keys as the keyboard sends them: to whatever has the focus now.
    static void type(const QString &latin)
    {
        for (const QChar ch : latin)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }
    // The message list in use, with the focus, as after a click on a row.
    void focusList()
    {
        QApplication::setActiveWindow(w.get());
        QWidget *list = w->ListViewMode() == QLatin1String("ListView") ? static_cast<QWidget *>(w->MailList2)
                                                                       : static_cast<QWidget *>(w->MailList);
        list->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), list);
    }
    // The last message of an area's base, read anew.
    std::unique_ptr<MessageBase> lastOf(const QString &area, QString *text) const
    {
        auto b = reread(areaFile(area));
        const qint32 n = b->MessageCount();
        b->GetHeadesByNum(n);
        b->GetMessageByNum(n);
        *text = b->Message();
        return b;
    }
};

std::string shown(const QString &s) { return QString(s).replace(QLatin1Char('\r'), QStringLiteral("\\r\n")).toStdString(); }

} // namespace

// A quoted reply in six actions: the area, the message, F4 (or the menu's
// reply to the addressee), typing at once, F2 and Enter on the confirmation.
// The typed line stands after the quote, the greeting and the sender's name
// are whole, with the built-in texts and with the template file.
TEST_F(Typing, QuotedReplyTypedAtOnce)
{
    runProgram([this] {
        const struct {
            const char *what;
            const char *command; // null: F4 on the list
            const char *templateFile;
            const char *greeting; // %1: the addressee
        } cases[] = {
            {"F4", nullptr, "0", "Glad To Read You, %1 !"},
            {"reply to the addressee", "mnuReplyTo", "0", "Glad To Read You, %1 !"},
            {"F4 with the template file", nullptr, "1", "Привет, %1!"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            Settings::Save(Settings::GoldedTemplate, QString::fromLatin1(c.templateFile));
            ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
            ASSERT_GT(w->CurrentMsgNum(), 0);
            ASSERT_NO_FATAL_FAILURE(focusList());
            if (c.command)
                w->action(QString::fromLatin1(c.command))->trigger();
            else
                press(Qt::Key_F4);
            ASSERT_TRUE(editor.isVisible());
            ASSERT_EQ(QApplication::focusWidget(), editor.rtfMessage);
            if (!c.command && QLatin1String(c.templateFile) == QLatin1String("0")) {
                QApplication::setActiveWindow(&editor);
                look(testsupport::scratchDir() + QStringLiteral("/editor_reply_opened.png"));
            }
            const QString addressee = editor.txtTo->text();
            const QString sender = editor.txtFrom->currentText();
            ASSERT_FALSE(sender.isEmpty());
            type(kTyped);
            boxes.clear();
            press(Qt::Key_F2);
            EXPECT_FALSE(editor.isVisible());
            EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Сообщение сохранено.")});

            QString text;
            const auto back = lastOf(QStringLiteral("RU.LINUX"), &text);
            EXPECT_EQ(back->From(), sender);
            const QStringList lines = text.split(QLatin1Char('\r'));
            EXPECT_EQ(lines.value(0), QString::fromUtf8(c.greeting).arg(addressee)) << shown(text);
            const qsizetype typed = lines.indexOf(kTyped);
            ASSERT_GT(typed, 0) << shown(text);
            // Right after the quote's last line; no quote line comes later.
            EXPECT_TRUE(lines.at(typed - 1).contains(QLatin1Char('>'))) << shown(text);
            for (qsizetype i = typed + 1; i < lines.size(); ++i)
                EXPECT_FALSE(lines.at(i).startsWith(QLatin1Char(' ')) && lines.at(i).contains(QStringLiteral("> ")))
                    << shown(text);
        }
    });
}

// Keys that come while the editor is still being filled (the window shown,
// the flag lights sweeping with the text read-only) are typed once it is
// ready: at the caret, counted as a change, so that Esc asks before they go.
TEST_F(Typing, KeysDuringTheOpeningAreTyped)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        frmMailEditor::sweepLights() = true;
        const struct {
            const char *what;
            bool duringLights;
        } cases[] = {{"once the window is shown", false}, {"while the lights sweep", true}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_NO_FATAL_FAILURE(focusList());
            bool typed = false;
            // At the opening's yields, as soon as the editor has the focus (and, for
            // the second case, while its text is read-only for the lights).
            std::function<void()> typeWhenOpening = [&] {
                if (editor.isVisible() && QApplication::focusWidget() == editor.rtfMessage
                    && (!c.duringLights || editor.rtfMessage->isReadOnly())) {
                    type(kTyped);
                    typed = true;
                    return;
                }
                QTimer::singleShot(0, typeWhenOpening);
            };
            QTimer::singleShot(0, typeWhenOpening);
            press(Qt::Key_F4);
            ASSERT_TRUE(editor.isVisible());
            ASSERT_TRUE(typed);
            const QString text = editor.MessageText();
            const qsizetype at = text.indexOf(kTyped);
            ASSERT_GT(at, 0) << shown(text);
            EXPECT_EQ(editor.CaretOffset(), at + kTyped.size());
            EXPECT_TRUE(text.mid(at - 2, 2) == QStringLiteral("\r\n")) << shown(text);
            EXPECT_TRUE(editor.txtChangeFlag());
            boxes.clear();
            boxes.msgBoxAnswers = {ui::vbYes};
            press(Qt::Key_Escape);
            EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Письмо измененено.\r\nВыйти без отправки?")});
            EXPECT_FALSE(editor.isVisible());
        }
    });
}

// After a smiley or flag button, clicked or pressed with Space, typing goes on
// in the text at the caret: letters arrive, a blank is a blank.
TEST_F(Typing, TypingGoesOnAfterASmileyOrFlag)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        ASSERT_NO_FATAL_FAILURE(focusList());
        press(Qt::Key_F4);
        ASSERT_TRUE(editor.isVisible());
        const struct {
            const char *what;
            VellButton *button;
            bool byKey;
            QString inserted;
        } cases[] = {
            {"smiley clicked", editor.cmdSmile.at(1), false, QStringLiteral(" ;)")},
            {"smiley pressed with Space", editor.cmdSmile.at(0), true, QStringLiteral(" :)")},
            {"flag clicked", editor.cmdFlag.at(5), false, QString()},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            QApplication::setActiveWindow(&editor);
            const QString before = editor.MessageText();
            const qsizetype caret = editor.CaretOffset();
            if (c.byKey) {
                c.button->setFocus();
                press(Qt::Key_Space);
            } else {
                QTest::mouseClick(c.button, Qt::LeftButton);
            }
            EXPECT_EQ(QApplication::focusWidget(), editor.rtfMessage);
            type(QStringLiteral("abc d"));
            const QString expected = c.inserted + QStringLiteral("abc d");
            EXPECT_EQ(editor.MessageText(), before.left(caret) + expected + before.mid(caret))
                << shown(editor.MessageText());
            EXPECT_EQ(editor.CaretOffset(), caret + expected.size());
        }
        EXPECT_TRUE(editor.LitFlags().contains(5));
    });
}

// Text typed after Enter takes the colours the text box shows: the main
// window's in a reply (coloured by the viewer's colouring), the editor's own in
// a new message, on a point whose colour settings were never written.
TEST_F(Typing, TextAfterEnterKeepsTheBoxColours)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        const struct {
            const char *what;
            Qt::Key key;
            QColor text, back;
        } cases[] = {
            {"reply", Qt::Key_F4, QColor(192, 192, 192), QColor(0, 0, 0)},
            {"new message", Qt::Key_F2, QColor(0, 0, 0), QColor(255, 255, 255)},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_NO_FATAL_FAILURE(focusList());
            press(c.key);
            ASSERT_TRUE(editor.isVisible());
            ASSERT_EQ(QApplication::focusWidget(), editor.rtfMessage);
            const QPalette shownIn = editor.rtfMessage->palette();
            EXPECT_EQ(shownIn.color(QPalette::Text), c.text);
            EXPECT_EQ(shownIn.color(QPalette::Base), c.back);
            press(Qt::Key_Return);
            type(QStringLiteral("Typed"));
            if (c.key == Qt::Key_F4)
                look(testsupport::scratchDir() + QStringLiteral("/editor_typed_after_enter.png"));
            const QString plain = editor.rtfMessage->toPlainText();
            const qsizetype at = plain.indexOf(QStringLiteral("\nTyped"));
            ASSERT_GE(at, 0) << shown(plain);
            for (qsizetype p = at + 2; p <= at + 6; ++p) {
                QTextCursor cur(editor.rtfMessage->document());
                cur.setPosition(int(p));
                const QTextCharFormat f = cur.charFormat();
                EXPECT_EQ(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : c.text, c.text) << p;
                EXPECT_EQ(f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color() : c.back, c.back) << p;
            }
            editor.settxtChangeFlag(false);
            editor.close();
            QCoreApplication::processEvents();
        }
    });
}

// The editor opened to view a message (a double click on its row) is a
// viewer: keys change nothing, Tab moves the focus on, a smiley inserts
// nothing, and Esc closes it without a question.
TEST_F(Typing, ViewModeIsAViewer)
{
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        ASSERT_NO_FATAL_FAILURE(focusList());
        w->MailList2_DblClick();
        ASSERT_TRUE(editor.isVisible());
        ASSERT_EQ(editor.EditorMode(), 99);
        look(testsupport::scratchDir() + QStringLiteral("/editor_view_opened.png"));
        ASSERT_EQ(QApplication::focusWidget(), editor.rtfMessage);
        const QString before = editor.MessageText();
        boxes.clear();
        type(QStringLiteral("abc d"));
        press(Qt::Key_Return);
        press(Qt::Key_Y, Qt::ControlModifier);
        QTest::mouseClick(editor.cmdSmile.at(0), Qt::LeftButton);
        press(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), editor.rtfMessage);
        EXPECT_EQ(editor.MessageText(), before);
        EXPECT_FALSE(editor.toolButton(6)->isEnabled());
        QApplication::setActiveWindow(&editor);
        editor.rtfMessage->setFocus();
        press(Qt::Key_Escape);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(boxTexts(), QStringList());
    });
}
