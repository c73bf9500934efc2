// JAM bases under damage: random mutations of a small sound base, and named
// rows for the classic faults of lengths, offsets and counts.
#include "CodePage.h"
#include "JamRecords.h"
#include "RobustBase.h"
#include "SettingsKeys.h"
#include "jamBase.h"
#include "test_jam_fixture.h"

using namespace robust;

namespace {

// Three messages with the usual subfields, kludges and reply links, texts,
// and a last-read record of the user.
Snapshot soundJam(std::vector<quint32> *headerOffsets = nullptr)
{
    jamfx::Base base;
    jamfx::Msg a, b, c;
    a.subs = jamfx::usual("Sender", "All", "Subject", "2:5020/1.7 1234abcd");
    a.subs.push_back({Jam::Pid, "Vellora 1.0"});
    a.subs.push_back({Jam::Kludge, "TID: tosser 1"});
    // The literal is split after \x01 because C is a hex digit: written in one piece, the escape
    // would run on into CHRS and give \x01C.
    a.text = "Hello\r\x01" "CHRS: CP866 2\rSEEN-BY: 5020/1\r";
    a.reply1st = 2;
    b.subs = {{Jam::Subject, "=?koi8-r?Q?=F0=D2=C9?="}, {Jam::SenderName, "Other"}, {Jam::ReplyId, "2:5020/1.7 1234abcd"},
              {Jam::Kludge, "REPLYTO 2:5020/9 UUCP"}};
    b.text = "Reply\r";
    b.replyTo = 1;
    b.replyNext = 3;
    b.attr |= Jam::MsgRead;
    c.subs = jamfx::usual("Third", "Sysop", "Re: Subject", "2:5020/1.7@fidonet 1234abce");
    c.attr |= Jam::MsgDeleted;
    c.text = QByteArray(300, 'x');
    c.replyTo = 1;
    base.msgs = {a, b, c};
    const QString dir = cleanDir(QStringLiteral("robust_jam_sound"));
    const jamfx::Built built = jamfx::build(base, dir);
    // The offsets exist after the build alone. ClassicFaults needs them to aim damage at fields
    // inside a given message header, while the fuzz test leaves the pointer null.
    if (headerOffsets)
        *headerOffsets = built.headerOffsets;
    // The record is four 32-bit numbers, 16 bytes: the CRC of the user's name in CP866, then 1, 2
    // and 3. The rows below rely on this layout: they overwrite bytes 8 and 12, or cut the file to
    // 9 bytes, inside the third number.
    ByteWriter lr;
    lr.u32(JamCrc(CodePage::toCp866(Settings::Get(Settings::UserName0))));
    lr.u32(1);
    lr.u32(2); // last read: message 2
    lr.u32(3);
    testsupport::writeFile(dir + QStringLiteral("/area.jlr"), lr.data());
    return snapshot(dir);
}

QString jhrOf(const QString &dir) { return dir + QStringLiteral("/area.jhr"); }

// Overwrites four bytes in place, low byte first, so the file keeps its size and later offsets
// stay valid. The caller must leave four bytes from `at` on. The non-const data() detaches a
// shared array, so a copy can be damaged without touching the sound original.
void put32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

} // namespace

TEST(RobustJam, RandomDamageNeverCrashesOrWrites)
{
    FuzzSpec spec;
    spec.name = "jam";
    spec.typeCode = BaseTypeCode::Jam;
    spec.files = soundJam();
    spec.dbName = jhrOf;
    spec.echo = jhrOf;
    // One table row per whole index record at most.
    spec.maxCount = [](const Snapshot &s) { return s.value(QStringLiteral("area.jdx")).size() / JamIndexRecord::Size; };
    spec.cases = 250;
    runFuzz(spec);
}

