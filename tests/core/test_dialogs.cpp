/*
 * Runs the save, open, colour, font and folder dialogs of modCommonDialog against answers queued
 * in a ScriptedUi, then checks the result and the request that was recorded. Filter, filter index
 * and titles are variables of the namespace, so a test sets them before the call that reads them.
 * An empty answer queue acts as a cancelled dialog. The last test has no ScriptedUi and drives a
 * real QFileDialog, because it is about window focus.
 */
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "VbColor.h"
#include "modCommonDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace modCommonDialog;

TEST(CommonDialog, Helpers)
{
    // The result keeps its trailing separator, so a path that already ends in one comes back
    // unchanged and a bare file name gives an empty text. Both kinds of slash count.
    EXPECT_EQ(DirectoryOfPath(QStringLiteral("C:\\Fido\\areas.bbs")), QStringLiteral("C:\\Fido\\"));
    EXPECT_EQ(DirectoryOfPath(QStringLiteral("C:\\Fido\\")), QStringLiteral("C:\\Fido\\"));
    EXPECT_EQ(DirectoryOfPath(QStringLiteral("areas.bbs")), QString());
    EXPECT_EQ(DirectoryOfPath(QStringLiteral("/home/u/fido/areas.bbs")), QStringLiteral("/home/u/fido/"));
    // The length is given because the text contains nulls; without it the expected string would
    // end after "a".
    EXPECT_EQ(PipesToNulls(QStringLiteral("a|b|")), QString::fromUtf16(u"a\0b\0", 4));
    // "*.*" must become "*", since Qt would otherwise hide names without a dot. A pattern already
    // written in the label is replaced, not repeated.
    EXPECT_EQ(FilterToNameFilters(QStringLiteral("All Files (*.*)|*.*|Text Files(*.txt)|*.txt|")),
              (QStringList{QStringLiteral("All Files (*)"), QStringLiteral("Text Files (*.txt)")}));
    EXPECT_EQ(FilterToNameFilters(QStringLiteral("Pictures|*.bmp;*.gif")), QStringList{QStringLiteral("Pictures (*.bmp *.gif)")});
}

TEST(CommonDialog, SaveAppendsPresetExtensionOnlyWhenMissing)
{
    const QString dir = testsupport::scratchDir();
    // The index counts from 1, as in the filter text: 2 selects *.txt and its extension, 1 selects
    // *.* which has none to append. A null typed text stands for cancel.
    const struct { const char *what; int index; QString typed; QString expected; } cases[] = {
        {"index 2 appends", 2, dir + "/letter", dir + "/letter.txt"},
        {"already has it", 2, dir + "/letter.txt", dir + "/letter.txt"},
        {"case of the extension ignored", 2, dir + "/LETTER.TXT", dir + "/LETTER.TXT"},
        {"index 1 appends nothing", 1, dir + "/letter", dir + "/letter"},
        {"blanks trimmed", 1, "  " + dir + "/x  ", dir + "/x"},
        {"cancel", 2, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new ScriptedUi for each row keeps shown down to the one dialog of that row.
        ui::ScriptedUi boxes;
        boxes.textAnswers.push_back(c.typed);
        DialogFilter = QStringLiteral("All Files (*.*)|*.*|Text Files(*.txt)|*.txt|");
        DialogFilterIndex = c.index;
        SaveDialogTitle = QStringLiteral("Сохранить");
        // The folder offered comes from the first argument and the file name from the second;
        // "old.txt" itself is not offered.
        EXPECT_EQ(ShowSaveDialog(dir + QStringLiteral("/old.txt"), QStringLiteral("msg.txt")), c.expected);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("save"));
        EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Сохранить"));
        EXPECT_EQ(boxes.shown[0].file.directory, dir + QLatin1Char('/'));
        EXPECT_EQ(boxes.shown[0].file.fileName, QStringLiteral("msg.txt"));
        // The request counts filters from 0, one less than DialogFilterIndex.
        EXPECT_EQ(boxes.shown[0].file.filterIndex, c.index - 1);
    }
}

TEST(CommonDialog, SaveAsksBeforeReplacing)
{
    const QString existing = testsupport::scratchDir() + QStringLiteral("/exists.txt");
    // The question appears only for a file that is there, so it has to be written first.
    ASSERT_TRUE(testsupport::writeFile(existing, "old"));
    DialogFilter = QStringLiteral("Text Files(*.txt)|*.txt|");
    DialogFilterIndex = 1;
    for (int answer : {ui::vbYes, ui::vbNo}) {
        ui::ScriptedUi boxes;
        boxes.textAnswers.push_back(existing);
        boxes.msgBoxAnswers.push_back(answer);
        // Answering No gives the same empty result as a cancelled dialog, so a caller needs just
        // one check.
        EXPECT_EQ(ShowSaveDialog(QString()), answer == ui::vbYes ? existing : QString());
        // boxes() holds the message boxes alone; the save dialog is recorded in shown.
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.boxes()[0].prompt.contains(existing));
    }
}

