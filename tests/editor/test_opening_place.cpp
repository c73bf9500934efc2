// Where the editor puts the caret when it opens, run as main() runs the
// program on the demo point: the command comes from the main window, the
// keys go to the widget that has the focus, as the keyboard's would.
#include "DemoProgram.h"

#include <QTest>
#include <QTextEdit>

namespace {

class OpeningPlace : public DemoProgramRun {
protected:
    static void type(const QString &latin)
    {
        for (const QChar ch : latin)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    void focusList()
    {
        QApplication::setActiveWindow(w.get());
        QWidget *list = w->ListViewMode() == QLatin1String("ListView") ? static_cast<QWidget *>(w->MailList2)
                                                                       : static_cast<QWidget *>(w->MailList);
        list->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), list);
    }
};

std::string shown(const QString &s) { return QString(s).replace(QLatin1Char('\r'), QStringLiteral("\\r\n")).toStdString(); }

} // namespace

// Typing at once after a forward, a change or a reply: the typed text starts
// a line and the line it pushed along is whole.
TEST_F(OpeningPlace, TypingAtOnceStartsALine)
{
    runProgram([this] {
        const QString typed = QStringLiteral("XY");
        const struct {
            const char *what;
            const char *command;
            qint32 mode;
        } cases[] = {
            {"forward", "mnuForwardMessage", 5},
            {"change", "mnuEditMessage", 8},
            {"quoted reply", "mnuReplyQuote", 1},
            {"unquoted reply", "mnuReplyNotCit", 3},
            {"new message", "mnuNewMessage", 0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
            ASSERT_GT(w->CurrentMsgNum(), 0);
            ASSERT_NO_FATAL_FAILURE(focusList());
            QAction *a = w->action(QString::fromLatin1(c.command));
            ASSERT_NE(a, nullptr);
            ASSERT_TRUE(a->isEnabled());
            a->trigger();
            ASSERT_TRUE(editor.isVisible());
            EXPECT_EQ(modCommon::EditorMode, c.mode);
            const QString before = editor.MessageText();
            const qsizetype caret = editor.CaretOffset();
            type(typed);
            const QString after = editor.MessageText();
            EXPECT_EQ(after, before.left(caret) + typed + before.mid(caret)) << shown(after);
            // At the start of a line: the text's start or right after a line break.
            EXPECT_TRUE(caret == 0 || before.mid(caret - 2, 2) == QStringLiteral("\r\n")) << shown(after);
            const QString pushed = before.mid(caret, before.indexOf(QStringLiteral("\r\n"), caret) - caret);

            // Saved (a forward into this area): the line stands so in the base.
            if (c.mode == 5)
                chooseOnNextSelect({QStringLiteral("RU.LINUX")});
            boxes.clear();
            // A new message has no subject: go on; the original stays.
            boxes.msgBoxAnswers = {c.mode == 0 ? ui::vbYes : ui::vbNo};
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            ASSERT_FALSE(editor.isVisible()) << boxTexts().join('|').toStdString();
            auto back = reread(areaFile(QStringLiteral("RU.LINUX")));
            back->GetMessageByNum(back->MessageCount());
            const QString text = back->Message();
            EXPECT_TRUE(text.split(QLatin1Char('\r')).contains(typed + pushed)) << shown(text);
        }
    });
}
