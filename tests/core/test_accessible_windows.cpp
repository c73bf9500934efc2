// The windows of the core as a screen reader walks them: announced as a
// window, every object it reads named, nothing that only decorates read.
#include "AccessibleNames.h"
#include "frmAbout.h"
#include "frmDownload.h"
#include "frmPrint.h"
#include "frmStart.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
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