TEST(CommonDialog, OpenReturnsExactlyTheChosenPath)
{
    ui::ScriptedUi boxes;
    boxes.textAnswers.push_back(QStringLiteral("/a/b.txt"));
    DialogFilter = QStringLiteral("All Files (*.*)|*.*|");
    DialogFilterIndex = 1;
    OpenDialogTitle = QStringLiteral("Открыть");
    // The offered name is 300 characters long, far longer than the answer, and nothing of it may
    // remain in the result.
    EXPECT_EQ(ShowOpenDialog(QString(), QString(300, QLatin1Char('x'))), QStringLiteral("/a/b.txt"));
    EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("open"));
}

TEST(CommonDialog, ColourAndFont)
{
    ui::ScriptedUi boxes;
    qint32 white = 0xFFFFFF;
    // With no answer queued the dialog counts as cancelled. -1 cannot be mistaken for a colour,
    // since those run from 0 to 0xFFFFFF.
    EXPECT_EQ(ShowColorDialog(white), -1);
    boxes.colorAnswers.push_back(QColor(0x11, 0x22, 0x33));
    // Red sits in the lowest byte: 0x11, 0x22, 0x33 become 0x332211.
    EXPECT_EQ(ShowColorDialog(white), 0x332211);

    qint32 colour = 255;
    EXPECT_FALSE(ShowFontDialog(QFont(QStringLiteral("Arial")), colour).has_value());
    // The colour is passed by reference and must keep its value when the dialog is cancelled.
    EXPECT_EQ(colour, 255);
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPointSizeF(10.26);
    chosen.setBold(true);
    boxes.fontAnswers.push_back(std::make_pair(chosen, QColor(0, 0, 255)));
    const auto f = ShowFontDialog(QFont(QStringLiteral("Arial")), colour);
    ASSERT_TRUE(f.has_value());
    // The size is rounded to one decimal, 10.26 to 10.3.
    EXPECT_DOUBLE_EQ(f->pointSizeF(), 10.3);
    EXPECT_TRUE(f->bold());
    EXPECT_EQ(colour, 0xFF0000);
}

TEST(CommonDialog, FolderCancelGivesEmpty)
{
    ui::ScriptedUi boxes;
    BrowseDialogTitle = QStringLiteral("Папка");
    EXPECT_EQ(BrowseForFolder(QStringLiteral("/tmp")), QString());
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Папка"));
}

// The desktop's file dialog, a name typed and Enter: the window system hands
// the focus back to the owner as the dialog closes, at times while the list of
// completions is still open. Once the dialog is gone the owner is the active
// window, its control takes the keys and a screen reader reads it as active.
TEST(CommonDialog, TheOwnerIsActiveAgainAfterTheFileDialog)
{
    const QString dir = testsupport::scratchDir();
    const QString file = dir + QStringLiteral("/points.pnt");
    ASSERT_TRUE(testsupport::writeFile(file, QByteArrayLiteral("Boss,2:5020/1\r\n")));
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("owner"));
    auto *list = new QListWidget(&owner);
    list->addItem(QStringLiteral("row"));
    owner.show();
    owner.activateWindow();
    // Activation is granted by the window system some time after the request, so the test waits
    // before it relies on focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    list->setFocus();

    for (const bool listOpen : {true, false}) {
        SCOPED_TRACE(listOpen ? "completions open" : "completions closed");
        // An ASSERT inside the lambda leaves only the lambda. This flag tells the test whether the
        // steps ran to their end.
        bool driven = false;
        // Queued before fileDialog() is called, because that call blocks in its own event loop;
        // the timer fires inside that loop, when the dialog is already the active modal widget.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            // The window system's part: the dialog takes the focus, then the list, then the owner.
            d->windowHandle()->requestActivate();
            QCoreApplication::processEvents();
            ASSERT_EQ(QApplication::activeWindow(), d);
            auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            name->setFocus();
            QTest::keyClicks(name, QStringLiteral("points.pnt"));
            if (listOpen) {
                // The completions as they pop up under the name.
                auto *completions = new QListWidget(name);
                // The popup flag turns the child list into a window of its own, which is what
                // activePopupWidget() reports.
                completions->setWindowFlags(Qt::Popup);
                completions->addItem(QStringLiteral("points.pnt"));
                completions->show();
                completions->windowHandle()->requestActivate();
                QCoreApplication::processEvents();
                ASSERT_EQ(QApplication::activePopupWidget(), completions);
            }
            // Enter: the dialog closes and the focus goes back to the owner at once.
            QObject::connect(d, &QDialog::finished, &owner, [&owner] {
                owner.windowHandle()->requestActivate();
                QCoreApplication::processEvents();
            });
            auto *buttons = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Open));
            buttons->button(QDialogButtonBox::Open)->click();
            driven = true;
        });
        ui::FileDialogRequest r;
        r.owner = &owner;
        r.title = QStringLiteral("Select PointList");
        r.directory = dir;
        const QString chosen = ui::backend().fileDialog(r);
        ASSERT_TRUE(driven);
        EXPECT_EQ(QFileInfo(chosen).fileName(), QStringLiteral("points.pnt"));
        // Focus changes still in the queue must be delivered before the final state is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::activeWindow(), &owner);
        EXPECT_EQ(QApplication::focusWidget(), list);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&owner);
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->state().active);
    }
}
