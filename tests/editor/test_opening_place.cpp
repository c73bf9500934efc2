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

// Typing at once after a forward, a change, a reply or a new message: the
// caret stands at the start of an empty line, so the typed text joins no line
// of the template or of the message; it is saved as a line of its own.
TEST_F(OpeningPlace, TypingAtOnceStartsALine)
{
    runProgram([this] {
        const struct {
            const char *what;
            const char *command;
            qint32 mode;
            const char *typed;
        } cases[] = {
            {"forward", "mnuForwardMessage", 5, "XYF"},
            {"change", "mnuEditMessage", 8, "XYC"},
            {"quoted reply", "mnuReplyQuote", 1, "XYQ"},
            {"reply to the addressee", "mnuReplyTo", 2, "XYA"},
            {"unquoted reply", "mnuReplyNotCit", 3, "XYU"},
            {"reply in another area", "mnuReplyAnotherEcho", 4, "XYO"},
            {"new message", "mnuNewMessage", 0, "XYN"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            const QString typed = QString::fromLatin1(c.typed);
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
            // The start of an empty line.
            EXPECT_TRUE(caret == 0 || before.mid(caret - 2, 2) == QStringLiteral("\r\n")) << shown(after);
            EXPECT_TRUE(caret == before.size() || before.mid(caret, 2) == QStringLiteral("\r\n")) << shown(after);

            // Saved (a forward and a reply in another area into this area).
            if (c.mode == 5 || c.mode == 4)
                chooseOnNextSelect({QStringLiteral("RU.LINUX")});
            boxes.clear();
            // A new message has no subject: go on; the original stays.
            boxes.msgBoxAnswers = {c.mode == 0 ? ui::vbYes : ui::vbNo};
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            ASSERT_FALSE(editor.isVisible()) << boxTexts().join('|').toStdString();
            const QString file = areaFile(QStringLiteral("RU.LINUX"));
            auto back = reread(file);
            back->GetMessageByNum(back->MessageCount());
            const QString text = back->Message();
            EXPECT_TRUE(text.split(QLatin1Char('\r')).contains(typed)) << shown(text);
            // The base's bytes hold it as a line of its own, once.
            QFile jdt((file.endsWith(QStringLiteral(".jhr"), Qt::CaseInsensitive) ? file.chopped(4) : file) +
                      QStringLiteral(".jdt"));
            ASSERT_TRUE(jdt.open(QIODevice::ReadOnly)) << qPrintable(jdt.fileName());
            const QByteArray bytes = jdt.readAll();
            EXPECT_EQ(bytes.count(c.typed), 1);
            EXPECT_TRUE(bytes.contains("\r" + QByteArray(c.typed) + "\r"));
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
        for (int i = 0; i < 12; ++i) {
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
