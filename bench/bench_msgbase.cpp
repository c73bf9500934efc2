// Opening a netmail folder of 10,000 *.MSG files and reading every header.
// Reports the time per message.
#include "ByteReader.h"
#include "msgBase.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// folder() writes this many files and perMessage() divides by the same number, so the per-message
// time holds only while both use this constant.
constexpr int kMessages = 10000;

// Cuts the name to width - 1 bytes and fills up with zeros, so a field has exactly `width` bytes
// and ends in a zero: "Addressee" in 36 is 9 bytes and 27 zeros. A wrong width would shift every
// field after it.
QByteArray nameField(const QByteArray &name, qsizetype width)
{
    QByteArray f = name.left(width - 1);
    f.append(QByteArray(width - f.size(), '\0'));
    return f;
}

// One folder for the whole run, written once.
const QString &folder()
{
    static QTemporaryDir dir;
    static QString path;
    // Only the first call finds the path empty and writes the files; the static folder is removed
    // when the program ends.
    if (path.isEmpty()) {
        path = dir.path();
        for (int i = 1; i <= kMessages; ++i) {
            ByteWriter w;
            w.bytes(nameField("Sender " + QByteArray::number(i), 36));
            w.bytes(nameField("Addressee", 36));
            w.bytes(nameField("Subject of message " + QByteArray::number(i), 72));
            w.bytes(nameField("05 Jan 04  09:05:03", 20));
            for (qint16 v : {0, 2, 1, 0, 5020, 5030})
                w.i16(v);
            w.i32(1700000000 + i);
            w.i32(1700000000 + i);
            for (qint16 v : {0, 0x0100, 0})
                w.i16(v);
            // The literal is split before CHRS because C is a hex digit: "\x01C" would be read as
            // one character and swallow the letter.
            QByteArray text = "\x01INTL 2:5030/2 2:5020/1\r\x01MSGID: 2:5020/1 " + QByteArray::number(i, 16)
                + "\r\x01PID: bench\r\x01" "CHRS: CP866 2\r";
            for (int line = 0; line < 20; ++line)
                text += "A line of the message text, long enough to look like one.\r";
            w.bytes(text);
            w.u8(0);
            QFile f(dir.path() + QStringLiteral("/%1.msg").arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.write(w.data());
        }
    }
    return path;
}

void perMessage(benchmark::State &state)
{
    // The rate is messages per second over all iterations, and inverting it gives seconds per
    // message: an iteration of 50 ms over 10,000 messages shows as 5 µs.
    state.counters["per_message"] = benchmark::Counter(double(kMessages), benchmark::Counter::kIsIterationInvariantRate
                                                                           | benchmark::Counter::kInvert);
}

void BM_MsgOpenDB(benchmark::State &state)
{
    msgBase b;
    b.setDBName(folder());
    for (auto _ : state) {
        b.OpenDB();
        benchmark::DoNotOptimize(b.MessageCount());
    }
    perMessage(state);
}
BENCHMARK(BM_MsgOpenDB)->Unit(benchmark::kMillisecond);

void BM_MsgReadAllHeaders(benchmark::State &state)
{
    msgBase b;
    b.setDBName(folder());
    // Opened outside the loop, so that only the header reads are timed.
    b.OpenDB();
    for (auto _ : state) {
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNum(n);
            benchmark::DoNotOptimize(b.Subj());
        }
    }
    perMessage(state);
}
BENCHMARK(BM_MsgReadAllHeaders)->Unit(benchmark::kMillisecond);

void BM_MsgOpenAndReadAllHeaders(benchmark::State &state)
{
    msgBase b;
    b.setDBName(folder());
    for (auto _ : state) {
        b.OpenDB();
        for (qint32 n = 1; n <= b.MessageCount(); ++n) {
            b.GetHeadesByNum(n);
            // The status is read here too, so this time is not just the sum of the two benchmarks
            // above.
            b.GetMessageStatusByNum(n);
            benchmark::DoNotOptimize(b.From());
        }
    }
    perMessage(state);
}
BENCHMARK(BM_MsgOpenAndReadAllHeaders)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Writes the files before the first benchmark starts; the benchmarks then get the ready path.
    folder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
