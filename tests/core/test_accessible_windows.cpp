// The windows of the core as a screen reader walks them: announced as a
// window, every object it reads named, nothing that only decorates read.
#include "AccessibleNames.h"
#include "MainRules.h"
#include "Ui.h"
#include "frmAbout.h"
#include "frmDownload.h"
#include "frmPrint.h"
#include "frmStart.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

// As a screen reader already running meets the windows: what they mark for it
// is marked before it is first told of the object.
class ReaderRunning {
public:
    ReaderRunning() { QAccessible::setActive(true); }
    ~ReaderRunning() { QAccessible::setActive(m_was); }

private:
    bool m_was = QAccessible::isActive();
};

TEST(AccessibleWindows, EveryCoreWindowReadsEachObjectByName)
{
    const ReaderRunning reader;
    const struct {
        const char *what;
        std::function<void(std::function<void(QWidget *)>)> open;
    } windows[] = {
        {"download, length unknown",
         [](std::function<void(QWidget *)> check) {
             frmDownload d(QStringLiteral("https://vellora.example.org/vlr-1.1.tar.gz"));
             d.show();
             check(&d);
         }},
        {"download, half way",
         [](std::function<void(QWidget *)> check) {
             frmDownload d(QStringLiteral("https://vellora.example.org/vlr-1.1.tar.gz"));
             d.setProgress(512 * 1024, 1024 * 1024);
             d.show();
             check(&d);
         }},
        {"print preview",
         [](std::function<void(QWidget *)> check) {
             frmPrint p;
             p.show();
             check(&p);
         }},
        {"about box",
         [](std::function<void(QWidget *)> check) {
             frmAbout about;
             about.show();
             check(&about);
         }},
        {"splash",
         [](std::function<void(QWidget *)> check) {
             QPointer<frmStart> splash = frmStart::form();
             ASSERT_TRUE(splash);
             splash->show();
             check(splash);
             frmStart::resetForTesting();
             QCoreApplication::processEvents();
         }},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.what);
        w.open([](QWidget *window) {
            QApplication::processEvents();
            EXPECT_EQ(testsupport::unreadReport(window), "");
        });
    }
}

// Objects a screen reader met without a name: the splash is a window named as
// the program; the picture of every message box is named by its kind.
TEST(AccessibleWindows, SplashAndBoxPicturesAreNamed)
{
    const ReaderRunning reader;
    QPointer<frmStart> splash = frmStart::form();
    ASSERT_TRUE(splash);
    splash->show();
    EXPECT_EQ(testsupport::readerView(splash), QStringLiteral("Window '%1'").arg(MainRules::AppTitle(VLR_VERSION_MAJOR, VLR_VERSION_MINOR, VLR_VERSION_REVISION)));
    EXPECT_TRUE(testsupport::announcedAsWindow(splash));
    frmStart::resetForTesting();
    QCoreApplication::processEvents();

    const struct { int icon; QString picture; } boxes[] = {
        {ui::vbCritical, "Graphic 'Ошибка'"},
        {ui::vbQuestion, "Graphic 'Вопрос'"},
        {ui::vbExclamation, "Graphic 'Предупреждение'"},
        {ui::vbInformation, "Graphic 'Сведения'"},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.picture.toStdString());
        QString picture, unread;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            picture = testsupport::readerView(box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")));
            unread = testsupport::unreadObjects(box).join(QLatin1Char('|'));
            box->button(QMessageBox::Ok)->click();
        });
        ui::MsgBox(QStringLiteral("Текст сообщения"), ui::vbOKOnly | b.icon, QStringLiteral("Заголовок"));
        EXPECT_EQ(picture, b.picture);
        EXPECT_EQ(unread, QString());
    }
}
