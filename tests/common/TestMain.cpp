// Each test process runs under one QApplication (offscreen) with its own
// registry and data folder in a temporary directory.
#include "ReaderLog.h"
#include "ReaderSupport.h"
#include "TestSupport.h"
#include "TypeAhead.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
QTemporaryDir *g_scratch = nullptr;

// While a listener is registered on the AT-SPI bus, Qt's bridge holds each
// key typed until the registry has offered it to keystroke listeners and
// hands it on a few turns of the loop later, as one no listener took. The
// checks' listener takes no keys: in a reader session they are handed on at
// once, as the bridge would, so a key reaches the control it was typed at
// before the next one. While a test's own screen reader listens (ReaderEar),
// or a test asks for it (ReaderLog::KeysThroughBridge),
// keys take the bridge's real path.
class TestApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *e) override
    {
        const bool key = e->spontaneous() && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease);
        if (key && m_readerSession && testsupport::ReaderLog::keysThroughBridge() && bridgeTakes(receiver, e))
            return true;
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
    // The bridge's own filter has the key first, as when the reader's
    // listener registered last (after the program's own filter that sees
    // keys before it). It keeps a copy of each key it takes until the
    // reader answers, and drops the copy unfreed when the key's window is
    // gone by then (a late answer): LeakSanitizer does not count what it
    // allocates here, and nothing of the program runs here.
    bool bridgeTakes(QObject *receiver, QEvent *e)
    {
        if (!m_bridge) {
            QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration();
            auto *bridge = platform ? dynamic_cast<QObject *>(platform->accessibility()) : nullptr;
            const QList<QObject *> parts = bridge ? bridge->findChildren<QObject *>() : QList<QObject *>();
            for (QObject *part : parts)
                if (qstrcmp(part->metaObject()->className(), "QSpiApplicationAdaptor") == 0)
                    m_bridge = part;
        }
        if (!m_bridge)
            return false;
        // The program's filter that sees each key before the bridge still does.
        if (!m_ahead)
            m_ahead = findChild<QObject *>(QStringLiteral("KeysBeforeTheBridge"), Qt::FindDirectChildrenOnly);
        if (m_ahead && m_ahead->eventFilter(receiver, e))
            return true;
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler bridgesOwn;
#endif
        return m_bridge->eventFilter(receiver, e);
    }

    const bool m_readerSession = qEnvironmentVariableIsSet("VLR_READER_SESSION");
    QPointer<QObject> m_bridge;
    QPointer<QObject> m_ahead;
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
    g_scratch = nullptr;
    return rc;
}
