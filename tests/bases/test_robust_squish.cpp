// Squish bases under damage: random mutations of a small sound base, and
// named rows for the classic faults of lengths, offsets and counts.
#include "../platform/SquishFixture.h"
#include "RobustBase.h"
#include "sqBase.h"

using namespace robust;

namespace {

// Three messages with control information, a free frame between them, and a
// last-read file.
Snapshot soundSquish(sqfixture::Base *out = nullptr)
{
    sqfixture::Base base;
    base.messages.resize(3);
    base.messages[0].ctrl = "\x01MSGID: 2:5020/1.7 1234abcd\x01PID: Vellora\x01";
    base.messages[0].text = "Hello\rSEEN-BY: 5020/1\r";
    // Nine reply slots belong to a message. The first names message 2, which links back through
    // replyTo, so both directions can be followed.
    base.messages[0].replies = {2, 0, 0, 0, 0, 0, 0, 0, 0};
    base.messages[1].ctrl = "\x01REPLY: 2:5020/1.7 1234abcd";
    base.messages[1].replyTo = 1;
    base.messages[1].attr = Fma::SQ_READ;
    base.messages[1].written = 0x63C032CF;
    base.messages[2].text = QByteArray(300, 'x');
    base.freeFrames = {{1, 64}};
    base.build();
    // Copied after build(), which fills in the frame offsets and the file bytes; an earlier copy
    // would give the caller nothing to aim its damage with.
    if (out)
        *out = base;
    Snapshot s;
    s.insert(QStringLiteral("area.sqd"), base.sqd);
    s.insert(QStringLiteral("area.sqi"), base.sqi);
    s.insert(QStringLiteral("area.sql"), sqfixture::le32(2));
    return s;
}

QString sqdOf(const QString &dir) { return dir + QStringLiteral("/area.sqd"); }

void put32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

} // namespace

TEST(RobustSquish, RandomDamageNeverCrashesOrWrites)
{
    FuzzSpec spec;
    spec.name = "squish";
    spec.typeCode = BaseTypeCode::Squish;
    spec.files = soundSquish();
    spec.dbName = sqdOf;
    spec.echo = sqdOf;
    // Every message needs a frame header and a message header in the .sqd.
    spec.maxCount = [](const Snapshot &s) {
        // What is left after the base header is divided by the smallest room a message can take.
        // With headers of 256, 28 and 238 bytes, a file of 1054 bytes allows (1054 - 256) / 266 =
        // 3. A file cut inside the base header is held to 0, since the subtraction would go below
        // zero.
        const qint64 size = s.value(QStringLiteral("area.sqd")).size();
        return size < SqBaseHeader::Size ? 0 : (size - SqBaseHeader::Size) / (SqFrameHeader::Size + SqMsgHeader::Size);
    };
    spec.cases = 250;
    runFuzz(spec);
}

TEST(RobustSquish, ClassicFaults)
{
    sqfixture::Base fx;
    const Snapshot sound = soundSquish(&fx);
    const auto sqd = [](Snapshot &s) -> QByteArray & { return s[QStringLiteral("area.sqd")]; };
    // Counts messages from 0, so frame(2) is the frame of message 3. The result is the file
    // position of the frame header, to which the rows add 12 for the frame length, 16 for the
    // message length and 20 for the control length.
    const auto frame = [&](int k) { return qsizetype(fx.frameOffsets[size_t(k)]); };
    struct Row {
        const char *what;
        std::function<void(Snapshot &)> spoil;
        qint32 count; // the messages before the first whose header does not read
        bool box;
    };
    // The count tells how far the listing got: a bad length in frame(2) leaves 2 messages, in
    // frame(1) 1, in frame(0) none. Index records take 12 bytes, so offset 24 is the frame offset
    // of the third, and a cut at 30 leaves two whole records and half of another. A spoiled
    // message count in the base header leaves nothing to list, while damage to the last-read file
    // costs no message and raises no box.
    const Row rows[] = {
        {"sound", [](Snapshot &) {}, 3, false},
        {"count -1", [&](Snapshot &s) { put32(sqd(s), 4, 0xFFFFFFFF); }, 0, true},
        {"count 0x80000000", [&](Snapshot &s) { put32(sqd(s), 4, 0x80000000); }, 0, true},
        {"highest number -1 (the count of the area list)", [&](Snapshot &s) { put32(sqd(s), 8, 0xFFFFFFFF); }, 3, false},
        {"message length below its header", [&](Snapshot &s) { put32(sqd(s), frame(2) + 16, 10); }, 2, true},
        {"control length -1", [&](Snapshot &s) { put32(sqd(s), frame(1) + 20, 0xFFFFFFFF); }, 1, true},
        {"frame length and message length -1",
         [&](Snapshot &s) { put32(sqd(s), frame(0) + 12, 0xFFFFFFFF); put32(sqd(s), frame(0) + 16, 0xFFFFFFFF); }, 0, true},
        {"index offset -1", [](Snapshot &s) { put32(s[QStringLiteral("area.sqi")], 24, 0xFFFFFFFF); }, 2, true},
        {"index cut inside a record", [](Snapshot &s) { s[QStringLiteral("area.sqi")].truncate(30); }, 2, true},
        {"reply numbers past the base",
         [&](Snapshot &s) { put32(sqd(s), frame(0) + 28 + 4 + 144 + 16 + 8, 0xFFFFFFFF); }, 3, false},
        {"last read -1", [](Snapshot &s) { s[QStringLiteral("area.sql")] = sqfixture::le32(0xFFFFFFFF); }, 3, false},
        {"last-read file of one byte", [](Snapshot &s) { s[QStringLiteral("area.sql")] = "x"; }, 3, false},
        {"last-read file missing", [](Snapshot &s) { s.remove(QStringLiteral("area.sql")); }, 3, false},
    };
    ui::ScriptedUi ui;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Snapshot files = sound;
        // Works on a copy: the offsets in `fx` describe the sound files, and a change carried over
        // from the row before would mix two faults.
        row.spoil(files);
        const QString dir = cleanDir(QStringLiteral("robust_squish_rows"));
        writeAll(dir, files);
        // The state before the base is opened, so that a repair or a last-read file created by
        // reading would count as a change.
        const Snapshot before = snapshot(dir);
        ui.clear();
        sqBase b;
        b.setDBName(sqdOf(dir));
        EXPECT_EQ(readEverything(b, sqdOf(dir)), row.count);
        // Boxes of a second reading without the positions outside the table.
        ui.clear();
        readEverything(b, sqdOf(dir), false);
        for (const auto &box : ui.boxes())
            if (!row.box)
                ADD_FAILURE() << box.prompt.toStdString();
        EXPECT_EQ(!ui.boxes().isEmpty(), row.box);
        // The count for the area list is asked without the opened table. A stored 0xFFFFFFFF taken
        // over as a signed 32-bit number would come out as -1 here.
        EXPECT_GE(b.MessageCountByEcho(sqdOf(dir)), 0);
        EXPECT_EQ(changedFiles(before, snapshot(dir)), QStringList());
    }
}
