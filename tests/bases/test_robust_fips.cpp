// FIPS bases under damage: random mutations of a small sound area (.hdr,
// .mes and areas.wwd), and named rows for the classic faults.
#include "CodePage.h"
#include "FipsRecords.h"
#include "RobustBase.h"
#include "clsFIPS_Base.h"

using namespace robust;

namespace {

// Builds a small FIPS area in memory, damages it and checks that reading it gives the expected
// message counts and leaves the files on disk unchanged. soundFips supplies the files as a map
// from name to bytes; one test passes them to runFuzz, the other applies one named fault per row
// to a new copy, writes that to a clean folder and reads it back. Numeric offsets in the rows must
// follow the record layouts, so a layout change means changing them too.
FipsAreaRecord area(const QByteArray &baseName, qint32 count, qint32 lastRead)
{
    FipsAreaRecord a;
    a.BaseFileName = baseName.leftJustified(FipsAreaRecord::BaseFileNameWidth, '\0', true);
    a.Name = QByteArray("SU.GENERAL").leftJustified(101, '\0');
    a.MessageCount = count;
    a.ReadCounter = 1;
    a.LastRead = lastRead;
    return a;
}

// Three messages of AREA1 (texts with control and SEEN-BY lines) and an
// areas.wwd with another area before it.
Snapshot soundFips()
{
    const QByteArray texts[] = {"Hello\r\x01MSGID: 2:5020/1 1\rSEEN-BY: 5020/1\r\x01PATH: 5020/1\r", "Second\r",
                                QByteArray(300, 'x')};
    // The text file starts with TextBase zero bytes, which stored offsets do not count.
    QByteArray hdr, mes(FipsHeaderRecord::TextBase, '\0');
    int k = 0;
    for (const QByteArray &t : texts) {
        FipsHeaderRecord r;
        r.Subject = CodePage::toCp866(QStringLiteral("Тема %1").arg(k)).leftJustified(72, '\0');
        r.DateText = QByteArray("05 Jan 03  09:04:00").leftJustified(20, '\0');
        r.ToName = QByteArray("All").leftJustified(36, '\0');
        r.FromName = QByteArray("Sender").leftJustified(36, '\0');
        r.Status = k == 1 ? qint32(FipsHeaderRecord::ReadMark) : 0;
        // Must be taken before the text is appended: the offsets come out as 0, 55 and 62.
        r.TextOffset = qint32(mes.size() - FipsHeaderRecord::TextBase);
        r.TextLength = qint32(t.size());
        r.FromZone = 2, r.FromNet = 5020, r.FromNode = 1;
        r.ToZone = 2, r.ToNet = 5020, r.ToNode = 2;
        r.ReplyTo = k == 1 ? 1 : 0;
        hdr += FipsRecords::writeHeader(r);
        mes += t;
        ++k;
    }
    Snapshot s;
    s.insert(QStringLiteral("AREA1.hdr"), hdr);
    s.insert(QStringLiteral("AREA1.mes"), mes);
    s.insert(QStringLiteral("areas.wwd"), FipsRecords::writeArea(area("OTHER", 5, 1)) + FipsRecords::writeArea(area("AREA1", 3, 2)));
    return s;
}

QString hdrOf(const QString &dir) { return dir + QStringLiteral("/AREA1.hdr"); }

// Overwrites four bytes in place, low byte first, without a bounds check, so at + 4 must not
// exceed the array's size.
void put32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

} // namespace

TEST(RobustFips, RandomDamageNeverCrashesOrWrites)
{
    FuzzSpec spec;
    spec.name = "fips";
    spec.typeCode = BaseTypeCode::Fips;
    spec.files = soundFips();
    spec.dbName = hdrOf;
    spec.echo = hdrOf;
    // Integer division drops a partial record at the end, so only whole headers count towards the
    // limit.
    spec.maxCount = [](const Snapshot &s) { return s.value(QStringLiteral("AREA1.hdr")).size() / FipsHeaderRecord::Size; };
    spec.cases = 200;
    runFuzz(spec);
}

TEST(RobustFips, ClassicFaults)
{
    const Snapshot sound = soundFips();
    const auto hdr = [](Snapshot &s) -> QByteArray & { return s[QStringLiteral("AREA1.hdr")]; };
    const auto wwd = [](Snapshot &s) -> QByteArray & { return s[QStringLiteral("areas.wwd")]; };
    // OTHER's record fills the first Size bytes, so AREA1's fields are at this offset plus their
    // own.
    const qsizetype second = FipsAreaRecord::Size; // AREA1's record
    struct Row {
        const char *what;
        std::function<void(Snapshot &)> spoil;
        // Follows the whole headers in AREA1.hdr: one byte cut from three records leaves 2.
        qint32 count;
        // Follows areas.wwd instead, so a cut header file still gives 3, while a negative count or
        // a cut area record gives 0.
        qint32 countByEcho;
    };
    // In the wrap row, 0x7FFFFFF0 + 0x7FFFFFFF is 0xFFFFFFEF, or -17 as a signed 32-bit value, so
    // a plain end-of-text check in 32 bits would pass.
    const Row rows[] = {
        {"sound", [](Snapshot &) {}, 3, 3},
        {"text offset and length wrap 32 bits",
         [&](Snapshot &s) { put32(hdr(s), 180, 0x7FFFFFF0); put32(hdr(s), 184, 0x7FFFFFFF); }, 3, 3},
        {"text offset most negative", [&](Snapshot &s) { put32(hdr(s), 238 + 180, 0x80000000); }, 3, 3},
        {"reply to past the base", [&](Snapshot &s) { put32(hdr(s), 238 + 214, 0x7FFFFFFF); }, 3, 3},
        {"header cut inside the last record", [&](Snapshot &s) { hdr(s).chop(1); }, 2, 3},
        {"area count -1", [&](Snapshot &s) { put32(wwd(s), second + 474, 0xFFFFFFFF); }, 3, 0},
        {"area count most negative", [&](Snapshot &s) { put32(wwd(s), second + 474, 0x80000000); }, 3, 0},
        {"area record cut", [&](Snapshot &s) { wwd(s).chop(1); }, 3, 0},
        {"text file missing", [](Snapshot &s) { s.remove(QStringLiteral("AREA1.mes")); }, 3, 3},
    };
    ui::ScriptedUi ui;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A copy per row keeps one fault from carrying over into the next.
        Snapshot files = sound;
        row.spoil(files);
        const QString dir = cleanDir(QStringLiteral("robust_fips_rows"));
        writeAll(dir, files);
        // Taken after the damaged files are written, so the final comparison shows only changes
        // made by reading.
        const Snapshot before = snapshot(dir);
        ui.clear();
        clsFIPS_Base b;
        b.setDBName(hdrOf(dir));
        EXPECT_EQ(readEverything(b, hdrOf(dir)), row.count);
        EXPECT_EQ(b.MessageCountByEcho(hdrOf(dir)), row.countByEcho);
        EXPECT_EQ(changedFiles(before, snapshot(dir)), QStringList());
    }
}
