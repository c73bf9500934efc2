// The collector of UU files spread over the messages of an area, and its save.
#include "MemoryBase.h"
#include "QtPrint.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "modUUCode.h"

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace modUUCode;

namespace {

// The generator is seeded, so the same n and seed give the same bytes on each run and a saved file
// can be compared byte for byte.
QByteArray payload(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(gen.bounded(256));
    return b;
}

// The section of `data` cut into `count` message texts with section lines,
// each ended by a tear line and an origin, CR line ends as the bases give them.
QStringList multiPart(const QString &file, const QByteArray &data, int count, const QString &beginName = QString())
{
    // beginName goes into the begin line alone; the section lines keep `file`. That lets a test
    // give the two lines different spellings of the name.
    QStringList lines = EncodeSection(beginName.isEmpty() ? file : beginName, data).split(QStringLiteral("\r\n"));
    QStringList parts;
    // Rounded up, so that no line is left over after the last part: 17 lines in 3 parts give (17 +
    // 2) / 3 = 6, cut as 6, 6 and 5.
    const qsizetype per = (lines.size() + count - 1) / count;
    for (int k = 0; k < count; ++k) {
        QStringList body = lines.mid(k * per, per);
        body.prepend(QStringLiteral("section %1 of %2 of file %3   < uuencode by test >").arg(k + 1).arg(count).arg(file));
        body << QStringLiteral("--- GOLDED 3.0.1 ABCDEFGHIJKL") << QStringLiteral(" * Origin: Test (2:5020/1)");
        parts << body.join(QLatin1Char('\r'));
    }
    return parts;
}

// What one scan reported through its hooks, in the order it was reported, with the scan's own
// return value in `finished`.
struct Scan {
    QList<AttachmentRow> rows;
    QStringList statuses;
    bool finished = false;
    int yields = 0;
};

// Runs one scan with hooks that record into the result. The hooks hold a reference to the local s,
// which is enough because they are used during the FindUUE call, before s is returned.
Scan scan(MessageBase &base, int stopAfterYields = -1)
{
    Scan s;
    ScanHooks hooks;
    hooks.setStatus = [&s](const QString &t) { s.statuses << t; };
    hooks.addRow = [&s](const AttachmentRow &r) { s.rows << r; };
    // Yields count from 1 and the answer is false at exactly the given one, which asks the scan to
    // stop. The default of -1 matches no yield, so the scan runs to its end.
    hooks.yield = [&s, stopAfterYields] { return ++s.yields != stopAfterYields; };
    s.finished = FindUUE(base, hooks);
    return s;
}

// Flattens each row to "name|sections|share". The middle part lists, in section order, the number
// of the message that holds each section, with x for a missing one: "pic.bin|2,x,4|66.67%" has
// section 1 in message 2 and section 3 in message 4.
QStringList sections(const Scan &s)
{
    QStringList out;
    for (const AttachmentRow &r : s.rows)
        out << r.displayName + QLatin1Char('|') + r.SectionsText + QLatin1Char('|') + r.percentText;
    return out;
}

// A message with no UU data in it, used to shift the numbers of the messages around it.
MemoryMessage plain(const QString &subj, const QString &text = QStringLiteral("Hello\rBye\r")) { return {subj, text, {}, {}}; }

} // namespace

