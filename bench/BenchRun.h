#pragma once
// What every benchmark program over the program's own code does around its
// benchmarks: offscreen windows, its registry and data folder in `scratch`,
// then Google Benchmark's run.
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace bench {

inline void useScratch(const QTemporaryDir &scratch)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VLR_REGISTRY", (scratch.path() + QStringLiteral("/registry.db")).toLocal8Bit());
    qputenv("VLR_DATA", (scratch.path() + QStringLiteral("/data")).toLocal8Bit());
}

inline void runAll(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace bench
