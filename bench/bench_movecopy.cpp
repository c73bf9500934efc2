// A message into a generated JAM area of 1,000 or 100,000 messages: saved new
// by the object that has the area open (as the editor saves it), copied and
// moved from another area (as the list's commands do, through a fresh object
// for the target), and the first copy of a session into the large area, read
// before or not. A copy or a move should cost about what the new message
// costs, whatever the area's size. Each run reports time per message.
#include "BenchRun.h"
#include "GeneratedJam.h"
#include "MoveCopy.h"
#include "jamBase.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace {

QTemporaryDir *g_dir = nullptr;

// A JAM area of `count` messages with the subfields a tosser writes.
QString makeBase(const QString &name, int count)
{
    const QString stem = g_dir->path() + QLatin1Char('/') + name + QLatin1Char('.');
    for (const char *ext : {"jhr", "jdx", "jdt", "jlr"})
        QFile::remove(stem + QLatin1String(ext));
    genjam::Base base;
    base.count = count;
    base.textRepeats = 20;
    base.threadSize = 4;
    base.subfields = [](int i, ByteWriter &s) {
        genjam::subfield(s, 4, "2:5020/" + QByteArray::number(i % 900) + " " + QByteArray::number(0x10000000 + i, 16));
        genjam::subfield(s, 7, "hpt 1.9");
        genjam::subfield(s, 2, "Ivan Petrov");
        genjam::subfield(s, 3, "All");
        genjam::subfield(s, 6, "Subject " + QByteArray::number(i / 4));
        genjam::subfield(s, 2001, "5020/1 " + QByteArray::number(10 + i % 90));
    };
    genjam::write(stem, base);
    return stem + QStringLiteral("jhr");
}

// The environment the list's commands give: the area's name is its base's stem.
MoveCopyEnv envFor(const std::map<QString, QString> &areas)
{
    MoveCopyEnv env;
    env.echoFileByName = [areas](const QString &area) {
        const auto it = areas.find(area);
        return it == areas.end() ? QString() : it->second;
    };
    env.createBase = [](const QString &path) { return MessageBase::createForPath(path); };
    return env;
}

// A new message saved by the object that opened the area.
void BM_NewMessage(benchmark::State &state)
{
    jamBase b;
    b.setDBName(makeBase(QStringLiteral("new"), int(state.range(0))));
    b.OpenDB();
    for (auto _ : state) {
        b.setFrom(QStringLiteral("Ivan Petrov"));
        b.setFromAddr(QStringLiteral("2:5020/9.1"));
        b.setrTo(QStringLiteral("All"));
        b.setrToAddr(QString());
        b.setSubj(QStringLiteral("Тема"));
        b.setMessage(QStringLiteral("Привет всем!\rЭто тестовое сообщение.\r"));
        b.setMessageFlags(0x01000001);
        b.setReplayTo(0);
        if (b.WriteMessage() != 0)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
}

// Message k of a small open area copied, or moved, into the large one.
void copyOrMove(benchmark::State &state, bool move)
{
    const int iterations = int(state.max_iterations);
    const QString target = makeBase(move ? QStringLiteral("moveto") : QStringLiteral("copyto"), int(state.range(0)));
    jamBase source;
    source.setDBName(makeBase(move ? QStringLiteral("movefrom") : QStringLiteral("copyfrom"), iterations + 1));
    source.setEchoName(QStringLiteral("SOURCE"));
    source.OpenDB();
    const MoveCopyEnv env = envFor({{QStringLiteral("TARGET"), target}});
    qint32 k = 0;
    for (auto _ : state) {
        const MoveCopyOutcome o = MoveCopyMessages(source, BaseTypeCode::Jam, ++k, move, {QStringLiteral("TARGET")}, env);
        if (o.written.size() != 1 || (move && !o.sourceDeleted))
            state.SkipWithError("not written");
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_CopyInto(benchmark::State &state) { copyOrMove(state, false); }
void BM_MoveInto(benchmark::State &state) { copyOrMove(state, true); }

// The first copy of the session into the large area: each run's target is a
// fresh copy of its files, opened before (as when the user has read the
// area) or not.
void firstCopy(benchmark::State &state, bool openedBefore)
{
    const QString made = makeBase(QStringLiteral("firstto"), int(state.range(0)));
    const QString madeStem = made.left(made.size() - 3);
    jamBase source;
    source.setDBName(makeBase(QStringLiteral("firstfrom"), int(state.max_iterations) + 1));
    source.setEchoName(QStringLiteral("SOURCE"));
    source.OpenDB();
    qint32 k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString stem = g_dir->path() + QStringLiteral("/first%1%2.").arg(openedBefore ? 1 : 0).arg(k);
        for (const char *ext : {"jhr", "jdx", "jdt", "jlr"}) {
            QFile::remove(stem + QLatin1String(ext));
            QFile::copy(madeStem + QLatin1String(ext), stem + QLatin1String(ext));
        }
        const QString target = stem + QStringLiteral("jhr");
        if (openedBefore) {
            jamBase reader;
            reader.setDBName(target);
            reader.OpenDB();
        }
        const MoveCopyEnv env = envFor({{QStringLiteral("TARGET"), target}});
        state.ResumeTiming();
        const MoveCopyOutcome o = MoveCopyMessages(source, BaseTypeCode::Jam, ++k, false, {QStringLiteral("TARGET")}, env);
        if (o.written.size() != 1)
            state.SkipWithError("not written");
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_FirstCopyInto(benchmark::State &state) { firstCopy(state, false); }
void BM_FirstCopyIntoOpened(benchmark::State &state) { firstCopy(state, true); }

} // namespace

BENCHMARK(BM_NewMessage)->Arg(1000)->Arg(100000)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyInto)->Arg(1000)->Arg(100000)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveInto)->Arg(1000)->Arg(100000)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstCopyInto)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstCopyIntoOpened)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    bench::useScratch(dir);
    QApplication app(argc, argv);
    jamBase::setYieldHook(nullptr);
    bench::runAll(argc, argv);
    return 0;
}
