// Generated JAM bases of 1,000 / 10,000 / 100,000 messages. Each run reports
// time per message (items_per_second); the first reports the memory an open
// base adds.
#include "BenchRun.h"
#include "CodePage.h"
#include "GeneratedJam.h"
#include "jamBase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <malloc.h>
#include <map>
#include <sys/resource.h>

namespace {

QTemporaryDir *g_dir = nullptr;

// One base per size, made once, as a tosser writes an echo area: per header
// MSGID, PID, TZUTC, sender, addressee, subject, SEEN-BY and
// PATH (about 215 bytes with the fixed part); threads of 4.
QString baseOf(int count)
{
    static std::map<int, QString> made;
    if (auto it = made.find(count); it != made.end())
        return it->second;
    const QString stem = g_dir->path() + QStringLiteral("/area") + QString::number(count) + QLatin1Char('.');
    const QByteArray names[] = {"Ivan Petrov", "Sergey Ivanov", "Alexander Smirnov", "Oleg Kuznetsov"};
    genjam::Base base;
    base.count = count;
    base.textRepeats = 20;
    base.threadSize = 4;
    base.subfields = [&names](int i, ByteWriter &s) {
        const bool root = i % 4 == 0;
        const auto msgId = [](int k) { return "2:5020/" + QByteArray::number(k % 900) + " " + QByteArray::number(0x10000000 + k, 16); };
        genjam::subfield(s, 4, msgId(i));
        genjam::subfield(s, 7, "hpt 1.9");
        genjam::subfield(s, 2000, "TZUTC: 0300");
        genjam::subfield(s, 2, names[i % 4]);
        genjam::subfield(s, 3, "All");
        genjam::subfield(s, 6, (root ? QByteArray() : QByteArray("Re: ")) + CodePage::toCp866(QStringLiteral("Тема ")) + QByteArray::number(i / 4));
        genjam::subfield(s, 2001, "5020/1 " + QByteArray::number(10 + i % 90));
        genjam::subfield(s, 2002, "5020/" + QByteArray::number(i % 900));
    };
    genjam::write(stem, base);
    made[count] = stem + QStringLiteral("jhr");
    return made[count];
}

void reportMemory(benchmark::State &state)
{
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
}

// Resident and peak resident bytes of the process; the peak can be reset.
qint64 statusBytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The first run in this process, on a trimmed heap: the time of OpenDB, of
// every GetHeadesByNum after it and of every GetHeadesByNumForTree after
// those, and the memory the open base adds as a share of its .jhr: what stays
// after OpenDB and the peak while it runs. Registered first.
void BM_FirstRunAndMemory(benchmark::State &state)
{
    const QString path = baseOf(int(state.range(0)));
    const double jhrSize = double(QFileInfo(path).size());
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const qint64 before = statusBytes("VmRSS:");
        resetPeak();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        jamBase b;
        b.setDBName(path);
        b.OpenDB();
        const double openMs = double(t.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        const qint64 after = statusBytes("VmRSS:"), peak = statusBytes("VmHWM:");
        state.ResumeTiming();
        t.restart();
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNum(n);
            benchmark::DoNotOptimize(b.Subj());
        }
        const double headersMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNumForTree(n);
            benchmark::DoNotOptimize(b.ReplayFirst());
        }
        const double treeMs = double(t.nsecsElapsed()) / 1e6;
        state.counters["open_ms"] = openMs;
        state.counters["open_headers_ms"] = openMs + headersMs;
        state.counters["open_headers_tree_ms"] = openMs + headersMs + treeMs;
        state.counters["jhr_MB"] = jhrSize / 1048576.0;
        state.counters["header_bytes_per_msg"] = (jhrSize - 1024) / double(state.range(0));
        state.counters["added_per_jhr"] = double(after - before) / jhrSize;
        state.counters["peak_added_per_jhr"] = double(peak - before) / jhrSize;
    }
}