// Each case is a small area and the rows its scan must give. The numbers in a row are message
// positions, so moving a message within a case changes the expected text as well.
TEST(Collector, AssemblesFilesAcrossMessages)
{
    const QLocale c(QLocale::C);
    // The share in a row is written with the default locale's decimal sign, so the locale is
    // pinned here for "66.67%" to hold on any machine.
    QLocale::setDefault(c);
    const QByteArray data = payload(600, 1);
    const QStringList p = multiPart(QStringLiteral("pic.bin"), data, 3);
    const QStringList q = multiPart(QStringLiteral("other.bin"), payload(300, 2), 2);
    const QString single = EncodeSection(QStringLiteral("one.gif"), payload(20, 3)).replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    QString tenM;
    // A full uuencoded line: M is 77, and 77 - 32 = 45 bytes, which take 45 / 3 * 4 = 60
    // characters. There is no begin line, so the row gets its name from the subject.
    for (int i = 0; i < 10; ++i)
        tenM += QStringLiteral("M") + QString(60, QLatin1Char('!')) + QLatin1Char('\r');
    // In the case of the later claim, section 2 is in messages 1 and 3 and the row names 3. A
    // section line with a number outside 1 to its count adds nothing, and the other sections of
    // that file are still listed around it.
    const struct { const char *what; std::vector<MemoryMessage> msgs; QStringList rows; } cases[] = {
        {"three parts in order", {plain("a"), {"s1", p[0]}, {"s2", p[1]}, {"s3", p[2]}},
         {"pic.bin|2,3,4|100%"}},
        {"three parts in any order", {{"s3", p[2]}, plain("a"), {"s1", p[0]}, {"s2", p[1]}},
         {"pic.bin|3,4,1|100%"}},
        {"a missing part", {{"s1", p[0]}, {"s2", p[1]}}, {"pic.bin|1,2,x|66.67%"}},
        {"two files never mix", {{"q2", q[1]}, {"s1", p[0]}, {"q1", q[0]}, {"s3", p[2]}},
         {"other.bin|3,1|100%", "pic.bin|2,x,4|66.67%"}},
        {"a later claim of a section wins", {{"s2", p[1]}, {"s1", p[0]}, {"s2 again", p[1]}, {"s3", p[2]}},
         {"pic.bin|2,3,4|100%"}},
        {"single message by its subject, last candidate too", {{"Picture", single}, plain("x"), {"Again", single}},
         {"Picture|1|100%", "Again|3|100%"}},
        {"ten M lines make a file in one message", {{"Raw", tenM}}, {"Raw|1|100%"}},
        {"section 0 is passed over", {{"bad", "section 0 of 3 of file pic.bin \rbegin 644 pic.bin\r"}}, {}},
        {"section above its count is passed over",
         {{"s1", p[0]}, {"bad", "section 7 of 3 of file pic.bin \r"}, {"s2", p[1]}, {"s3", p[2]}},
         {"pic.bin|1,3,4|100%"}},
        {"a huge count is listed as skipped", {{"huge", "section 1 of 2000000000 of file big.bin \rbegin 644 big.bin\r"}},
         {"big.bin (пропущен)||> 1000000 секций"}},
        {"a number of many digits is refused", {{"digits", "section 99999999999999999999 of 3 of file x.bin \r"}}, {}},
        {"nothing found", {plain("a"), plain("b")}, {}},
        {"one-character name at the line end",
         {{"d1", "section 1 of 2 of file D\rbegin 644 D\rM````\r"}, {"d2", "section 2 of 2 of file D\rM```` ````\r`\rend\r"}},
         {"D|1,2|100%"}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        MemoryBase base(tc.msgs);
        const Scan s = scan(base);
        EXPECT_TRUE(s.finished);
        EXPECT_EQ(sections(s), tc.rows);
        // The "not found" status belongs to an area without any candidate. Cases whose section
        // lines are refused also end with no rows, yet their last status is the ordinary one, so
        // the status cannot be worked out from the row count.
        EXPECT_EQ(s.statuses.last(), tc.rows.isEmpty() && QString::fromUtf8(tc.what) == QLatin1String("nothing found")
                                         ? QStringLiteral("Не найдено!") : QStringLiteral("Выполнено"));
    }
    // The default locale is shared by the whole process, so it is put back for the tests that run
    // later in the same program.
    QLocale::setDefault(QLocale::system());
}

// Files of many sections are listed like any other; a count beyond what the
// list can hold is listed too, saying it was skipped and why.
TEST(Collector, ListsFilesOfManySections)
{
    QLocale::setDefault(QLocale(QLocale::C));
    // Section k of a file of `count` sections carries data line k (45 bytes).
    auto file = [](const QString &name, int count, const QList<int> &present) {
        std::vector<MemoryMessage> msgs;
        for (int k : present) {
            QString text = QStringLiteral("section %1 of %2 of file %3\r").arg(k).arg(count).arg(name);
            if (k == 1)
                text += QStringLiteral("begin 644 ") + name + QLatin1Char('\r');
            // The M is the length character for 45 bytes. The bytes all equal the low byte of k,
            // so a section put in the wrong place shows up in the saved file.
            text += QLatin1Char('M') + UUEncodeBlock(QByteArray(45, char(k % 256))) + QLatin1Char('\r');
            if (k == count)
                text += QStringLiteral("`\rend\r");
            msgs.push_back({QStringLiteral("part %1").arg(k), text + QStringLiteral("--- TEST\r"), {}, {}});
        }
        return msgs;
    };
    auto range = [](int from, int to) {
        QList<int> out;
        for (int k = from; k <= to; ++k)
            out << k;
        return out;
    };
    // Builds the expected section list: present[i] is a section number, position[i] the message
    // that holds it, and the rest stay x. With count 4, present {2} and position {1} it gives
    // "x,1,x,x".
    auto sectionsText = [](int count, const QList<int> &present, const QList<int> &position) {
        QStringList parts(count, QStringLiteral("x"));
        for (int i = 0; i < present.size(); ++i)
            parts[present[i] - 1] = QString::number(position[i]);
        return parts.join(QLatin1Char(','));
    };
    QList<int> gap = range(1, 1500);
    // With section 700 gone there are 1,499 messages, and from there on the message number is one
    // less than the section number: section 701 is in message 700. The share is 1499 / 1500 =
    // 99.93%.
    gap.removeAll(700);
    const QString digits = QStringLiteral("section 1 of 99999999999999999999 of file huge.bin\r");
    // Two sections of one file over the limit, which must still give a single skipped row,
    // followed by a file whose count does not fit an integer.
    std::vector<MemoryMessage> twoOfBig = file(QStringLiteral("big.bin"), kMaxSections + 1, {1, 2});
    twoOfBig.push_back({QStringLiteral("huge"), digits, {}, {}});
    // One section out of kMaxSections is listed as "0%" because the share is rounded, although a
    // section is there. The file is at the limit, not over it, so it gets its full list of x
    // marks.
    const struct { const char *what; std::vector<MemoryMessage> msgs; QStringList rows; } cases[] = {
        {"1,000 sections, all there", file(QStringLiteral("many.bin"), 1000, range(1, 1000)),
         {"many.bin|" + sectionsText(1000, range(1, 1000), range(1, 1000)) + "|100%"}},
        {"1,500 sections, one missing", file(QStringLiteral("gap.bin"), 1500, gap),
         {"gap.bin|" + sectionsText(1500, gap, range(1, 1499)) + "|99.93%"}},
        {"as many sections as may be", file(QStringLiteral("edge.bin"), kMaxSections, {2}),
         {"edge.bin|" + sectionsText(kMaxSections, {2}, {1}) + "|0%"}},
        {"more sections than that, and a count too long to read", twoOfBig,
         {QStringLiteral("big.bin (пропущен)||> 1000000 секций"), QStringLiteral("huge.bin (пропущен)||> 1000000 секций")}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        MemoryBase base(tc.msgs);
        const Scan s = scan(base);
        EXPECT_TRUE(s.finished);
        EXPECT_EQ(sections(s), tc.rows);
        EXPECT_EQ(s.statuses.last(), QStringLiteral("Выполнено"));
        // Holds for the skipped rows as well: their share column carries the reason instead of a
        // percentage, so they must not count as complete.
        for (const AttachmentRow &r : s.rows)
            EXPECT_EQ(r.complete(), r.percentText == QLatin1String("100%"));
    }
    // The complete file of 1,000 sections saves whole.
    const QString dir = testsupport::scratchDir() + QStringLiteral("/many");
    // Starts from an empty folder, since a file left by an earlier run would bring up the question
    // about replacing it.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    MemoryBase base(file(QStringLiteral("many.bin"), 1000, range(1, 1000)));
    ui::ScriptedUi boxes;
    // One answer, for the box that reports the finished save.
    boxes.msgBoxAnswers = {1};
    // SaveFile takes the same comma-separated list that a row carries in SectionsText, here with
    // message k holding section k.
    ASSERT_TRUE(SaveFile(sectionsText(1000, range(1, 1000), range(1, 1000)), base, dir));
    QByteArray expected;
    // Each section adds 45 bytes of its own value, 45,000 in all; the value wraps at 256, so
    // sections 1 and 257 carry equal bytes.
    for (int k = 1; k <= 1000; ++k)
        expected += QByteArray(45, char(k % 256));
    EXPECT_EQ(testsupport::readFile(dir + QStringLiteral("/many.bin")), expected);
    QLocale::setDefault(QLocale::system());
}

// The share is rounded to two decimals, with trailing zeros dropped and the decimal sign of the
// given locale: 1 of 8 is "12.5%", 1 of 2 is "50%", and 2 of 3 is "66.67%" or "66,67%".
TEST(Collector, PercentText)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia), c(QLocale::C);
    const struct { int present, count; QLocale locale; const char *text; } cases[] = {
        {2, 3, ru, "66,67%"}, {2, 3, c, "66.67%"}, {3, 3, ru, "100%"}, {1, 2, c, "50%"}, {1, 8, c, "12.5%"},
        {1, 7, c, "14.29%"}, {0, 4, c, "0%"}, {1, 800, c, "0.12%"}, // 0.125 goes to the even digit
    };
    for (const auto &tc : cases)
        EXPECT_EQ(PercentText(tc.present, tc.count, tc.locale), QString::fromUtf8(tc.text)) << tc.present << "/" << tc.count;
}

