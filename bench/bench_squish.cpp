// Time per message on generated Squish bases.
#include "ByteReader.h"
#include "SquishKit.h"
#include "sqBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <map>
#include <unistd.h>

namespace {

// Set by main before the benchmarks run; baseOf and BM_OneWrite build their paths from it and
// don't check for null.
QTemporaryDir *g_dir = nullptr;

// name.sqd/.sqi with n messages as a tosser writes them: MSGID, PID and TZUTC
// in the control information, a 1 KiB text ending in SEEN-BY and PATH lines;
// built once per size.
QString baseOf(int n)
{
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count; the map lets those calls share one base.
    static std::map<int, QString> made;
    if (auto it = made.find(n); it != made.end())
        return it->second;
    const QString path = g_dir->path() + QStringLiteral("/area%1").arg(n);
    ByteWriter frames, index;
    const QByteArray ctrl("\x01MSGID: 2:5020/1 12345678\x01PID: hpt 1.9\x01TZUTC: 0300");
    const QByteArray text = QByteArray(1024, 't') + "\rSEEN-BY: 5020/1 52\r\x01PATH: 5020/1\r";
    quint32 prev = 0;
    for (int i = 0; i < n; ++i) {
        // The frames are gathered without the base header that precedes them in the file, so its
        // size is added to get a file offset; the first frame starts at SqBaseHeader::Size.
        const quint32 ofs = quint32(SqBaseHeader::Size + frames.size());
        SqFrameHeader f;
        f.prev_frame = prev;
        // The next offset can be computed before that frame exists because the lengths are fixed:
        // 50 bytes of control information and 1058 of text after the two headers. The last frame
        // gets 0, which ends the chain.
        f.next_frame = i + 1 < n ? ofs + SqFrameHeader::Size + SqMsgHeader::Size + ctrl.size() + text.size() : 0;
        // Both lengths leave out the frame header itself; being equal, they say that the frame has
        // no spare room.
        f.msg_length = f.frame_length = quint32(SqMsgHeader::Size + ctrl.size() + text.size());
        f.clen = quint32(ctrl.size());
        f.write(frames);
        SqMsgHeader h;
        h.attr = Fma::SQ_MSGUID | (i % 2 ? Fma::SQ_READ : 0);
        h.from = "Sender " + QByteArray::number(i);
        h.to = "All";
        h.subj = "Subject " + QByteArray::number(i);
        h.date_written = 0x63C032CF;
        // Ids run from 1 to n and the index record must carry the same one. The base header's uid
        // is one past them: for 1,000 messages the ids end at 1000 and uid is 1001.
        h.umsgid = quint32(i + 1);
        h.write(frames);
        frames.bytes(ctrl);
        frames.bytes(text);
        SqIndexRecord x;
        x.ofs = ofs;
        x.umsgid = quint32(i + 1);
        // Hash of the same name as h.to; change both together, or the index no longer agrees with
        // the message.
        x.hash = SquishHash("All");
        x.write(index);
        // Links the next frame back to this one, and after the loop gives last_frame; with no
        // messages it stays 0.
        prev = ofs;
    }
    SqBaseHeader hdr;
    hdr.num_msg = hdr.high_msg = quint32(n);
    hdr.uid = quint32(n + 1);
    hdr.begin_frame = n ? SqBaseHeader::Size : 0;
    hdr.last_frame = prev;
    // The offset just past the last frame, which is also the length of the .sqd file.
    hdr.end_frame = quint32(SqBaseHeader::Size + frames.size());
    ByteWriter all;
    hdr.write(all);
    all.bytes(frames.data());
    QFile d(path + ".sqd"), i(path + ".sqi");
    d.open(QIODevice::WriteOnly);
    d.write(all.data());
    i.open(QIODevice::WriteOnly);
    i.write(index.data());
    made[n] = path + ".sqd";
    return made[n];
}

void BM_OpenDbAndEveryHeader(benchmark::State &state)
{
    const int n = int(state.range(0));
    sqBase b;
    b.setDBName(baseOf(n));
    for (auto _ : state) {
        b.OpenDB();
        for (qint32 k = 1; k <= b.MessageCount(); ++k)
            b.GetHeadesByNum(k);
        benchmark::DoNotOptimize(b.Subj());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Resident bytes of the process.
qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm counts resident pages: 1200 pages of 4096 bytes give 4,915,200.
    return f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// The first run in this process, on a trimmed heap: the time of OpenDB, of
// every GetHeadesByNum and of every GetHeadesByNumForTree after it, and the
// memory the open base adds: in all, per message, and as a share of the bytes
// its frame and message headers take in the .sqd. Registered first.
void BM_FirstRunAndMemory(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString path = baseOf(n);
    for (auto _ : state) {
        state.PauseTiming();
        // Hands freed heap pages back to the system. Otherwise the base could fill memory left
        // over from building the files, and the resident size would grow by less than the base
        // really takes.
        malloc_trim(0);
        const qint64 before = residentBytes();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        sqBase b;
        b.setDBName(path);
        b.OpenDB();
        const double openMs = double(t.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        // Taken while b is still alive and before any header is asked for, so it shows what OpenDB
        // alone leaves in memory.
        const double added = double(residentBytes() - before);
        state.ResumeTiming();
        t.restart();
        for (qint32 k = 1; k <= b.MessageCount(); ++k)
            b.GetHeadesByNum(k);
        const double headersMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        for (qint32 k = 1; k <= b.MessageCount(); ++k)
            b.GetHeadesByNumForTree(k);
        const double treeMs = double(t.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(b.Subj());
        state.counters["open_ms"] = openMs;
        // The times add up from stage to stage: 100 ms to open, 50 for the headers and 25 for the
        // tree show as 100, 150 and 175.
        state.counters["open_headers_ms"] = openMs + headersMs;
        state.counters["open_headers_tree_ms"] = openMs + headersMs + treeMs;
        state.counters["added_MB"] = added / 1048576.0;
        state.counters["added_per_msg"] = added / n;
        state.counters["added_per_header_bytes"] = added / (double(n) * (SqFrameHeader::Size + SqMsgHeader::Size));
    }
}

// The first run: a new object opens the base and reads every header, then the
// threaded list's pass.
void BM_FirstOpenAllHeadersAndTree(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString path = baseOf(n);
    for (auto _ : state) {
        // Made anew in each iteration, so nothing kept in an object from an earlier pass shortens
        // the open; making and destroying it is timed too.
        sqBase b;
        b.setDBName(path);
        b.OpenDB();
        for (qint32 k = 1; k <= b.MessageCount(); ++k)
            b.GetHeadesByNum(k);
        for (qint32 k = 1; k <= b.MessageCount(); ++k)
            b.GetHeadesByNumForTree(k);
        benchmark::DoNotOptimize(b.Subj());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_OneText(benchmark::State &state)
{
    sqBase b;
    b.setDBName(baseOf(int(state.range(0))));
    b.OpenDB();
    for (auto _ : state) {
        // The same middle message each time, number 500 of 1,000.
        b.GetMessageByNum(b.MessageCount() / 2);
        benchmark::DoNotOptimize(b.Message());
    }
}

void BM_OneWrite(benchmark::State &state)
{
    // A copy per size, so the shared bases keep their counts.
    const QString src = baseOf(int(state.range(0)));
    const QString dst = g_dir->path() + QStringLiteral("/write%1.sqd").arg(state.range(0));
    // QFile::copy does not overwrite, so a copy left by an earlier call for this size must go
    // first, or the run would start on a base that has already grown.
    QFile::remove(dst);
    // Swaps the last letter to name the index: write1000.sqd becomes write1000.sqi. Both files
    // must be replaced together, since the index holds offsets into the other.
    QFile::remove(dst.chopped(1) + 'i');
    QFile::copy(src, dst);
    QFile::copy(src.chopped(1) + 'i', dst.chopped(1) + 'i');
    sqBase b;
    b.setDBName(dst);
    b.setFrom("Bench");
    b.setFromAddr("2:5020/1");
    b.setrTo("All");
    b.setSubj("write");
    b.setMessage(QString(1024, QLatin1Char('w')));
    for (auto _ : state)
        benchmark::DoNotOptimize(b.WriteMessage());
}

} // namespace

// Benchmarks run in the order they are registered. Put after the others, this one would measure a
// process whose heap and caches they had already used; more than one iteration would do the same.
BENCHMARK(BM_FirstRunAndMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstOpenAllHeadersAndTree)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDbAndEveryHeader)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneWrite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    // Set before a benchmark makes its first base, so that the data folder is the temporary one.
    qputenv("VLR_DATA", dir.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir = nullptr;
    return 0;
}