// The first run: a new object opens the base and reads every header, as the
// message list does when an area is opened.
void BM_FirstOpenAndAllHeaders(benchmark::State &state)
{
    const QString path = baseOf(int(state.range(0)));
    for (auto _ : state) {
        jamBase b;
        b.setDBName(path);
        b.OpenDB();
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNum(n);
            benchmark::DoNotOptimize(b.Subj());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same and the threaded list's pass.
void BM_FirstOpenAllHeadersAndTree(benchmark::State &state)
{
    const QString path = baseOf(int(state.range(0)));
    for (auto _ : state) {
        jamBase b;
        b.setDBName(path);
        b.OpenDB();
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNum(n);
            benchmark::DoNotOptimize(b.Subj());
        }
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNumForTree(n);
            benchmark::DoNotOptimize(b.ReplayFirst());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenDB(benchmark::State &state)
{
    const QString path = baseOf(int(state.range(0)));
    jamBase b;
    b.setDBName(path);
    for (auto _ : state) {
        b.OpenDB();
        benchmark::DoNotOptimize(b.MessageCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    reportMemory(state);
}

void BM_OpenAndAllHeaders(benchmark::State &state)
{
    const QString path = baseOf(int(state.range(0)));
    jamBase b;
    b.setDBName(path);
    for (auto _ : state) {
        b.OpenDB();
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNum(n);
            benchmark::DoNotOptimize(b.Subj());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    reportMemory(state);
}

void BM_AllHeaders(benchmark::State &state)
{
    jamBase b;
    b.setDBName(baseOf(int(state.range(0))));
    b.OpenDB();
    for (auto _ : state)
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNum(n);
            benchmark::DoNotOptimize(b.From());
        }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AllTreeHeaders(benchmark::State &state)
{
    jamBase b;
    b.setDBName(baseOf(int(state.range(0))));
    b.OpenDB();
    for (auto _ : state)
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNumForTree(n);
            benchmark::DoNotOptimize(b.ReplayFirst());
        }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OneMessageText(benchmark::State &state)
{
    jamBase b;
    b.setDBName(baseOf(int(state.range(0))));
    b.OpenDB();
    const qint32 mid = b.MessageCount() / 2;
    for (auto _ : state) {
        b.GetMessageByNum(mid);
        benchmark::DoNotOptimize(b.Message());
    }
}

// A copy of the generated base of `messages` messages, named `name` and the
// count, so that the generated one stays as it is; its .jhr path.
QString copyOfBase(int messages, const char *name)
{
    const QString src = baseOf(messages);
    const QString stem = g_dir->path() + QLatin1Char('/') + QLatin1String(name) + QString::number(messages) + QLatin1Char('.');
    for (const char *ext : {"jhr", "jdx", "jdt"}) {
        QFile::remove(stem + QLatin1String(ext));
        QFile::copy(src.left(src.size() - 3) + QLatin1String(ext), stem + QLatin1String(ext));
    }
    return stem + QStringLiteral("jhr");
}

// Writes into a copy, so that the generated base stays as it is. Each write
// replies to the first message of another thread, spread over the whole area,
// so reply chains stay as short as in a real one.
void BM_OneWrite(benchmark::State &state)
{
    jamBase b;
    b.setDBName(copyOfBase(int(state.range(0)), "w"));
    b.OpenDB();
    const qint32 roots = qint32(state.range(0) / 4);
    qint32 k = 0;
    for (auto _ : state) {
        b.setFrom(QStringLiteral("Ivan Petrov"));
        b.setFromAddr(QStringLiteral("2:5020/9.1"));
        b.setrTo(QStringLiteral("All"));
        b.setrToAddr(QStringLiteral("2:5020/1"));
        b.setSubj(QStringLiteral("Re: Тема"));
        b.setMessage(QStringLiteral("Привет!\r"));
        b.setMessageFlags(0x01000001);
        b.setReplayTo(1 + 4 * qint32((qint64(k++) * 7919) % roots));
        if (b.WriteMessage() != 0)
            state.SkipWithError("write failed");
    }
}

// One message written by an object made for that write alone, as a copy or
// a move makes one for its target: it has read no table of the area.
void BM_OneWriteByANewObject(benchmark::State &state)
{
    const QString jhr = copyOfBase(int(state.range(0)), "n");
    for (auto _ : state) {
        jamBase b;
        b.setDBName(jhr);
        b.setFrom(QStringLiteral("Ivan Petrov"));
        b.setFromAddr(QStringLiteral("2:5020/9.1"));
        b.setrTo(QStringLiteral("All"));
        b.setrToAddr(QStringLiteral("2:5020/1"));
        b.setSubj(QStringLiteral("Тема"));
        b.setMessage(QStringLiteral("Привет!\r"));
        b.setMessageFlags(0x01000001);
        if (b.WriteMessage() != 0)
            state.SkipWithError("write failed");
    }
}

} // namespace

BENCHMARK(BM_FirstRunAndMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstOpenAndAllHeaders)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstOpenAllHeadersAndTree)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDB)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndAllHeaders)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllHeaders)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTreeHeaders)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneMessageText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneWrite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneWriteByANewObject)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