TEST(Collector, StopsWhenTheWindowGoes)
{
    // More messages than are read by the second yield, so a scan that ignored the answer would
    // show up as 50 reads instead of 20.
    std::vector<MemoryMessage> msgs(50, plain("x"));
    MemoryBase base(msgs);
    const Scan s = scan(base, 2);
    EXPECT_FALSE(s.finished);
    EXPECT_EQ(base.textReads, 20); // the first pass stopped at its second yield
}

// Each message is read once per scan, however many multi-part files the
// candidates hold: the sections of one file are found without reading the
// later candidates again.
TEST(Collector, ReadsEachMessageOncePerScan)
{
    const QLocale c(QLocale::C);
    QLocale::setDefault(c);
    // The area doubles in size from step to step. Searching the later candidates again for each
    // file would make the reads grow with the square of the file count, while one read per message
    // keeps them equal to the message count.
    for (int files : {100, 200, 400}) {
        SCOPED_TRACE(files);
        std::vector<MemoryMessage> msgs;
        QStringList expected;
        for (int k = 0; k < files; ++k) {
            // One section of a two-part file each, a plain message between them.
            msgs.push_back({QStringLiteral("s%1").arg(k),
                            QStringLiteral("section 1 of 2 of file f%1.bin \rbegin 644 f%1.bin\rM````\r").arg(k), {}, {}});
            msgs.push_back(plain(QStringLiteral("p%1").arg(k)));
            // File k has its first section in message 2k + 1, as a plain message follows each one:
            // f0 is in message 1, f1 in message 3.
            expected << QStringLiteral("f%1.bin|%2,x|50%").arg(k).arg(2 * k + 1);
        }
        // The second parts of the first and the last file, at the end.
        msgs.push_back({QStringLiteral("t0"), QStringLiteral("section 2 of 2 of file f0.bin \rM````\r"), {}, {}});
        msgs.push_back({QStringLiteral("tl"), QStringLiteral("section 2 of 2 of file f%1.bin \rM````\r").arg(files - 1), {}, {}});
        // The two closing messages come after 2 * files others. With 100 files f0 becomes "1,201"
        // and f99, whose first section is in message 199, becomes "199,202".
        expected.first() = QStringLiteral("f0.bin|1,%1|100%").arg(2 * files + 1);
        expected.last() = QStringLiteral("f%1.bin|%2,%3|100%").arg(files - 1).arg(2 * files - 1).arg(2 * files + 2);
        MemoryBase base(msgs);
        const Scan s = scan(base);
        EXPECT_TRUE(s.finished);
        EXPECT_EQ(sections(s), expected);
        // With 100 files this is 202 reads for 202 messages.
        EXPECT_EQ(base.textReads, qint32(msgs.size()));
    }
    QLocale::setDefault(QLocale::system());
}

