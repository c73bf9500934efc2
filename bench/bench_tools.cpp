// Searching an area and scanning it for UU files, over JAM areas of 1,000 and
// 10,000 messages (one in fifty carries a small UU section), and the scan of
// areas where every message is one section of a two-part file. Reports time
// per message.
#include "BenchRun.h"
#include "FindResultsModel.h"
#include "Ui.h"
#include "jamBase.h"
#include "modFind.h"
#include "modUUCode.h"

#include <QApplication>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace {

// Set by main before the benchmarks run. areaOf builds its file paths from it, so the directory
// object has to outlive bench::runAll.
QTemporaryDir *g_dir = nullptr;

// Answers each dialog at once, message boxes with OK and the rest with an empty or refused result,
// so a timed run cannot stop to wait for a user.
class QuietUi : public ui::Backend {
public:
    int msgBox(QWidget *, const QString &, int, const QString &) override { return ui::vbOK; }
    std::optional<QString> inputBox(QWidget *, const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<std::pair<QFont, QColor>> fontDialog(QWidget *, const QFont &, const QColor &) override { return std::nullopt; }
    std::optional<QColor> colorDialog(QWidget *, const QColor &) override { return std::nullopt; }
    QString folderDialog(QWidget *, const QString &, const QString &) override { return QString(); }
    QString fileDialog(const ui::FileDialogRequest &) override { return QString(); }
    bool printDialog(QWidget *, QPrinter &) override { return false; }
};

// A JAM area of `count` messages from one sender to All, made once per run;
// `fill` gives message i its subject and text.
QString areaOf(const QString &name, int count, const std::function<void(jamBase &, int)> &fill)
{
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count. Without this record each call would write the messages into the same area again.
    static std::map<QString, QString> made;
    const QString path = g_dir->path() + QLatin1Char('/') + name + QString::number(count) + QStringLiteral(".jhr");
    if (made.count(path))
        return path;
    for (int i = 0; i < count; ++i) {
        // A new object for each message, so nothing set for one carries over into the next.
        jamBase b;
        b.setDBName(path);
        b.setFrom(QStringLiteral("Ivan Petrov"));
        b.setFromAddr(QStringLiteral("2:5020/9.1"));
        b.setrTo(QStringLiteral("All"));
        fill(b, i);
        b.setMessageFlags(0x01000001);
        b.WriteMessage();
    }
    made[path] = path;
    return path;
}

QString baseOf(int count)
{
    // The message texts here end their lines with a lone CR, so the CR LF pairs of the section are
    // cut down to match.
    const QString uu = modUUCode::EncodeSection(QStringLiteral("pic.gif"), QByteArray(300, 'x')).replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    return areaOf(QStringLiteral("area"), count, [&uu](jamBase &b, int i) {
        // Four messages in a row share a subject: i = 28 to 31 all get number 7.
        b.setSubj(QStringLiteral("Тема номер ") + QString::number(i / 4));
        b.setMessage(QStringLiteral("Привет всем!\rЭто тестовое сообщение.\r").repeated(10) + (i % 50 == 0 ? uu : QString()));
    });
}

// Every message a section: message 2k+1 holds part 1 and message 2k+2 part 2 of file k.
QString sectionsBaseOf(int count)
{
    return areaOf(QStringLiteral("sections"), count, [](jamBase &b, int i) {
        const QString file = QStringLiteral("f%1.bin").arg(i / 2);
        b.setSubj(file);
        // Only the first part, at even i, gets the "begin" line. The data line is a full UU line:
        // 'M' means 45 bytes (77 - 32), which take 60 characters.
        b.setMessage(QStringLiteral("section %1 of 2 of file %2\r").arg(i % 2 + 1).arg(file)
                     + (i % 2 == 0 ? QStringLiteral("begin 644 ") + file + QStringLiteral("\r") : QString())
                     + QStringLiteral("M") + QString(60, QLatin1Char('!')) + QStringLiteral("\r"));
    });
}

// Making and opening the area happens before the timed loop, so only clearing the list and
// searching are measured.
void find(benchmark::State &state, const QString &text, bool inSubject, bool inText)
{
    jamBase b;
    b.setDBName(baseOf(int(state.range(0))));
    b.OpenDB();
    FindResultsModel list;
    for (auto _ : state) {
        modFind::ClearFindResults(list);
        modFind::FindInBase(b, text, list, QStringLiteral("AREA"), inSubject, inText, false, false, false);
    }
    // Counts messages, not passes: 10 iterations over 1,000 messages are 10,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The text occurs in none of the generated messages, so this times a search without hits.
void BM_FindInText(benchmark::State &state) { find(state, QStringLiteral("нет такого"), false, true); }

// At 1,000 messages the subject numbers run from 0 to 249. The text occurs in 7 and in 70 to 79,
// which is 11 subjects or 44 messages.
void BM_FindInSubject(benchmark::State &state) { find(state, QStringLiteral("номер 7"), true, false); }

void scanUUE(benchmark::State &state, const QString &path)
{
    jamBase b;
    b.setDBName(path);
    b.OpenDB();
    modUUCode::ScanHooks hooks;
    int rows = 0;
    hooks.addRow = [&rows](const modUUCode::AttachmentRow &) { ++rows; };
    for (auto _ : state)
        modUUCode::FindUUE(b, hooks);
    // The count is otherwise unused; this keeps the compiler from dropping it.
    benchmark::DoNotOptimize(rows);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Uses the same area as the find benchmarks, since areaOf keys its record by path.
void BM_FindUUE(benchmark::State &state) { scanUUE(state, baseOf(int(state.range(0)))); }

void BM_FindUUESections(benchmark::State &state) { scanUUE(state, sectionsBaseOf(int(state.range(0)))); }

} // namespace

BENCHMARK(BM_FindInText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInSubject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindUUE)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindUUESections)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Declared before the application and the backend, so it is destroyed after them.
    QTemporaryDir dir;
    g_dir = &dir;
    bench::useScratch(dir);
    QApplication app(argc, argv);
    QuietUi quiet;
    ui::setBackend(&quiet);
    jamBase::setYieldHook(nullptr);
    modFind::setYieldHook([](bool) {});
    bench::runAll(argc, argv);
    // The backend is a local object, so its pointer is withdrawn before it goes out of scope.
    ui::setBackend(nullptr);
    return 0;
}
