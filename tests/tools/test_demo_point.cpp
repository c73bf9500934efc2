// On the demo point, as a new user: find messages across the areas, go to one,
// and save the UU-encoded picture of the netmail through the decode window.
#include "AppWiring.h"
#include "DemoPoint.h"
#include "QtPrint.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "clsEchoNames.h"
#include "frmDecodeUUE.h"
#include "frmFindDialog.h"
#include "frmMain.h"
#include "frmStart.h"
#include "modMain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

// The steps build on each other and share one main window and one scratch folder: the point is
// built, the form loads it, the find window fills its hit list, the first hit moves the main
// window, and the decode window writes the picture that is read back at the end. A failed ASSERT
// ends the run where the later steps would have nothing to work on.
TEST(DemoPointTryout, FindAcrossAreasAndSaveThePicture)
{
    const QString point = testsupport::scratchDir() + QStringLiteral("/demo-point");
    ASSERT_TRUE(DemoPoint::writeSettings(point));
    QString error;
    ASSERT_GT(DemoPoint::build(QStringLiteral(VLR_DEMO_SOURCE), point, &error), 0) << error.toStdString();
    Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));
    Settings::Save(Settings::AllowExternal, QStringLiteral("0"));

    ui::ScriptedUi boxes;
    frmMain::resetForTesting();
    frmMain::hooks() = {};
    frmMain::hooks().Main = [](frmMain *) {
        if (!modCommon::EchoReader)
            modCommon::EchoReader = std::make_shared<clsEchoNames>();
    };
    auto w = std::make_unique<frmMain>();
    ToolsWiring::install(*w);
    ASSERT_TRUE(w->Form_Load());
    if (frmStart *s = frmStart::openForm())
        s->UnloadMe();
    w->resize(900, 600);

    // Ctrl+F, every area, the text.
    w->action(QStringLiteral("mnuFindLetter"))->trigger();
    frmFindDialog *f = frmFindDialog::current();
    ASSERT_TRUE(f);
    f->findChild<QRadioButton *>(QStringLiteral("opAllEchos"))->click();
    f->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QStringLiteral("привет"));
    f->findChild<QPushButton *>(QStringLiteral("cmdBeginFind"))->click();
    QStringList areas;
    // Several hits in one area count once: three in one area and one in another give a size of 2,
    // the least that shows the search went past a single area.
    for (const FindHit &h : f->results().hits())
        if (!areas.contains(h.area))
            areas << h.area;
    EXPECT_GE(areas.size(), 2) << areas.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(f->grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-demo-find.png")));
    // Kept as a value, so the main window can be compared with it after the go-to.
    const FindHit hit = f->results().hit(0);
    f->findChild<QTreeView *>(QStringLiteral("FindList"))->setCurrentIndex(f->results().index(0, 0));
    f->findChild<QPushButton *>(QStringLiteral("cmdGo"))->click();
    EXPECT_EQ(w->EchoList->areaModel()->row(w->EchoList->selectedRow()).Text, hit.area);
    EXPECT_EQ(w->CurrentMsgNum(), hit.tag);
    EXPECT_TRUE(w->MailViewer->textCursor().selectedText().compare(QStringLiteral("привет"), Qt::CaseInsensitive) == 0);

    // The netmail area, then the toolbar's UU button.
    int netmail = -1;
    // The netmail row is told by "1" in its fifth sub-item. If several rows had it, the last would
    // be taken; with none, -1 fails the ASSERT below.
    for (int r = 0; r < w->EchoList->areaModel()->size(); ++r)
        if (w->EchoList->areaModel()->row(r).SubItems[4] == QLatin1String("1"))
            netmail = r;
    ASSERT_GE(netmail, 0);
    w->EchoList->selectRow(netmail);
    w->EchoList_MouseUp(1);
    const QString saveTo = testsupport::scratchDir() + QStringLiteral("/downloads");
    QDir().mkpath(saveTo);
    QStringList rows;
    QTimer poll;
    // The decode window is modal, so the code after trigger() has to wait until it closes. This
    // zero-interval timer runs inside the dialog's own event loop and works its buttons from
    // there. It stops itself first, so a nested loop cannot start the steps twice.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = qobject_cast<frmDecodeUUE *>(QApplication::activeModalWidget());
        if (!d)
            return;
        poll.stop();
        d->findChild<QPushButton *>(QStringLiteral("cmdScan"))->click();
        for (int r = 0; r < d->files().rowCount(); ++r) {
            rows << d->files().rows()[r].displayName + QLatin1Char(' ') + d->files().rows()[r].percentText;
            d->lstFoundedFiles_ItemClick(r);
        }
        d->grab().save(testsupport::scratchDir() + QStringLiteral("/vlr-demo-decode.png"));
        // The folder is queued before the click that asks for it; reject() then closes the dialog
        // and lets trigger() return.
        boxes.textAnswers.push_back(saveTo);
        d->findChild<QPushButton *>(QStringLiteral("cmdDecode"))->click();
        d->reject();
    });
    poll.start(0);
    w->findChild<QAction *>(QStringLiteral("ToolButton21"))->trigger();
    EXPECT_EQ(rows, QStringList{QStringLiteral("Картинка 100%")});
    QImage picture;
    EXPECT_TRUE(picture.load(saveTo + QStringLiteral("/dot.gif")));
    EXPECT_FALSE(picture.isNull());

    w->close();
    // The window goes before the reader and the hooks it may still use.
    w.reset();
    frmStart::resetForTesting();
    modCommon::EchoReader.reset();
    frmMain::hooks() = {};
    QCoreApplication::processEvents();
}
