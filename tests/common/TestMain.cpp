// Each test process runs under one QApplication (offscreen) with its own
// registry and data folder in a temporary directory.
#include "ReaderLog.h"
#include "ReaderSupport.h"
#include "TestSupport.h"
#include "TypeAhead.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a buffer where LeakSanitizer does not see it held.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {
QTemporaryDir *g_scratch = nullptr;

// While a listener is registered on the AT-SPI bus, Qt's bridge holds each
// key typed until the registry has offered it to keystroke listeners and
// hands it on a few turns of the loop later, as one no listener took. The
// checks' listener takes no keys: in a reader session they are handed on at
// once, as the bridge would, so a key reaches the control it was typed at
// before the next one. While a test's own screen reader listens (ReaderEar),
// or a test asks for it (ReaderLog::KeysThroughBridge), keys take the
// bridge's real path: its own filter, installed by the bridge itself.
class TestApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *e) override
    {
        const bool key = e->spontaneous() && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease);
        if (key && m_readerSession && testsupport::ReaderLog::keysThroughBridge() && receiver->isWindowType()) {
            // The bridge keeps a copy of each key it takes until the reader
            // answers, and drops it unfreed when the key's window is gone by
            // then: LeakSanitizer does not count what is allocated here.
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler bridgesOwn;
#endif
            return QApplication::notify(receiver, e);
        }
        if (!m_readerSession || testsupport::ReaderLog::keysThroughBridge() || !key)
            return QApplication::notify(receiver, e);
        const auto *k = static_cast<QKeyEvent *>(e);
        QKeyEvent handed(k->type(), k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(), k->nativeModifiers(),
                         k->text(), k->isAutoRepeat(), quint16(k->count()), k->device());
        const bool done = QApplication::notify(receiver, &handed);
        e->setAccepted(handed.isAccepted());
        return done;
    }

private:
    const bool m_readerSession = qEnvironmentVariableIsSet("VLR_READER_SESSION");
};
}

QString testsupport::scratchDir() { return g_scratch->path(); }

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Where the built program folder and the fixtures are.
    if (qEnvironmentVariableIsEmpty("VLR_BIN_DIR"))
        qputenv("VLR_BIN_DIR", VLR_TEST_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("VLR_FIXTURES"))
        qputenv("VLR_FIXTURES", VLR_TEST_FIXTURES);
    QTemporaryDir scratch;
    g_scratch = &scratch;
    qputenv("VLR_REGISTRY", (scratch.path() + QStringLiteral("/registry.db")).toLocal8Bit());
    qputenv("VLR_DATA", (scratch.path() + QStringLiteral("/data")).toLocal8Bit());
    TestApplication app(argc, argv);
    // As the program does at its start.
    ui::InstallReaderSupport();
    TypeAhead::install();
    testsupport::ReaderLog::awaitBridge();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // fcitx5's and ibus's plug-ins call their daemon as windows go, and Qt's
    // D-Bus leaves a call a busy daemon has not answered at the end: under
    // such an input method leaks are looked for now, before the application goes.
    if (const QByteArray im = qgetenv("QT_IM_MODULE"); im.startsWith("fcitx") || im == "ibus")
        __lsan_do_leak_check();
#endif
    g_scratch = nullptr;
    return rc;
}
