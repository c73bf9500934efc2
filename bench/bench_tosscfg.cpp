// ParseConfig over an HPT configuration of 5,000 areas: a main file and ten
// include files of 500 areas each, groups spread so both sort passes work.
#include "RegistryStore.h"
#include "Registry.h"
#include "clsEchoNames.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Path of the main file, set by writeConfig; the benchmark reads it, so writeConfig has to run
// first.
QString g_config;

void writeConfig(const QString &dir, int areas, int files)
{
    QByteArray main = "# generated point configuration\n";
    // Whole division: `areas` should be a multiple of `files`, or the remainder is not written.
    // 5,000 / 10 gives 500 per file.
    const int perFile = areas / files;
    for (int f = 0; f < files; ++f) {
        const QString inc = dir + QStringLiteral("/areas%1.inc").arg(f);
        main += "include " + inc.toUtf8() + "\n";
        QByteArray text;
        for (int i = 0; i < perFile; ++i) {
            // 7919 shares no factor with 5,000, so each number from 0 to 4,999 comes up exactly
            // once: indexes 0, 1 and 2 give 0, 2919 and 838.
            const int n = (f * perFile + i) * 7919 % areas; // names out of order
            // The group letter is A to E by n % 5, so area 2919 is in group E and area 838 in
            // group D.
            text += "EchoArea RU.AREA" + QByteArray::number(n) + " /var/fido/jam/area" + QByteArray::number(n)
                + " -b Jam -g " + char('A' + n % 5) + " -d \"Area number " + QByteArray::number(n)
                + "\" -a 2:5020/1.5 2:5020/1 2:5020/2\n";
        }
        QFile out(inc);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(inc));
    }
    g_config = dir + QStringLiteral("/config");
    QFile out(g_config);
    if (!out.open(QIODevice::WriteOnly) || out.write(main) != main.size())
        qFatal("cannot write the configuration");
}

void BM_ParseConfigHpt5000(benchmark::State &state)
{
    for (auto _ : state) {
        // A new object for each pass, so no pass starts with areas parsed by an earlier one. Its
        // construction and destruction are timed too.
        clsEchoNames e;
        e.setConfigFile(g_config);
        e.ParseConfig();
        // A wrong count marks the run as failed instead of letting it report a time for an
        // incomplete parse.
        if (e.EchosCount() != QStringLiteral("5000"))
            state.SkipWithError("wrong area count");
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ParseConfigHpt5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform when QApplication is constructed, so this has to come first;
    // "offscreen" needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("VLR_REGISTRY", (dir.path() + QStringLiteral("/registry.db")).toLocal8Bit());
    QApplication app(argc, argv);
    Registry::SaveRegString(Registry::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Options"),
                            QStringLiteral("TosserId"), QStringLiteral("2"));
    writeConfig(dir.path(), 5000, 10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
