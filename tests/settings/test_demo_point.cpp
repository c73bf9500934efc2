// The demo point as a new user meets it: the main window starts on it, the
// settings command opens the settings window, a colour and the list fonts are
// changed, OK, and the main window shows them after its start-up runs again.
#include "ComObject.h"
#include "DemoPoint.h"
#include "MessageColors.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "SettingsStoreFixture.h"
#include "Ui.h"
#include "VbColor.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmStart.h"
#include "modMain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

TEST(DemoPointSettings, ColourAndListFontReachTheMainWindow)
{
    FreshStore store;
    ui::ScriptedUi boxes;
    ui::setAppTitle(QStringLiteral("vlr"));
    const QString point = testsupport::scratchDir() + QStringLiteral("/settings-demo-point");
    ASSERT_TRUE(DemoPoint::writeSettings(point));
    QString error;
    ASSERT_GT(DemoPoint::build(QStringLiteral(VLR_DEMO_SOURCE), point, &error), 0) << error.toStdString();
    Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));

    const QString progId = QStringLiteral("Tosscfg.clsEchoNames");
    ASSERT_TRUE(com::RegisterClass(progId, testsupport::binDir() + QStringLiteral("/Tosscfg.so")));
    modCommon::EchoReader = com::CreateObject(progId);
    ASSERT_TRUE(modCommon::EchoReader);

    frmMain::resetForTesting();
    frmMain::hooks() = {};
    frmMain::hooks().Main = [](frmMain *) {};
    auto main = std::make_unique<frmMain>();
    frmMain::hooks().ShowOptions = [&main] { frmOptions::ShowModal(main.get()); };
    ASSERT_TRUE(main->Form_Load());
    if (frmStart *s = frmStart::openForm())
        s->UnloadMe();
    ASSERT_TRUE(boxes.boxes().isEmpty());
    const QString shots = qEnvironmentVariable("VLR_SETTINGS_SHOTS");
    if (!shots.isEmpty())
        main->grab().save(shots + QStringLiteral("/demo-main-before.png"));

    const QColor text(0x20, 0x60, 0xA0);
    boxes.colorAnswers = {text};
    QFont listFont(QStringLiteral("DejaVu Sans Mono"));
    listFont.setPointSize(13);
    listFont.setBold(true);
    QFont areaFont(QStringLiteral("DejaVu Serif"));
    areaFont.setPointSize(12);
    boxes.fontAnswers = {std::make_pair(listFont, QColor(Qt::black)), std::make_pair(areaFont, QColor(Qt::black))};
    bool ran = false;
    // The steps run once the window has shown and laid itself out.
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<frmOptions *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        ran = true;
        // The demo point's echo processor is chosen on the first page.
        auto *tabs = w->findChild<QTabBar *>(QStringLiteral("opTabStrip"));
        auto *hpt = w->findChild<QRadioButton *>(QStringLiteral("optTosser(2)"));
        ASSERT_NE(hpt, nullptr);
        EXPECT_EQ(hpt->text(), QStringLiteral("HPT 1.4"));
        EXPECT_TRUE(hpt->isChecked());
        EXPECT_TRUE(hpt->isVisibleTo(w));
        w->findChild<QPushButton *>(QStringLiteral("cmdMainText"))->click();
        w->findChild<QPushButton *>(QStringLiteral("cmdSelectFont(1)"))->click();
        w->findChild<QPushButton *>(QStringLiteral("cmdSelectFont(0)"))->click();
        EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lblTreeViewFont"))->text(),
                  QStringLiteral("DejaVu Sans Mono - Bold - 13pt"));
        if (!shots.isEmpty()) {
            for (int t = 0; t < tabs->count(); ++t) {
                tabs->setCurrentIndex(t);
                QApplication::processEvents();
                w->grab().save(shots + QStringLiteral("/demo-settings-page%1.png").arg(t + 1));
            }
        }
        w->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    }); });
    main->action(QStringLiteral("mnuOptions"))->trigger();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(boxes.boxes().isEmpty());

    EXPECT_EQ(ColorMainText, VbColor::fromQColor(text));
    EXPECT_EQ(main->MailViewer->palette().color(QPalette::Text), text);
    for (QTreeView *list : {main->MailList, main->MailList2}) {
        EXPECT_EQ(list->font().family(), QStringLiteral("DejaVu Sans Mono"));
        EXPECT_EQ(list->font().pointSize(), 13);
        EXPECT_TRUE(list->font().bold());
    }
    EXPECT_EQ(main->EchoList->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(main->EchoList->font().pointSize(), 12);
    // The demo's own settings went through the window unchanged.
    EXPECT_EQ(Settings::Get(Settings::TosserId), QStringLiteral("2"));
    EXPECT_EQ(Settings::Get(Settings::cfgMsgBase), DemoPoint::configPath(point));
    EXPECT_EQ(modCommon::GetSettingValue(QStringLiteral("Options"), QStringLiteral("Netmail Dir0"), QString()),
              point + QStringLiteral("/netmail"));
    if (!shots.isEmpty())
        main->grab().save(shots + QStringLiteral("/demo-main-after.png"));

    main->close();
    main.reset();
    frmStart::resetForTesting();
    modCommon::EchoReader.reset();
    frmMain::hooks() = {};
}
