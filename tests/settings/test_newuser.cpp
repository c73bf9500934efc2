// A new user's first run: the main window opens the settings window because no
// configuration is set; after OK it starts with what was chosen, and the
// settings command later changes it again.
#include "ComObject.h"
#include "MessageColors.h"
#include "ScriptedUi.h"
#include "SettingsKeys.h"
#include "SettingsStoreFixture.h"
#include "Ui.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmStart.h"
#include "modMain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The echo-area reader as both windows call it; it lists no areas.
class NewUserReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ConfigFile READ ConfigFile WRITE setConfigFile)
    Q_PROPERTY(QString EchosCount READ EchosCount)
    Q_PROPERTY(qint32 TosserCount READ TosserCount)
public:
    QString ConfigFile() const { return m_config; }
    void setConfigFile(const QString &v) { m_config = v; }
    QString EchosCount() const { return QStringLiteral("0"); }
    qint32 TosserCount() const { return 5; }
    Q_INVOKABLE void ParseConfig() { ++parsed; }
    Q_INVOKABLE QString TosserName(qint32 id) const { return QStringLiteral("Tosser %1").arg(id); }
    Q_INVOKABLE qint32 TosserHeuristicAnalyzer(const QString &) { return 2; }
    Q_INVOKABLE QString GetEchoFileByName(const QString &) { return QString(); }
    int parsed = 0;

private:
    QString m_config;
};

// Steps for the settings window, run once it is shown modally; then OK.
std::function<void(frmOptions &)> g_steps;

void showSettings(QWidget *owner)
{
    QTimer::singleShot(0, [] {
        auto *w = qobject_cast<frmOptions *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        if (g_steps)
            g_steps(*w);
        w->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    });
    frmOptions::ShowModal(owner);
}

} // namespace

TEST(NewUser, ChoosesSettingsAndTheMainWindowFollows)
{
    FreshStore store;
    ui::ScriptedUi boxes;
    ui::setAppTitle(QStringLiteral("Vellora 1.0 build 7"));
    Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));
    frmMain::resetForTesting();
    frmMain::hooks() = {};
    frmMain::setYieldHook([] {});
    auto *reader = new NewUserReader;
    modCommon::EchoReader = com::Object(reader, [](QObject *o) { delete o; });
    frmMain::hooks().Main = [](frmMain *) {};
    int shown = 0;
    auto main = std::make_unique<frmMain>();
    frmMain::hooks().ShowOptions = [&] {
        ++shown;
        showSettings(main.get());
    };

    // First run: the configuration path and a colour and a font.
    boxes.textAnswers = {QStringLiteral("/home/fido/hpt/config")};
    boxes.colorAnswers = {QColor(0x10, 0x20, 0x30)};
    QFont courier(QStringLiteral("Courier New"));
    courier.setPointSize(11);
    boxes.fontAnswers = {std::make_pair(courier, QColor(Qt::black))};
    g_steps = [](frmOptions &w) {
        w.findChild<QPushButton *>(QStringLiteral("cmdSelectBase"))->click();
        w.findChild<QPushButton *>(QStringLiteral("cmdMainText"))->click();
        w.findChild<QPushButton *>(QStringLiteral("cmdSelectFont(0)"))->click();
    };
    ASSERT_TRUE(main->Form_Load());
    if (frmStart *s = frmStart::openForm())
        s->UnloadMe();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(reader->ConfigFile(), QStringLiteral("/home/fido/hpt/config"));
    EXPECT_EQ(reader->parsed, 1);
    EXPECT_EQ(Settings::Get(Settings::TosserId), QStringLiteral("2"));
    EXPECT_EQ(ColorMainText, 0x302010);
    EXPECT_EQ(main->EchoList->font().pointSize(), 11);

    // The settings command: another colour; the window reloads with it.
    boxes.colorAnswers = {QColor(0xAA, 0xBB, 0xCC)};
    g_steps = [](frmOptions &w) {
        EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("txtBasePath"))->text(), QStringLiteral("/home/fido/hpt/config"));
        EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("lblEcholistFont"))->text(), QStringLiteral("Courier New - Regular - 11pt"));
        w.findChild<QPushButton *>(QStringLiteral("cmdMainText"))->click();
    };
    main->mnuOptions_Click();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(reader->parsed, 2);
    EXPECT_EQ(ColorMainText, 0xCCBBAA);
    EXPECT_TRUE(boxes.boxes().isEmpty());

    main->close();
    main.reset();
    frmStart::resetForTesting();
    modCommon::EchoReader.reset();
    frmMain::hooks() = {};
    frmMain::setYieldHook({});
    g_steps = nullptr;
}

#include "test_newuser.moc"
