// *.MSG folders under damage: random mutations of the message files and the
// lastread file of a small folder, and named rows for the classic faults.
#include "MsgFixture.h"
#include "RobustBase.h"
#include "msgBase.h"

using namespace robust;

namespace {

// The numbers leave a gap from 2 to 17 and one extension is in capitals, so a reader that counts
// upwards from 1 or matches the case of ".msg" would miss the third message.
Snapshot soundMsg()
{
    msgfixture::Header a, b, c;
    b.replyTo = 1;
    a.nextReply = 2;
    b.attribute = 0x0004; // read
    Snapshot s;
    s.insert(QStringLiteral("1.msg"), msgfixture::message(a, "\x01INTL 2:5030/2 2:5020/1\r\x01MSGID: 2:5020/1 1234abcd\rHello\r"));
    s.insert(QStringLiteral("2.msg"), msgfixture::message(b, "\x01MSGID: 3:1/1 2\r\x01REPLY: 2:5020/1 1234abcd\rReply\r"));
    s.insert(QStringLiteral("17.MSG"), msgfixture::message(c, QByteArray(300, 'x')));
    // The length is given because the second byte is NUL: built from the bare literal, the array
    // would stop after one byte. The two bytes are the number 2, low byte first.
    s.insert(QStringLiteral("lastread"), QByteArray("\x02\x00", 2));
    return s;
}

// The upper bound for the fuzz run: names ending in .msg in either case, whatever the contents.
// The sound folder gives 3, as lastread has no such ending.
qint64 messageFiles(const Snapshot &s)
{
    qint64 n = 0;
    for (const QString &name : s.keys())
        n += name.endsWith(QStringLiteral(".msg"), Qt::CaseInsensitive) ? 1 : 0;
    return n;
}

// A *.MSG base is named by its folder, so the path goes through unchanged where the other formats
// append a file name.
QString folderOf(const QString &dir) { return dir; }

} // namespace

TEST(RobustMsg, RandomDamageNeverCrashesOrWrites)
{
    FuzzSpec spec;
    spec.name = "msg";
    spec.typeCode = BaseTypeCode::Msg;
    spec.files = soundMsg();
    spec.dbName = folderOf;
    spec.echo = folderOf;
    spec.maxCount = messageFiles;
    spec.cases = 200;
    runFuzz(spec);
}

TEST(RobustMsg, ClassicFaults)
{
    const Snapshot sound = soundMsg();
    struct Row {
        const char *what;
        std::function<void(Snapshot &)> spoil;
        qint32 count;
        bool box;
    };
    // Two kinds of damage cost a message: zones that do not fit 16 bits (70000 is above 65535) and
    // a file one byte short of the 190-byte header. The others keep all three, and the file with
    // the overlong number counts as a fourth.
    const Row rows[] = {
        {"sound", [](Snapshot &) {}, 3, false},
        {"zones past 16 bits", [](Snapshot &s) {
             s[QStringLiteral("2.msg")] = msgfixture::message({}, "\x01MSGID: 99999999999:1/1 1\r\x01INTL 70000:1/1 2:1/1\r");
         }, 2, true},
        {"MSGID with no address", [](Snapshot &s) {
             s[QStringLiteral("2.msg")] = msgfixture::message({}, "\x01MSGID:\r\x01INTL\r");
         }, 3, false},
        {"subject without its NUL", [](Snapshot &s) {
             msgfixture::Header h;
             // Fills the 72-byte subject field to its last byte, so a reader looking for the end
             // of the string would run on into the next field.
             h.subj = QByteArray(72, 'S');
             s[QStringLiteral("1.msg")] = msgfixture::message(h, "x");
         }, 3, true},
        {"header of one byte less", [](Snapshot &s) { s[QStringLiteral("1.msg")].truncate(189); }, 2, true},
        {"reply links negative", [](Snapshot &s) {
             msgfixture::Header h;
             h.replyTo = -1;
             // The lowest value of a signed 16-bit number, which has no positive counterpart in
             // that width.
             h.nextReply = -32768;
             s[QStringLiteral("1.msg")] = msgfixture::message(h, "x");
         }, 3, false},
        {"lastread of one byte", [](Snapshot &s) { s[QStringLiteral("lastread")] = "\x11"; }, 3, false},
        {"lastread 0xFFFF", [](Snapshot &s) { s[QStringLiteral("lastread")] = "\xFF\xFF"; }, 3, false},
        {"number past 64 bits", [](Snapshot &s) {
             s[QStringLiteral("99999999999999999999999.msg")] = s[QStringLiteral("1.msg")];
         }, 4, false},
    };
    ui::ScriptedUi ui;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row spoils its own copy, and the folder is emptied before it is written. Without
        // both, the file added by the last row or a cut header could leak into another row's
        // count.
        Snapshot files = sound;
        row.spoil(files);
        const QString dir = cleanDir(QStringLiteral("robust_msg_rows"));
        writeAll(dir, files);
        const Snapshot before = snapshot(dir);
        ui.clear();
        msgBase b;
        b.setDBName(dir);
        EXPECT_EQ(readEverything(b, dir), row.count);
        // Boxes of a second reading without the positions outside the table.
        ui.clear();
        readEverything(b, dir, false);
        // The comparison after this loop would say just that a box was there; reporting each
        // unexpected prompt here tells which complaint it was.
        for (const auto &box : ui.boxes())
            if (!row.box)
                ADD_FAILURE() << box.prompt.toStdString();
        EXPECT_EQ(!ui.boxes().isEmpty(), row.box);
        EXPECT_EQ(changedFiles(before, snapshot(dir)), QStringList());
    }
}
