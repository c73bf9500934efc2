// A second opening of the editor that arrives while the first one still
// yields: the program, run as main() runs it on the demo point, opens a message
// of a JAM area in the editor from the list's context menu (Shift+F10, Enter),
// and at a yield of that opening the user double-clicks another row of the
// list, which opens that message. The first opening goes on with its own base
// and shows its message; the second one only brings the editor forward.
#include "DemoProgram.h"
#include "YieldSeam.h"

#include <QMenu>
#include <QTest>

namespace {

class OpeningAgain : public DemoProgramRun {};

} // namespace

TEST_F(OpeningAgain, ADoubleClickAtAYieldOfAnOpeningLeavesTheFirstOpeningWhole)
{
    Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
    runProgram([this] {
        ASSERT_NO_FATAL_FAILURE(openArea(QStringLiteral("RU.LINUX")));
        for (int k = 1;; ++k) {
            SCOPED_TRACE(QStringLiteral("a double click at yield %1 of the opening").arg(k).toStdString());
            ASSERT_NO_FATAL_FAILURE(clickRow(2));
            QApplication::setActiveWindow(w.get());
            w->MailList2->setFocus();
            // The context menu by its key, its default entry by Enter.
            QTest::keyClick(w->MailList2, Qt::Key_F10, Qt::ShiftModifier);
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->activeAction(), w->action(QStringLiteral("mcOpenMail")));
            bool clicked = false;
            {
                YieldSeam seam([&](int n) {
                    if (n != k || clicked)
                        return;
                    // The row below the one being opened.
                    const QRect row = w->MailList2->visualRect(w->MailList2->model()->index(2, 0));
                    QTest::mouseDClick(w->MailList2->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
                    clicked = true;
                });
                QTest::keyClick(menu, Qt::Key_Return);
                QCoreApplication::processEvents();
            }
            ASSERT_TRUE(editor.isVisible());
            EXPECT_EQ(editor.EditorMode(), 99);
            EXPECT_EQ(editor.EditorMsgNum(), 2);
            EXPECT_TRUE(boxTexts().isEmpty()) << qPrintable(boxTexts().join(QLatin1Char('|')));
            boxes.clear();
            editor.settxtChangeFlag(false);
            editor.close();
            QCoreApplication::processEvents();
            if (!clicked)
                break; // the opening yields fewer times
        }
    });
}