TEST(Collector, SavesFiles)
{
    const QByteArray data = payload(600, 9);
    // The section lines say Pic.Bin while the begin line has a path and more words after the name.
    // The saved file must be pic.bin whichever line the name is taken from.
    const QStringList p = multiPart(QStringLiteral("Pic.Bin"), data, 3, QStringLiteral("C:\\files\\Pic.Bin extra words"));
    // A one-character name, and a data line that ends in "END".
    QByteArray endData = payload(200, 10);
    // Bytes 42 to 44 are the last three of the first 45-byte line. 134, 91 and 164 split into the
    // six-bit values 33, 37, 46 and 36, and adding 32 to each gives the characters AEND.
    endData[42] = char(134);
    endData[43] = char(91);
    endData[44] = char(164);
    const QStringList e = multiPart(QStringLiteral("E"), endData, 2);
    // Makes sure the test data really has such a line in the first part; without it the case would
    // pass while checking nothing.
    ASSERT_TRUE(e[0].contains(QLatin1String("END\r")));
    const QString dir = testsupport::scratchDir() + QStringLiteral("/save");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    // A whole file of three bytes in one message, for the cases where the name or an existing file
    // is what matters.
    auto section = [](const QString &name) {
        return EncodeSection(name, QByteArray("abc")).replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    };
    // The cases share one folder and run in order. The missing part case must stay ahead of those
    // that write pic.bin, because it checks that pic.bin is not there. In the two cases with an
    // existing file, the first answer goes to the question about replacing it, 7 for No and 6 for
    // Yes.
    const struct { const char *what; std::vector<MemoryMessage> msgs; QString sections; bool existing; std::deque<int> answers;
                   bool saved; QString file; QByteArray bytes; QString box; } cases[] = {
        {"a missing part saves nothing and says nothing", {{"1", p[0]}, {"2", p[1]}}, "1,2,x", false, {},
         false, "pic.bin", {}, {}},
        {"three parts, name lower-cased, folders dropped", {{"1", p[0]}, {"2", p[1]}, {"3", p[2]}}, "1,2,3", false, {},
         true, "pic.bin", data, "Сохранение pic.bin\r\nвыполнено"},
        {"parts read in section order", {{"3", p[2]}, {"1", p[0]}, {"2", p[1]}}, "2,3,1", false, {},
         true, "pic.bin", data, "Сохранение pic.bin\r\nвыполнено"},
        {"one-character name, END ending a data line", {{"1", e[0]}, {"2", e[1]}}, "1,2", false, {},
         true, "e", endData, "Сохранение e\r\nвыполнено"},
        {"unix folders dropped", {{"s", section("../../etc/passwd")}}, "1", false, {}, true, "passwd", "abc", "passwd"},
        {"a name of two dots is refused", {{"s", section("..")}}, "1", false, {}, false, "..", {}, "modUUCode::SaveFile"},
        {"a folder ending in a slash is refused", {{"s", section("a/")}}, "1", false, {}, false, "a", {}, "modUUCode::SaveFile"},
        {"an existing file is kept on No", {{"s", section("keep.txt")}}, "1", true, {7}, false, "keep.txt", "old", "уже существует"},
        {"an existing file is replaced on Yes", {{"s", section("swap.txt")}}, "1", true, {6, 1}, true, "swap.txt", "abc", "выполнено"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        const QString path = dir + QLatin1Char('/') + tc.file;
        // Puts a file with other contents in the way, so that both keeping it ("old") and
        // replacing it ("abc") can be told from the bytes.
        if (tc.existing)
            ASSERT_TRUE(testsupport::writeFile(path, "old"));
        MemoryBase base(tc.msgs);
        ui::ScriptedUi boxes;
        boxes.msgBoxAnswers = tc.answers;
        EXPECT_EQ(SaveFile(tc.sections, base, dir), tc.saved);
        // A file kept on No is compared too, although nothing was saved: its old bytes must be
        // untouched. The name of two dots is left out of the check below, since that path is the
        // parent folder and does exist.
        if (tc.saved || tc.existing)
            EXPECT_EQ(testsupport::readFile(path), tc.bytes);
        else if (tc.file != QLatin1String(".."))
            EXPECT_FALSE(QFileInfo::exists(path));
        // An empty text means that no box at all may appear. Otherwise the last box counts,
        // because a question about replacing a file may come before it.
        if (tc.box.isEmpty()) {
            EXPECT_TRUE(boxes.shown.isEmpty());
        } else {
            ASSERT_FALSE(boxes.shown.isEmpty());
            EXPECT_TRUE(boxes.shown.last().prompt.contains(tc.box)) << qPrintable(boxes.shown.last().prompt);
        }
    }
    // Nothing was written outside the chosen folder.
    EXPECT_FALSE(QFileInfo::exists(testsupport::scratchDir() + QStringLiteral("/passwd")));
    // The five are pic.bin, e, passwd, keep.txt and swap.txt. The cases that save pic.bin write
    // the same file, and the refused names add none.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 5);
}

// Names come out in lower case, taken from a section line or a begin line. The origin lines hold
// the word "file" followed by another word, much like a section line, and must not replace the
// name already found.
TEST(Collector, AssembleNamesTheFile)
{
    const struct { const char *what; QString text; QString name; } cases[] = {
        {"begin line, more text after the name", "begin 644 Mixed.ZIP and more\r`\rend", "mixed.zip"},
        {"begin line with a one-character name", "begin 644 D\rM````\r`\rend", "d"},
        {"begin line without a blank after the name", "begin 644 x.y\r`\rend", "x.y"},
        {"section line names the file", "section 1 of 2 of file Two.Bin   [x]\r", "two.bin"},
        {"a later name replaces an earlier one", "section 1 of 1 of file a.txt\rbegin 644 b.txt\r`\rend", "b.txt"},
        {"no name", "hello\r", ""},
        {"text after the end line names nothing",
         "begin 644 Pic.GIF\r`\rend\r--- X\r * Origin: my file server (2:5020/1)\r", "pic.gif"},
        {"the last part's origin names nothing",
         "section 1 of 2 of file a.bin\rbegin 644 a.bin\r * Origin: a file box (1:2/3)\r\n"
         "section 2 of 2 of file a.bin\r`\rend\r * Origin: the file box (1:2/3)\r", "a.bin"},
    };
    // The text is handed over directly, without a base, so these cases cover the naming apart from
    // any reading of messages.
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        EXPECT_EQ(AssembleFile(tc.text).name, tc.name);
    }
    // What stands before the last separator or after a drive letter's colon is cut down to the
    // bare name. A single dot and an empty name both give an empty result, which means there is no
    // name to save under.
    EXPECT_EQ(SafeFileName(QStringLiteral("C:\\dir\\f.txt")), QStringLiteral("f.txt"));
    EXPECT_EQ(SafeFileName(QStringLiteral("d:f.txt")), QStringLiteral("f.txt"));
    EXPECT_EQ(SafeFileName(QStringLiteral(".")), QString());
    EXPECT_EQ(SafeFileName(QString()), QString());
}
