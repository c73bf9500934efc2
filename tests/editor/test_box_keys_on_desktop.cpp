// The box of an area that cannot be opened, answered by a key typed at the
// desktop (openbox, xdotool): the key ends that box and nothing else; no box
// comes back that the user did not ask for, and Ctrl+Q then ends the program.
// Clicks and keys go through the X server, as a user's do.
#include "DemoProgram.h"
#include "DesktopBoxes.h"
#include "DesktopHeard.h"
#include "ReaderLog.h"

#include <QMessageBox>
#include <QTreeView>

namespace {

using namespace desktopheard;

class BoxKeysOnDesktop : public HeardOnDesktop {
protected:
    // A click of the desktop at a point of a widget.
    static bool clickAt(Typist &typist, QWidget *widget, QPoint at)
    {
        const QPoint g = widget->mapToGlobal(at);
        return typist.typed({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y()), QStringLiteral("click"),
                             QStringLiteral("1")});
    }
    bool clickArea(Typist &typist, const QString &name)
    {
        const QModelIndex i = w->EchoList->areaModel()->index(rowOf(name), 0);
        if (!i.isValid())
            return false;
        w->EchoList->scrollTo(i);
        settle();
        return clickAt(typist, w->EchoList->viewport(), w->EchoList->visualRect(i).center());
    }
};

} // namespace

// N5020.LOCAL read (a row clicked, End typed), then FIDO7.HUMOR, its .sqd cut
// after its header, clicked: its one box, answered by Return, and on a second
// click by Escape, each typed at the desktop. No other box comes while the
// program waits; Ctrl+Q then ends the program without a box.
TEST_F(BoxKeysOnDesktop, TheBoxOfABrokenAreaAnsweredByAKeyDoesNotComeBack)
{
    if (!testsupport::ReaderLog::inDesktopSession())
        return;
    bool ended = false;
    runProgram([&] {
        RealBoxes desktop(boxes);
        Typist typist;
        QFile sqd(areaFile(QStringLiteral("FIDO7.HUMOR")));
        ASSERT_TRUE(sqd.resize(256));
        QObject::connect(w.get(), &frmMain::unloaded, [&ended] { ended = true; });
        ASSERT_TRUE(soon([&] { return QApplication::activeWindow() == w.get(); })) << "the main window is not active";
        settle();

        for (const char *key : {"Return", "Escape", "Return"}) {
            SCOPED_TRACE(key);
            // The good Squish area read, its list focused at its end.
            ASSERT_TRUE(clickArea(typist, QStringLiteral("N5020.LOCAL")));
            ASSERT_TRUE(soon([&] { return !w->AreaOpening() && w->MailList2->model()->rowCount() > 0; }));
            settle();
            w->MailList2->setFocus();
            ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("Home")}));
            settle();
            ASSERT_TRUE(typist.typed({QStringLiteral("key"), QStringLiteral("End")}));
            settle();
            ASSERT_EQ(desktop.boxes.prompts, QStringList());

            // The broken one: its box, answered by the key as soon as it is up.
            int answered = 0;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box || QApplication::activeWindow() != box || !box->focusWidget() || answered >= desktop.boxes.prompts.size())
                    return;
                ++answered;
                typist.send({QStringLiteral("key"), QString::fromLatin1(key)});
            });
            watch.start(20);
            ASSERT_TRUE(clickArea(typist, QStringLiteral("FIDO7.HUMOR")));
            ASSERT_TRUE(soon([&] { return answered >= 1 && !QApplication::activeModalWidget(); }))
                << "the box stayed: " << answered << " answered, " << desktop.boxes.prompts.size() << " shown, area "
                << w->AreaOpening() << " " << w->MailList2->model()->rowCount() << " current "
                << w->EchoList->currentIndex().row() << " of " << rowOf(QStringLiteral("FIDO7.HUMOR")) << " focus "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
                << " active " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
            // Time for a box the key would bring back.
            for (int i = 0; i < 5; ++i)
                settle();
            watch.stop();
            const QStringList told = desktop.boxes.prompts;
            EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral("\n--\n")).toStdString();
            EXPECT_TRUE(!told.isEmpty() && told[0].contains(QStringLiteral("sqBase::OpenDB")))
                << told.join(QStringLiteral("\n--\n")).toStdString();
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            desktop.boxes.prompts.clear();
            if (HasFailure())
                return;
        }

        // Ctrl+Q ends the program, with no box on the way.
        ASSERT_TRUE(soon([&] { return QApplication::activeWindow() == w.get(); }));
        typist.send({QStringLiteral("key"), QStringLiteral("ctrl+q")});
        EXPECT_TRUE(soon([&] { return ended; })) << "Ctrl+Q did not end the program";
        EXPECT_EQ(desktop.boxes.prompts, QStringList());
    });
    EXPECT_TRUE(ended);
}
