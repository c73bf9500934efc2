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

// The editor's place: with none stored, the frame lies on the screen, centred
// on the window it is opened from; closing stores the frame's place, which the
// next opening restores as it was, however often; places stored before (in
// twips, by key "X", "Y", "Width", "Height") still restore.
TEST_F(OpeningPlace, EditorFrameOnTheScreenAndWhereItWas)
{
    runProgram([this] {
        const QString section = QString::fromUtf8(Settings::Sections::ScreenEditor);
        ASSERT_TRUE(modCommon::GetSettingValue(section, QStringLiteral("X"), QString()).isEmpty());
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        QApplication::setActiveWindow(w.get());
        const QRect screen = w->screen()->availableGeometry();
        const auto open = [&] {
            QApplication::setActiveWindow(w.get());
            w->action(QStringLiteral("mnuNewMessage"))->trigger();
            ASSERT_TRUE(editor.isVisible());
            QCoreApplication::processEvents();
        };
        const auto closeEditor = [&] {
            editor.settxtChangeFlag(false);
            editor.close();
            ASSERT_FALSE(editor.isVisible());
        };
        ASSERT_NO_FATAL_FAILURE(open());
        const QRect first = editor.frameGeometry();
        EXPECT_TRUE(screen.contains(first.topLeft())) << first.x() << "," << first.y();
        EXPECT_LE((first.center() - w->frameGeometry().center()).manhattanLength(), 4);
        ASSERT_NO_FATAL_FAILURE(closeEditor());

        // Moved and sized by the user; then opened and closed again and again.
        ASSERT_NO_FATAL_FAILURE(open());
        editor.move(150, 120);
        editor.resize(620, 480);
        QCoreApplication::processEvents();
        const QRect frame = editor.frameGeometry();
        const QSize inner = editor.size();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NO_FATAL_FAILURE(closeEditor());
            ASSERT_NO_FATAL_FAILURE(open());
            EXPECT_EQ(editor.frameGeometry(), frame);
            EXPECT_EQ(editor.size(), inner);
        }
        ASSERT_NO_FATAL_FAILURE(closeEditor());

        // A place stored earlier.
        for (const auto &[key, twips] : {std::pair{"X", 1500}, {"Y", 900}, {"Width", 9000}, {"Height", 7500}})
            modCommon::SaveSettingValue(section, QLatin1String(key),
                                        QString::number(twips));
        ASSERT_NO_FATAL_FAILURE(open());
        EXPECT_EQ(editor.frameGeometry().topLeft(), QPoint(100, 60));
        EXPECT_EQ(editor.size(), QSize(600, 500));
        ASSERT_NO_FATAL_FAILURE(closeEditor());
    });
}