TEST(RobustJam, ClassicFaults)
{
    // The rows' lambdas hold this vector by reference, so it must be filled before a row runs and
    // outlive them. The offsets fit every row because each starts from an undamaged copy.
    std::vector<quint32> hdr;
    const Snapshot sound = soundJam(&hdr);
    struct Row {
        const char *what;
        std::function<void(Snapshot &)> spoil;
        qint32 count;
        bool box; // any box while reading everything
    };
    const auto jhr = [](Snapshot &s) -> QByteArray & { return s[QStringLiteral("area.jhr")]; };
    // Places are a header offset plus the field's own: 8 for the subfield area length, 60 and 64
    // for text offset and length, 76 for the first subfield, with its length 4 further on. In the
    // wrap row 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so a check that adds in 32 bits would take
    // the text for one near the start of the file. Damage to a text or subfield still leaves three
    // messages listed; the bad offset in the index loses one.
    const Row rows[] = {
        {"sound", [](Snapshot &) {}, 3, false},
        {"active count huge", [&](Snapshot &s) { put32(jhr(s), 12, 0x7FFFFFFF); }, 3, false},
        {"subfield area length -1", [&](Snapshot &s) { put32(jhr(s), hdr[0] + 8, 0xFFFFFFFF); }, 3, true},
        {"subfield length -1", [&](Snapshot &s) { put32(jhr(s), hdr[1] + 76 + 4, 0xFFFFFFFF); }, 3, false},
        {"subfield length 0x80000000", [&](Snapshot &s) { put32(jhr(s), hdr[2] + 76 + 4, 0x80000000); }, 3, false},
        {"text length -1", [&](Snapshot &s) { put32(jhr(s), hdr[0] + 64, 0xFFFFFFFF); }, 3, true},
        {"text offset -1", [&](Snapshot &s) { put32(jhr(s), hdr[1] + 60, 0xFFFFFFFF); }, 3, true},
        {"text offset and length wrap 32 bits",
         [&](Snapshot &s) { put32(jhr(s), hdr[2] + 60, 0xFFFFFFF0); put32(jhr(s), hdr[2] + 64, 0x20); }, 3, true},
        {"reply links past every message",
         [&](Snapshot &s) { put32(jhr(s), hdr[1] + 24, 0xFFFFFFFF); put32(jhr(s), hdr[1] + 32, 0x80000000); }, 3, false},
        {"base number most negative", [&](Snapshot &s) { put32(jhr(s), 20, 0x80000000); }, 3, false},
        {"base number highest", [&](Snapshot &s) { put32(jhr(s), 20, 0x7FFFFFFF); }, 3, false},
        {"last read far past the base",
         [](Snapshot &s) { put32(s[QStringLiteral("area.jlr")], 8, 0xFFFFFFF0); put32(s[QStringLiteral("area.jlr")], 12, 0xFFFFFFFF); }, 3, false},
        {"last-read file cut inside its record", [](Snapshot &s) { s[QStringLiteral("area.jlr")].truncate(9); }, 3, false},
        {"text file missing", [](Snapshot &s) { s.remove(QStringLiteral("area.jdt")); }, 3, true},
        {"index record offset -2", [](Snapshot &s) { put32(s[QStringLiteral("area.jdx")], 12, 0xFFFFFFFE); }, 2, true},
    };
    ui::ScriptedUi ui;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Snapshot files = sound;
        row.spoil(files);
        const QString dir = cleanDir(QStringLiteral("robust_jam_rows"));
        writeAll(dir, files);
        // Taken before the base object exists, so that a write during opening shows in the
        // comparison at the end as well as one during reading.
        const Snapshot before = snapshot(dir);
        ui.clear();
        jamBase b;
        b.setDBName(jhrOf(dir));
        // This pass checks the count; the boxes it raises are dropped, since it also asks for
        // positions outside the table.
        EXPECT_EQ(readEverything(b, jhrOf(dir)), row.count);
        // Boxes of a second reading without the positions outside the table.
        ui.clear();
        readEverything(b, jhrOf(dir), false);
        // Compared both ways: damage that passes in silence fails the row, and so does a box over
        // damage the reader should bear quietly.
        EXPECT_EQ(!ui.boxes().isEmpty(), row.box);
        EXPECT_EQ(changedFiles(before, snapshot(dir)), QStringList());
    }
}
