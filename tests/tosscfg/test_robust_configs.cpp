// The echo-area readers and clsINI under damaged configurations: random
// mutations of a small sound configuration of each kind, and named rows for
// the classic faults of each format.
#include "../bases/RobustMutate.h"
#include "ByteReader.h"
#include "Registry.h"
#include "ScriptedUi.h"
#include "TosscfgTestUtil.h"
#include "VbError.h"
#include "clsEchoNames.h"
#include "clsINI.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace robust;

namespace {

// Puts the tosser id, as decimal text, where clsEchoNames finds which configuration format to
// read. The value stays there until the next call, so each case sets it before it creates and
// parses a clsEchoNames.
void setTosser(qint32 id)
{
    Registry::SaveRegString(Registry::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\VLR\\Options"),
                            QStringLiteral("TosserId"), QString::number(id));
}

// Every getter over 0..EchosCount+1 and every name; returns the count.
qint64 readAll(clsEchoNames &e)
{
    // The loop runs from 0 to one past the count, so numbers outside the table are asked for as
    // well. An empty table still gets 0 and 1.
    const qint32 count = e.EchosCount().toInt();
    for (qint32 n = 0; n <= count + 1; ++n) {
        // The name found by number goes back into the lookups by name below, so damaged names and
        // whatever an out-of-range number gives are searched for too.
        const QString name = e.GetEchoNameByNum(n);
        e.GetEchoFileByNum(n);
        e.GetEchoDescriptionByNum(n);
        e.GetEchoGroupByNum(n);
        e.GetEchoAkAByNum(n);
        e.GetEchoTypeByNum(n);
        e.GetEchoUplinkByNum(n);
        e.GetEchoDownlinksByNum(n);
        e.GetEchoNumByName(name);
        e.GetEchoFileByName(name);
    }
    // A null name is looked up whatever the table holds, even when no area was read.
    e.GetEchoNumByName(QString());
    e.CurrentTosserType();
    return count;
}

// Gives exactly width bytes: a longer text is cut, with no NUL left at its end, and a shorter one
// is filled with NULs. field("RU.SQ", 52) is 5 letters and 47 NULs.
QByteArray field(const QByteArray &text, int width) { return text.left(width).leftJustified(width, '\0'); }

// Builds one 190-byte area record: 52 + 8 + 1 + 1 + 1 + 19 + 56 + 52. The address index lands at
// byte 60 and the storage kind at byte 62; ClassicFaults patches these two offsets, so a changed
// field width here must be carried over there.
QByteArray feArea(const QByteArray &name, const QByteArray &path, quint8 aka, quint8 storage)
{
    ByteWriter w;
    w.bytes(field(name, 52));
    w.zeros(8);
    w.u8(aka);
    w.u8('B');
    w.u8(storage);
    w.zeros(1 + 2 + 2 + 8 + 6);
    w.bytes(field(path, 56));
    w.bytes(field("Description", 52));
    return w.data();
}

// Lays out a whole file: 20 zero bytes, 32 address entries of 42 bytes (four 16-bit numbers, 28
// bytes of text, 6 zeros) and three areas of 190. That makes 20 + 1344 + 570 = 1934 bytes. The
// area offsets in ClassicFaults rest on these sizes.
QByteArray fastEcho()
{
    QByteArray file(20, '\0');
    for (int i = 0; i < 32; ++i) {
        ByteWriter w;
        // Only entries 0 and 1 are filled, and these are the two that the areas below point to.
        // The other 30 keep their index but have a zero address and no domain.
        const bool used = i < 2;
        w.i16(used ? 2 : 0);
        w.i16(used ? 5020 : 0);
        w.i16(used ? 1 : 0);
        w.i16(qint16(i));
        w.bytes(field(used ? "fidonet" : "", 28));
        w.zeros(6);
        file += w.data();
    }
    // The order matters to ClassicFaults: RU.JAM starts at byte 1364, RU.SQ at 1554 and RU.PASS at
    // 1744. RU.PASS has storage 7 and is skipped by the reader, so the sound file gives two areas.
    file += feArea("RU.JAM", "C:\\FE\\RUJAM", 0, 0);
    file += feArea("RU.SQ", "C:\\FE\\RUSQ", 1, 2);
    file += feArea("RU.PASS", "C:\\FE\\PASS", 0, 7);
    return file;
}

// Three records of areas.wwd (562 bytes each) with name, base, description, address and uplink.
QByteArray fipsAreas()
{
    QByteArray out;
    for (const char *name : {"RU.ONE", "RU.TWO", "RU.THREE"}) {
        ByteWriter w;
        w.zeros(12);
        w.bytes(field("Area", 129));
        w.bytes(field(name, 101));
        // The base name is the area name without its dot, RU.ONE giving RUONE, so a reader that
        // mixed up the two fields would show it.
        w.bytes(field(QByteArray(name).replace('.', ""), 128));
        w.zeros(4 + 8);
        w.bytes(field("2:5020/1.5", 21));
        w.bytes(field("2:5020/1", 31));
        // The fields above take 434 bytes, so 128 zeros fill the record up to 562. The fields must
        // not grow past 562 in total, or the count of zeros would turn negative.
        w.zeros(562 - w.size());
        out += w.data();
    }
    return out;
}

// One kind of configuration: its tosser id, file name, sound bytes, the lines
// that mutations insert, and the most areas a damaged file could name.
struct Kind {
    const char *name;
    qint32 tosser;
    const char *file;
    // Builds the undamaged bytes. It is given the case folder because the HPT text names its
    // include by full path.
    std::function<QByteArray(const QString &dir)> sound;
    std::vector<QByteArray> lines; // "%DIR%" is the case folder
    // True picks mutateBinary, which takes no lines to insert, so the binary kinds leave lines
    // empty. False picks mutateText.
    bool binary;
    // Is given the damaged bytes, not the sound ones, because a mutation may add lines or records
    // and so raise the number of areas that can rightly appear.
    std::function<qint64(const QByteArray &)> maxAreas;
    // May be null. Otherwise it writes the further files of the case, after the main file and
    // before the first snapshot, so that they do not count as changes made by the reader.
    std::function<void(const QString &dir)> extraFiles;
};

// An upper bound on the lines, not their exact number: CR and LF are counted apart, so damage that
// splits a pair is still covered, and the 1 is for a last line without an end. "a\r\nb" holds two
// lines and gives 3.
qint64 lineBound(const QByteArray &b) { return b.count('\n') + b.count('\r') + 1; }

// The tosser ids run from 0 to 5, one for each format. The binary kinds bound their areas by file
// size over record size, the text kinds by lines.
std::vector<Kind> kinds()
{
    return {
        {"areasbbs", 0, "areas.bbs",
         [](const QString &) { return QByteArray("; areas\r\n!C:\\Fido\\Jam\\rutest RU.TEST 2:5020/1\r\n$D:\\Sq\\ru ru.sq\r\nC:\\Msg\\local LOCAL\r\n"); },
         {"!C:\\Fido\\a RU.A", "$C:\\b RU.B 2:5020/1", "!", "$", "! RU.X", "!C:\\x"}, false, lineBound, nullptr},
        {"fastecho", 1, "fastecho.cfg", [](const QString &) { return fastEcho(); }, {}, true,
         [](const QByteArray &b) { return qint64(b.size() / 190); }, nullptr},
        {"hpt", 2, "config",
         [](const QString &dir) {
             // The second line includes areas.inc, which includes this file again, so even the
             // undamaged HPT set has a loop that the reader must end by itself.
             return "# hpt\nEchoArea RU.TEST C:\\Fido\\rutest -b Squish -g B -d \"Test\" -a 2:5020/1.5 2:5020/1 2:5020/2\n"
                    "include " + dir.toUtf8() + "/areas.inc\n"
                    "EchoArea RU.JAM /var/fido/jam -b Jam\n"
                    "LocalArea LOCAL /var/fido/local\n";
         },
         {"EchoArea RU.X /x -b Squish", "EchoArea RU.Y", "EchoArea", "EchoArea RU.Z /z -g", "EchoArea RU.Z /z -d \"",
          "EchoArea RU.Z /z -a", "EchoArea RU.Z /z -b", "include %DIR%/config", "include %DIR%/areas.inc",
          "include %DIR%", "include /nonexistent/file", "include", "EchoArea RU.P /p -d \"x\" Passthrough"},
         false, [](const QByteArray &b) { return 2 * lineBound(b) + 8; },
         [](const QString &dir) {
             // Closes the loop back to the main file and adds one area of its own. As areas can
             // come from outside the damaged file, the bound for this kind is twice the lines plus
             // 8 and not the plain line count.
             testsupport::writeFile(dir + QStringLiteral("/areas.inc"),
                                    "EchoArea RU.INC /var/inc -b Squish\ninclude " + dir.toUtf8() + "/config\n");
         }},
        {"bbtoss", 3, "areas.ini",
         [](const QString &) {
             return QByteArray("; BBToss\n[RU.TEST]\nBasetyp=J\nPath=C:\\Fido\\rutest\nGroup=A\nDesc=Test\nMainaka=2:5020/1.5\n"
                               "[RU.SQ]\nBasetyp=S\nPath=C:\\sq\nGroup=b\n[RU.PASS]\nBasetyp=P\n");
         },
         {"[RU.NEW]", "[", "]", "[]", "Basetyp=J", "Group=", "Group", "=x", "Path=C:\\x", "[RU.NEW", "Desc=\""}, false,
         lineBound, nullptr},
        {"fips", 4, "areas.wwd", [](const QString &) { return fipsAreas(); }, {}, true,
         [](const QByteArray &b) { return qint64(b.size() / 562 + 1); }, nullptr},
        {"squishcfg", 5, "squish.cfg",
         [](const QString &) {
             return QByteArray("; squish\nEchoArea RU.TEST C:\\Sq\\rutest -$ -$gC -$n\"Word\" -p2:5020/1.5\n"
                               "EchoArea MSGS C:\\Msg\\msgs\nNetArea NETMAIL /sq/net -$\n");
         },
         {"EchoArea RU.X /x -$", "EchoArea RU.Y", "EchoArea", "EchoArea RU.Z /z -$g", "EchoArea RU.Z /z -$n\"",
          "EchoArea RU.Z /z -p", "EchoArea RU.Z /z -$n"}, false, lineBound, nullptr},
    };
}

// Works on its own copy of the line, so the table keeps its %DIR% mark. Lines without the mark
// come back unchanged.
QByteArray withDir(QByteArray line, const QString &dir) { return line.replace("%DIR%", dir.toUtf8()); }

class RobustConfigs : public ::testing::Test {
protected:
    // The hook is static and so shared by all clsEchoNames objects. An empty one is set for the
    // length of a test, and TearDown takes it away so that it does not reach tests outside this
    // fixture.
    void SetUp() override { clsEchoNames::setYieldHook([] {}, 0); }
    void TearDown() override { clsEchoNames::setYieldHook(nullptr); }
    // Collects the message boxes that the readers raise. It lives for one whole test, so a test
    // that looks at the boxes has to clear it before each row.
    ui::ScriptedUi boxes;
};

} // namespace

