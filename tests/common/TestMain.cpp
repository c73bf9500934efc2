// Each test process runs under one QApplication (offscreen) with its own
// registry and data folder in a temporary directory.
#include "ReaderLog.h"
#include "ReaderSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QTemporaryDir *g_scratch = nullptr;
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
    QApplication app(argc, argv);
    // As the program does at its start.
    ui::InstallReaderSupport();
    testsupport::ReaderLog::awaitBridge();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    g_scratch = nullptr;
    return rc;
}