// Runs 150 mutations of each kind. A case passes when reading and all the getters end without a
// crash or an exception, the count stays within the bound, a second parse gives the same count and
// the folder is left unchanged.
TEST_F(RobustConfigs, RandomDamageNeverCrashesOrWrites)
{
    for (const Kind &k : kinds()) {
        // The fixed seed makes each run repeat the same damage. Each kind has its own generator,
        // so a change to one kind does not shift the mutations of the others.
        Rng rng(20240601 + quint32(k.tosser));
        setTosser(k.tosser);
        const QString dir = cleanDir(QStringLiteral("robust_cfg_%1").arg(QString::fromLatin1(k.name)));
        std::vector<QByteArray> lines;
        for (const QByteArray &l : k.lines)
            lines.push_back(withDir(l, dir));
        const QByteArray sound = k.sound(dir);
        for (int i = 0; i < 150; ++i) {
            QString what;
            const QByteArray damaged = k.binary ? mutateBinary(sound, rng, what) : mutateText(sound, rng, what, lines);
            SCOPED_TRACE(QStringLiteral("%1 case %2: %3").arg(QString::fromLatin1(k.name)).arg(i).arg(what).toStdString());
            // Each case starts with an empty folder, so nothing left by the case before can be
            // read through an include or turn up in the snapshots.
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            const QString path = dir + QLatin1Char('/') + QString::fromLatin1(k.file);
            ASSERT_TRUE(testsupport::writeFile(path, damaged));
            if (k.extraFiles)
                k.extraFiles(dir);
            // Must come after all the writes of the test itself, as any difference found later is
            // blamed on the reader.
            const Snapshot before = snapshot(dir);
            clsEchoNames e;
            e.setConfigFile(path);
            e.ParseConfig();
            const qint64 count = readAll(e);
            EXPECT_LE(count, k.maxAreas(damaged));
            // A second reading gives the same table.
            e.ParseConfig();
            // A parse has to start the table afresh. If it appended, the three areas of the sound
            // areas.bbs would read as six here.
            EXPECT_EQ(readAll(e), count);
            EXPECT_EQ(changedFiles(before, snapshot(dir)), QStringList());
        }
    }
}

// Does for clsINI what the test above does for the area readers: 200 damaged texts, every getter
// inside and outside the valid numbers, and the file compared byte for byte at the end.
TEST_F(RobustConfigs, IniRandomDamage)
{
    const QByteArray sound = "; comment\r\n[Main]\r\nName=Value\r\nEmpty=\r\n\r\n[Second]\r\nA = 1\r\nB==2\r\nnokey\r\n";
    const std::vector<QByteArray> lines = {"[X]", "[", "]", "[]", "=", "k=v", "k", "[Main]", "Name=Other", "[X", "k=\""};
    Rng rng(777);
    const QString dir = cleanDir(QStringLiteral("robust_ini"));
    const QString path = dir + QStringLiteral("/test.ini");
    for (int i = 0; i < 200; ++i) {
        QString what;
        const QByteArray damaged = mutateText(sound, rng, what, lines);
        SCOPED_TRACE(QStringLiteral("ini case %1: %2").arg(i).arg(what).toStdString());
        ASSERT_TRUE(testsupport::writeFile(path, damaged));
        clsINI ini;
        try {
            // Only this call may refuse a damaged file, and only with a VbError. The getters stand
            // outside the try block, so an exception from any of them fails the test.
            ini.setFileName(path);
        } catch (const VbError &) {
            continue;
        }
        const qint32 sections = ini.SectionsCount();
        EXPECT_LE(sections, lineBound(damaged));
        // Goes from -1 to one past the count, so both ends are overstepped whether numbers start
        // at 0 or at 1. With no sections, -1, 0 and 1 are still tried, and the names these give
        // are passed on to the value getters.
        for (qint32 s = -1; s <= sections + 1; ++s) {
            const QString name = ini.SectionName(s);
            const qint32 values = ini.ValuesCount(name);
            EXPECT_LE(values, lineBound(damaged));
            // The same overstepping for the values; the key read at a wrong number is then used in
            // Value and ValueExists.
            for (qint32 v = -1; v <= values + 1; ++v) {
                const QString key = ini.ValueName(name, v);
                ini.Value(name, key);
                ini.ValueExists(name, key);
            }
            ini.SectionExists(name);
        }
        EXPECT_EQ(testsupport::readFile(path), damaged);
    }
}

// Unlike the random cases, each row here fixes the exact result: how many areas are left after the
// fault and whether the user sees a box. A fault may cost one area, all of them, or none.
TEST_F(RobustConfigs, ClassicFaults)
{
    struct Row {
        const char *what;
        qint32 tosser;
        const char *file;
        std::function<QByteArray(const QString &dir)> bytes;
        // The exact count that readAll must return, not a bound.
        qint64 areas;
        // Whether at least one box was raised; its text is not looked at in this test.
        bool box;
    };
    // Makes a row that changes a single byte of a fresh sound file. The inner lambda captures both
    // values by copy because it runs in the loop below, long after the outer call has returned.
    const auto fe = [](qsizetype at, quint8 v) {
        return [at, v](const QString &) { QByteArray b = fastEcho(); b[at] = char(v); return b; };
    };
    // The offsets follow from fastEcho: 20 + 1344 + 380 = 1744. With 60 added, byte 1804 is the
    // address index of this area, and with 62 added, byte 1806 is its storage kind.
    const qsizetype lastArea = 20 + 32 * 42 + 2 * 190; // RU.PASS, read first and skipped
    const qsizetype middleArea = 20 + 32 * 42 + 190;   // RU.SQ, read next
    // Address index 255 in RU.SQ ends the reading before RU.JAM is reached, hence 0 areas, while
    // in the skipped RU.PASS it goes unnoticed and leaves 2. Storage 0xFF makes RU.PASS an
    // ordinary area, hence 3. The NUL row passes its length of 14, since the text would otherwise
    // stop at the first NUL. The cut FIPS file has 844 bytes, just over one and a half records,
    // and must give 2.
    const Row rows[] = {
        {"areas.bbs line of one long path", 0, "areas.bbs",
         [](const QString &) { return "!" + QByteArray(200000, 'p') + " RU.LONG\r\n"; }, 1, false},
        {"areas.bbs NULs inside a name", 0, "areas.bbs",
         [](const QString &) { return QByteArray("!C:\\a RU.\0\0A\r\n", 14); }, 1, false},
        // Marks alone are no area lines; a path without a tag ends the reading with the box.
        {"areas.bbs marker and blanks only", 0, "areas.bbs",
         [](const QString &) { return QByteArray("!   \r\n$\t\r\n$C:\\x \t \r\n"); }, 0, true},
        {"FastEcho address index 255", 1, "fastecho.cfg", fe(middleArea + 60, 255), 0, true},
        {"FastEcho address index 255 of a pass-through area", 1, "fastecho.cfg", fe(lastArea + 60, 255), 2, false},
        {"FastEcho storage kind 0xFF", 1, "fastecho.cfg", fe(lastArea + 62, 0xFF), 3, false},
        {"FastEcho domain at the first bytes", 1, "fastecho.cfg",
         [](const QString &) { QByteArray b = fastEcho(); b.replace(0, 4, "fido"); return b; }, 0, true},
        {"FastEcho cut inside the address table", 1, "fastecho.cfg", [](const QString &) { return fastEcho().left(300); }, 0, false},
        {"HPT include of itself, twice", 2, "config",
         [](const QString &dir) {
             // The second line spells the same file in another way. Were the two paths compared as
             // plain text, the file would be read again and area A would be counted more than
             // once.
             return "include " + dir.toUtf8() + "/config\ninclude " + dir.toUtf8() + "/./config\nEchoArea A /a\n";
         }, 1, false},
        {"HPT include of a folder", 2, "config",
         [](const QString &dir) { return "include " + dir.toUtf8() + "\nEchoArea A /a\n"; }, 1, false},
        {"HPT description quote never closed", 2, "config",
         [](const QString &) { return QByteArray("EchoArea A /a -d \"never closed 2:5020/1\n"); }, 1, false},
        {"HPT group option at the line end", 2, "config", [](const QString &) { return QByteArray("EchoArea A /a -g \n"); }, 0, true},
        {"HPT options without values", 2, "config", [](const QString &) { return QByteArray("EchoArea A /a -b \n"); }, 1, false},
        {"HPT area without a path", 2, "config", [](const QString &) { return QByteArray("EchoArea A\n"); }, 0, true},
        {"BBToss section never closed", 3, "areas.ini",
         [](const QString &) { return QByteArray("[RU.A\nBasetyp=J\nGroup=A\nPath=x\n"); }, 0, false},
        {"BBToss key without a value", 3, "areas.ini",
         [](const QString &) { return QByteArray("[RU.A]\nBasetyp\nGroup=A\n"); }, 1, false},
        {"FIPS one byte past half a record", 4, "areas.wwd", [](const QString &) { return fipsAreas().left(562 + 282); }, 2, false},
        {"squish.cfg description quote never closed", 5, "squish.cfg",
         [](const QString &) { return QByteArray("EchoArea A /a -$ -$n\"open\n"); }, 1, false},
        {"squish.cfg group at the line end", 5, "squish.cfg", [](const QString &) { return QByteArray("EchoArea A /a -$g\n"); }, 0, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        setTosser(row.tosser);
        const QString dir = cleanDir(QStringLiteral("robust_cfg_rows"));
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(row.file);
        ASSERT_TRUE(testsupport::writeFile(path, row.bytes(dir)));
        const Snapshot before = snapshot(dir);
        // The fixture keeps boxes across rows, so without this a box of an earlier row would
        // satisfy or spoil the check below.
        boxes.clear();
        clsEchoNames e;
        e.setConfigFile(path);
        e.ParseConfig();
        // On a mismatch the whole table is printed, since the number alone would not tell which
        // area is missing or extra.
        EXPECT_EQ(readAll(e), row.areas) << tosscfgtest::describeAll(e.areas()).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(!boxes.boxes().isEmpty(), row.box);
        EXPECT_EQ(changedFiles(before, snapshot(dir)), QStringList());
    }
}

// A FIFO or a device named by a configuration or one of its includes, a file
// over the size limit and a path past the system's limit: each ends the
// reading with the reader's box instead of waiting or reading without end
// (the HPT text with its includes is read whole before any area is taken).
TEST_F(RobustConfigs, SpecialFilesAndLongPaths)
{
    // Opening a FIFO to read normally waits until someone opens it to write, and nobody does here,
    // so a reader that did not check the file type first would hang the test. The ASSERT leaves
    // only this lambda, not the test.
    const auto fifo = [](const QString &path) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    };
    // A sound area placed before the faulty include. A result of 0 therefore shows that a failed
    // include also drops what stood ahead of it.
    const QByteArray area = "EchoArea RU.A /var/fido/a\n";
    struct Row {
        const char *what;
        qint32 tosser;
        // Creates the main file itself, because in some rows that file is the FIFO or the
        // oversized one.
        std::function<void(const QString &dir, const QString &main)> make;
        qint64 areas;
        const char *boxText; // nullptr: no box
    };
    const Row rows[] = {
        {"HPT include of a regular file through a link", 2,
         [&](const QString &dir, const QString &main) {
             ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/areas.inc"), "EchoArea RU.B /var/fido/b\n"));
             // The link target is relative, so it is resolved from the folder of the link and not
             // from the working folder. This row is the counterpart of the refusals: a link that
             // ends at a regular file must still be read.
             ASSERT_EQ(::symlink("areas.inc", QFile::encodeName(dir + QStringLiteral("/link.inc")).constData()), 0);
             ASSERT_TRUE(testsupport::writeFile(main, area + "include " + dir.toUtf8() + "/link.inc\n"));
         }, 2, nullptr},
        {"HPT include of /dev/zero", 2,
         [&](const QString &, const QString &main) { ASSERT_TRUE(testsupport::writeFile(main, area + "include /dev/zero\n")); },
         0, "Not a regular file: /dev/zero"},
        {"HPT include of a FIFO", 2,
         [&](const QString &dir, const QString &main) {
             fifo(dir + QStringLiteral("/pipe.inc"));
             ASSERT_TRUE(testsupport::writeFile(main, area + "include " + dir.toUtf8() + "/pipe.inc\n"));
         }, 0, "Not a regular file"},
        {"HPT main file a FIFO", 2, [&](const QString &, const QString &main) { fifo(main); }, 0, "Not a regular file"},
        {"Areas.bbs a FIFO", 0, [&](const QString &, const QString &main) { fifo(main); }, 0, "Not a regular file"},
        {"FastEcho a FIFO", 1, [&](const QString &, const QString &main) { fifo(main); }, 0, "Not a regular file"},
        {"BBToss a FIFO", 3, [&](const QString &, const QString &main) { fifo(main); }, 0, "Not a regular file"},
        {"HPT main file one byte over 64 MiB", 2,
         [&](const QString &, const QString &main) {
             // The file begins with a sound area and is then stretched to 67108865 bytes. The
             // expected 0 shows that it is refused whole and not read up to the limit.
             ASSERT_TRUE(testsupport::writeFile(main, area));
             ASSERT_TRUE(QFile::resize(main, (qint64(64) << 20) + 1)); // sparse: no disk taken
         }, 0, "larger than 64 MiB"},
        {"HPT include over 64 MiB", 2,
         [&](const QString &dir, const QString &main) {
             const QString big = dir + QStringLiteral("/big.inc");
             ASSERT_TRUE(testsupport::writeFile(big, "x"));
             ASSERT_TRUE(QFile::resize(big, (qint64(64) << 20) + 1));
             ASSERT_TRUE(testsupport::writeFile(main, area + "include " + big.toUtf8() + "\n"));
         }, 0, "larger than 64 MiB"},
        {"HPT include of 64 KB of ./", 2,
         [&](const QString &dir, const QString &main) {
             // Each "./" leaves the meaning of the path as it is, so the name still points to the
             // main file and only its length is wrong. It grows to at least 65536 bytes, far over
             // the 4096 that Linux allows.
             QByteArray name = dir.toUtf8() + "/";
             while (name.size() < (64 << 10))
                 name += "./";
             ASSERT_TRUE(testsupport::writeFile(main, area + "include " + name + "config\n"));
         }, 0, "Path longer than the system's limit"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        setTosser(row.tosser);
        const QString dir = cleanDir(QStringLiteral("robust_cfg_special"));
        // Every row uses the name config, whatever the tosser, since setConfigFile is given the
        // full path.
        const QString main = dir + QStringLiteral("/config");
        row.make(dir, main);
        boxes.clear();
        clsEchoNames e;
        e.setConfigFile(main);
        e.ParseConfig();
        EXPECT_EQ(readAll(e), row.areas);
        if (row.boxText) {
            // Must be an ASSERT: first() on the next line needs a list that is not empty.
            ASSERT_FALSE(boxes.boxes().isEmpty());
            // Looks for a part of the text only, because the box may also name a path that depends
            // on the test folder.
            EXPECT_TRUE(boxes.boxes().first().prompt.contains(QLatin1String(row.boxText))) << qPrintable(boxes.boxes().first().prompt);
        } else {
            // The message after << is built only when the check fails, that is when there is a
            // box, so first() is not called on an empty list.
            EXPECT_TRUE(boxes.boxes().isEmpty()) << qPrintable(boxes.boxes().first().prompt);
        }
    }
}
