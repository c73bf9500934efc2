// The UU line codec, the encoder's section and the single-message decoders.
#include "QtPrint.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "modUUCode.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace modUUCode;

namespace {

// Reference written from the UU line rules: each 6-bit value as the character
// 32 + value, zero as the grave accent; a data line is its length character and body.
QString refChar(int v) { return v == 0 ? QStringLiteral("`") : QString(QChar(char16_t(32 + v))); }

// One data line is the length character followed by the body. "Cat" is 0x43 0x61 0x74, which
// splits into the 6-bit values 16, 54, 5 and 52, giving "0V%T", and with the length character for
// 3 the line is "#0V%T". The chunk must hold 1 to 45 bytes: an empty one would get a blank as its
// length character, not the grave accent, which is why refSection writes its zero-length line
// itself.
QString refLine(const QByteArray &chunk)
{
    QString s = QString(QChar(char16_t(32 + chunk.size())));
    QByteArray padded = chunk;
    // The body is made of whole groups of three bytes, so a tail is filled up with zeros while the
    // length character keeps the true count. One byte gives 4 body characters, 10 bytes give 16
    // and 45 bytes give 60.
    while (padded.size() % 3)
        padded.append('\0');
    for (int i = 0; i < padded.size(); i += 3) {
        // The casts to quint8 matter where char is signed: a byte above 127 would otherwise widen
        // to a negative number and set the bits of its neighbours in the group.
        const quint32 group = (quint32(quint8(padded[i])) << 16) | (quint32(quint8(padded[i + 1])) << 8) | quint8(padded[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            s += refChar(int((group >> shift) & 0x3F));
    }
    return s;
}

// Cuts the data into lines of 45 bytes with a shorter last one, then adds the zero-length line and
// "end". There is no line end after "end", and for empty data the loop doesn't run, so the grave
// accent follows the begin line directly.
QString refSection(const QString &name, const QByteArray &data)
{
    QString s = QStringLiteral("begin 644 ") + name + QStringLiteral("\r\n");
    for (int i = 0; i < data.size(); i += 45)
        s += refLine(data.mid(i, 45)) + QStringLiteral("\r\n");
    return s + QStringLiteral("`\r\nend");
}

// The generator is seeded with a fixed number, so a case gets the same bytes on every run and a
// failure can be repeated.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(gen.bounded(256));
    return b;
}

// The bytes of the section for length n in the fixtures written by Python's
// own codec (tests/fixtures/uu/make.py).
QByteArray fixturePayload(int n)
{
    // The formula has to agree with the one that filled the fixture files, or every comparison
    // fails. For n = 2 it gives (0 + 14 + 13) = 27 and (151 + 14 + 13) = 178.
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 151 + n * 7 + 13) % 256);
    return b;
}

// The sections of a fixture file, each from its begin line to its end line (LF line ends).
QStringList fixtureSections(const char *file)
{
    const QString text = QString::fromLatin1(testsupport::readFile(testsupport::fixturesDir() + QStringLiteral("/uu/") + QLatin1String(file)));
    QStringList out;
    // Splitting takes the "begin 644 " marker away, so it is put back on each part. The chopped
    // character is the line end after "end". The empty piece before the first marker is skipped,
    // which keeps the index of a section equal to its payload length.
    for (const QString &part : text.split(QStringLiteral("begin 644 "), Qt::SkipEmptyParts))
        out << QStringLiteral("begin 644 ") + part.chopped(1);
    return out;
}

// The 7 by 5 size is what DecodePicture's test compares the decoded image with, so the two must
// change together. The result of save is not looked at: if the format can't be written the array
// stays without a picture, and the cases that expect one fail.
QByteArray pngBytes(const char *format = "PNG")
{
    QImage img(7, 5, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

} // namespace

TEST(UUCode, EncoderMatchesTheLineRules)
{
    // The sizes sit around the two boundaries of the format: the group of three bytes, where
    // padding starts, and the line of 45 bytes, where a new line starts. 46 bytes, for example,
    // need a full line and a line for a single byte.
    const struct { const char *what; int size; } cases[] = {
        {"empty file", 0}, {"one byte", 1}, {"two bytes", 2}, {"three bytes", 3}, {"44 bytes", 44},
        {"one full line", 45}, {"full line and one byte", 46}, {"two full lines", 90}, {"odd tail", 100},
        {"all byte values", 256},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray data = randomBytes(c.size, 7);
        // Random data need not contain every value, so this case is overwritten with 0 to 255 in
        // order, which also covers the bytes that are negative as a signed char.
        if (c.size == 256)
            for (int i = 0; i < 256; ++i)
                data[i] = char(i);
        const QString section = EncodeSection(QStringLiteral("File.BIN"), data);
        EXPECT_EQ(section, refSection(QStringLiteral("File.BIN"), data));
        EXPECT_FALSE(section.endsWith(QLatin1String("\n")));
        // The begin line is left out because it has blanks of its own between its words. After it
        // a blank could only stand for a zero value, which the encoder must write as the grave
        // accent.
        for (const QString &line : section.split(QStringLiteral("\r\n")).mid(1))
            EXPECT_FALSE(line.contains(QLatin1Char(' '))) << "zero must be the grave accent: " << qPrintable(line);
    }
}

TEST(UUCode, LineShapes)
{
    EXPECT_EQ(EncodeSection(QStringLiteral("e"), QByteArray()), QStringLiteral("begin 644 e\r\n`\r\nend"));
    // Four lines: begin, one data line, the zero-length line and end. The data line has 1 + 60 =
    // 61 characters and starts with character 32 + 45 = 77, which is "M".
    const QStringList lines45 = EncodeSection(QStringLiteral("a"), QByteArray(45, 'x')).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines45.size(), 4);
    EXPECT_EQ(lines45[1].size(), 61);
    EXPECT_EQ(lines45[1][0], QLatin1Char('M'));
    // The 46th byte moves to a line of its own, so there are five lines. That line has the length
    // character 33 and one padded group of four characters, 5 in all.
    const QStringList lines46 = EncodeSection(QStringLiteral("a"), QByteArray(46, 'x')).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines46.size(), 5);
    EXPECT_EQ(lines46[2].size(), 5);
    EXPECT_EQ(lines46[2][0].unicode(), 33);
    // The block encoder returns the body only, with no length character: three zero bytes are four
    // 6-bit zeros.
    EXPECT_EQ(UUEncodeBlock(QByteArray(3, '\0')), QStringLiteral("````"));
}

TEST(UUCode, RoundTrips)
{
    // The last lines differ in length on purpose. 100 bytes leave 100 - 90 = 10 for the last line,
    // and 65536 bytes are 1456 full lines and a last line of 16.
    const struct { const char *what; int size; } cases[] = {
        {"empty", 0}, {"one byte", 1}, {"45 bytes", 45}, {"90 bytes", 90}, {"135 bytes", 135},
        {"last line of 41", 45 + 41}, {"last line of 37", 37}, {"last line of 10", 100}, {"64 KiB", 65536},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray data = randomBytes(c.size, quint32(c.size) + 1);
        const QString section = EncodeSection(QStringLiteral("x.bin"), data);
        EXPECT_EQ(DecodeUUEData(section), data);
        // The body alone, as the picture preview passes it.
        const qsizetype bodyStart = section.indexOf(QStringLiteral("\r\n")) + 2;
        // The 5 characters taken off are the last line end and "end", so the text passed still
        // closes with the zero-length line but has neither a begin nor an end line.
        EXPECT_EQ(DecodeUUEData(section.mid(bodyStart, section.size() - bodyStart - 5)), data);
        // Lone CR and LF line ends too.
        QString cr = section;
        cr.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
        EXPECT_EQ(DecodeUUEData(cr), data);
        QString lf = section;
        lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(DecodeUUEData(lf), data);
    }
}

// Sections written by another encoder decode whole, whatever their length and
// whichever way the line of no bytes before "end" is written.
TEST(UUCode, DecodesAnIndependentEncodersSections)
{
    for (const char *file : {"blank.uue", "grave.uue"}) {
        const QStringList sections = fixtureSections(file);
        // One section for each length from 0 to 200. The check stops the test before sections[n]
        // could be read past the end of a short list.
        ASSERT_EQ(sections.size(), 201) << file;
        for (int n = 0; n <= 200; ++n) {
            SCOPED_TRACE(std::string(file) + " length " + std::to_string(n));
            const QByteArray data = fixturePayload(n);
            const QString lf = sections[n];
            // replace changes the string it is called on, so each variant starts from a copy and
            // the LF text stays as it was read.
            const QString crLf = QString(lf).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            const QString cr = QString(lf).replace(QLatin1Char('\n'), QLatin1Char('\r'));
            for (const QString &text : {lf, crLf, cr}) {
                const Decoded d = DecodeSection(text);
                EXPECT_EQ(d.name, QStringLiteral("len-%1.bin").arg(n));
                EXPECT_TRUE(d.sawBegin && d.sawEnd);
                EXPECT_EQ(d.bytes, data);
            }
            // The data lines alone, as the decode button passes them.
            const qsizetype from = crLf.indexOf(QStringLiteral("\r\n")) + 2;
            // The cut runs from behind the begin line to the line end before "end", so the
            // zero-length line is still in the text and must add no bytes.
            EXPECT_EQ(DecodeUUEData(crLf.mid(from, crLf.lastIndexOf(QStringLiteral("\r\nend")) - from)), data);
            // Our own encoder writes the same lines as the grave style.
            if (QLatin1String(file) == QLatin1String("grave.uue"))
                EXPECT_EQ(EncodeSection(QStringLiteral("len-%1.bin").arg(n), data), crLf);
        }
    }
}

TEST(UUCode, DecodeLineCodec)
{
    // The count decides how many bytes come back, and missing characters count as zero. "0V" with
    // count 1 is 16 and 54, and 16 * 4 + 3 = 67 is "C". "0V%T0V" with count 6 gives "Cat", then
    // "C", then 6 * 16 = 96, the grave accent, and a zero byte. A count far beyond the body must
    // not set the size of the result: two billion over four characters yields six bytes, and a
    // count of zero or less yields none.
    const struct { const char *what; QString body; int n; QByteArray bytes; } cases[] = {
        {"three bytes", QStringLiteral("0V%T"), 3, QByteArray("Cat")},
        {"grave as zero", QStringLiteral("````"), 3, QByteArray(3, '\0')},
        {"blank as zero", QStringLiteral("    "), 3, QByteArray(3, '\0')},
        {"short body padded", QStringLiteral("0V"), 1, QByteArray("C")},
        {"count 0", QStringLiteral("0V%T"), 0, QByteArray()},
        {"negative count", QStringLiteral("0V%T"), -5, QByteArray()},
        {"huge count is not believed", QStringLiteral("0V%T"), 2000000000, QByteArray("Cat") + QByteArray(3, '\0')},
        {"trimmed trailing blanks padded", QStringLiteral("0V%T0V"), 6, QByteArray("CatC`") + QByteArray(1, '\0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UUDecodeLine(c.body, c.n), c.bytes);
    }
}

TEST(UUCode, DataLineRules)
{
    // Ten bytes make a line of 17 characters: "*" for the count and 16 for the body. Its first 13
    // characters carry four groups less one, that is 9 whole bytes, so a line cut there decodes to
    // 9 bytes and a zero in place of the tenth.
    const QByteArray ten("0123456789");
    const QString tenLine = refLine(ten);
    // These lines have the full lengths their counts ask for: 61 characters for 45 bytes, 57 for
    // 41 and 53 for 37. Each is filled with a letter of its own, so a line decoded twice or
    // dropped shows in the result.
    const QString m = refLine(QByteArray(45, 'A'));
    const QString l41 = refLine(QByteArray(41, 'B'));
    const QString l37 = refLine(QByteArray(37, 'C'));
    // A line is data when its length fits its first character and its characters lie in the UU
    // range. "HELLO ALL" starts with "H", which asks for 40 bytes and 57 characters, so it is
    // text. The tear line of 21 characters is the hard case: "-" asks for 13 bytes, which is
    // exactly 21 characters, and it must still give nothing. A line cut short counts where the
    // section's end follows, directly or after a blank line, but "ALL" before a blank line with
    // more data behind it does not.
    const struct { const char *what; QString text; QByteArray bytes; } cases[] = {
        {"M lines and a 10-byte last line", m + "\r\n" + m + "\r\n" + tenLine + "\r\n`\r\nend",
         QByteArray(90, 'A') + ten},
        {"41-byte last line decoded once", m + "\r\n" + l41 + "\r\n`\r\n", QByteArray(45, 'A') + QByteArray(41, 'B')},
        {"37-byte line by the full-line rule", l37 + "\r\n`\r\n", QByteArray(37, 'C')},
        {"M line in ordinary text is data", QStringLiteral("Hello\r\n") + m + "\r\nBye", QByteArray(45, 'A')},
        {"grave on the first line takes nothing, a line after it is data by its own length",
         QStringLiteral("`\r\n") + tenLine, ten},
        {"grave on the first line takes nothing", QStringLiteral("`\r\nend"), QByteArray()},
        {"short last line before a blank zero-length line", m + "\r\n" + tenLine + "\r\n \r\nend", QByteArray(45, 'A') + ten},
        {"short last line, blank zero-length line lost", m + "\r\n" + tenLine + "\r\n\r\nend", QByteArray(45, 'A') + ten},
        {"short last line cut short, then end", m + "\r\n" + tenLine.left(13) + "\r\nend",
         QByteArray(45, 'A') + ten.left(9) + QByteArray(1, '\0')},
        {"short last line cut short before a blank line", tenLine.left(13) + "\r\n   \r\nend", ten.left(9) + QByteArray(1, '\0')},
        {"line of every count by its length character", refLine("a") + "\r\n" + refLine("bcdef") + "\r\n" + refLine(QByteArray(44, 'g')),
         QByteArray("abcdef") + QByteArray(44, 'g')},
        {"short line of a wrong length is no data", refLine("abcd") + "x\r\n" + m, QByteArray(45, 'A')},
        {"a blank line closes nothing: upper-case text before it stays text",
         m + "\r\nALL\r\n \r\n" + m + "\r\n`\r\nend", QByteArray(90, 'A')},
        {"upper-case text in a section is no data", QStringLiteral("begin 644 a\r\nHELLO ALL\r\n") + tenLine + "\r\n \r\nend", ten},
        {"21-character tear line is no data", QStringLiteral("begin 644 a\r\n--- GOLDED+/LNX 1.1.5\r\n \r\nend"), QByteArray()},
        {"empty lines skipped before the grave", tenLine + "\r\n\r\n`\r\n", ten},
        {"short M line is no data", m.left(60) + "\r\n`\r\n", QByteArray()},
        {"line with lower-case letters is no data", QStringLiteral("M") + QString(60, QLatin1Char('a')) + "\r\n`", QByteArray()},
        {"29-character line with a hyphen is no data",
         QStringLiteral("-") + QString(28, QLatin1Char('A')) + "\r\n", QByteArray()},
        {"decoding stops at end", m + "\r\nend\r\n" + m + "\r\n", QByteArray(45, 'A')},
        {"END in upper case stops too", m + "\r\nEND\r\n" + m, QByteArray(45, 'A')},
        {"end with blanks after it stops too", m + "\r\nend  \t\r\n" + m, QByteArray(45, 'A')},
        {"end only at the start of a line", m + "\r\nthe end\r\n" + m, QByteArray(90, 'A')},
        {"text before begin is not decoded", m + "\r\nbegin 644 a\r\n" + tenLine + "\r\n`\r\nend", ten},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeUUEData(c.text), c.bytes);
    }
}

TEST(UUCode, TearLinesAndEndInsideData)
{
    // A 37-byte line that begins with "END" (length 'E', body "ND...").
    QByteArray endData(37, 'z');
    // The count 37 gives "E". The first six bits of 186 are 46, which is "N", and its last two
    // bits with the top four of 64 make 36, which is "D". A decoder that looked only at the start
    // of the line would take this for the end line and lose the data.
    endData[0] = char(186);
    endData[1] = char(64);
    const QString endSection = EncodeSection(QStringLiteral("e.bin"), endData);
    ASSERT_TRUE(endSection.split(QStringLiteral("\r\n"))[1].startsWith(QLatin1String("END")));
    // A full line that ends in "END".
    QByteArray tailData(45, 'q');
    // The last group of the line: 134, 91 and 164 split into 33, 37, 46 and 36, which are the
    // characters "AEND". They fill bytes 42 to 44, the last three of the 45, so they close the
    // line.
    tailData[42] = char(134);
    tailData[43] = char(91);
    tailData[44] = char(164);
    const QString tailSection = EncodeSection(QStringLiteral("t.bin"), tailData);
    ASSERT_TRUE(tailSection.split(QStringLiteral("\r\n"))[1].endsWith(QLatin1String("END")));

    const QByteArray ten("0123456789");
    const QString block = EncodeSection(QStringLiteral("b.bin"), ten);
    const QString tear = QStringLiteral("--- GOLDED 3.0.1 ABCDEFGHIJKL"); // 29 characters, all in the UU range
    // The length is asserted because the case depends on it: the leading "-" asks for a line of 21
    // characters, and 29 don't fit. An edit of the text that changed its length would test another
    // rule.
    ASSERT_EQ(tear.size(), 29);
    // The tear line right before the grave accent is the one most like data, since a short line in
    // that place could pass for a last line that lost its tail. It must decode to nothing.
    const struct { const char *what; QString text; QByteArray bytes; } cases[] = {
        {"data line starting END", endSection, endData},
        {"data line ending END", tailSection, tailData},
        {"tear line after the block", block + "\r\n" + tear + "\r\n * Origin: x (1:2/3)", ten},
        {"tear line before the block", tear + "\r\n" + block, ten},
        {"tear line inside the section", QStringLiteral("begin 644 b.bin\r\n") + tear + "\r\n" + refLine(ten) + "\r\n`\r\nend", ten},
        {"tear line right before the grave", QStringLiteral("begin 644 b.bin\r\n--- X\r\n`\r\nend"), QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeUUEData(c.text), c.bytes);
    }
}

TEST(UUCode, DamagedAndTruncatedInput)
{
    // 200 bytes are four full lines and a last line of 20, so with the begin line, the zero-length
    // line and "end" the list has eight entries.
    const QByteArray data = randomBytes(200, 3);
    const QString section = EncodeSection(QStringLiteral("d.bin"), data);
    const QStringList lines = section.split(QStringLiteral("\r\n"));
    // Truncated after two full lines: those bytes and no more, no end seen.
    const Decoded cut = DecodeSection(lines.mid(0, 3).join(QStringLiteral("\r\n")));
    EXPECT_EQ(cut.bytes, data.left(90));
    EXPECT_TRUE(cut.sawBegin);
    EXPECT_FALSE(cut.sawEnd);
    // A damaged line in the middle is passed over, its neighbours still decode.
    QStringList damaged = lines;
    // Index 0 is the begin line, so index 2 is the second data line, bytes 45 to 89. In lower case
    // its "M" becomes a character outside the UU range and the line is no longer data, which
    // leaves the first 45 bytes and everything from byte 90 on.
    damaged[2] = damaged[2].toLower();
    EXPECT_EQ(DecodeUUEData(damaged.join(QStringLiteral("\r\n"))), data.left(45) + data.mid(90));
    // Characters outside Latin-1 never crash and never decode.
    EXPECT_EQ(DecodeUUEData(QStringLiteral("M") + QString(60, QChar(0x0416)) + "\r\n`"), QByteArray());
    // A null string is valid input and gives an empty result.
    EXPECT_EQ(DecodeUUEData(QString()), QByteArray());
}

TEST(UUCode, CheckDataUUEForms)
{
    // The mode must be exactly three octal digits, the begin must open its line, and a name must
    // follow. Case doesn't matter in "begin", but the name keeps its own. The name ends at the
    // first blank, at a CR or LF, or at the end of the text.
    const struct { const char *what; QString text; bool found; QString name; } cases[] = {
        {"644", QStringLiteral("hi\r\nbegin 644 pic.gif\r\nM..."), true, QStringLiteral("pic.gif")},
        {"666", QStringLiteral("begin 666 Data.ZIP\r\n"), true, QStringLiteral("Data.ZIP")},
        {"600 in upper case", QStringLiteral("BEGIN 600 a.b\r"), true, QStringLiteral("a.b")},
        {"755, the mode of an executable", QStringLiteral("begin 755 run.sh\r\n"), true, QStringLiteral("run.sh")},
        {"664, under a umask of 002", QStringLiteral("begin 664 a.png\r\n"), true, QStringLiteral("a.png")},
        {"a mode that is no octal number", QStringLiteral("begin 689 a.b\r\n"), false, QString()},
        {"four digits", QStringLiteral("begin 0644 a.b\r\n"), false, QString()},
        {"two digits", QStringLiteral("begin 64 a.b\r\n"), false, QString()},
        {"no name", QStringLiteral("begin 644 \r\n"), false, QString()},
        {"one-character name, CR line ends", QStringLiteral("begin 644 D\rM86)C 86)C\r`\rend"), true, QStringLiteral("D")},
        {"one-character name, CR LF", QStringLiteral("begin 644 D\r\nM86)C\r\n"), true, QStringLiteral("D")},
        {"name up to the first blank", QStringLiteral("begin 644 a.zip (packed)\r\n"), true, QStringLiteral("a.zip")},
        {"name at the very end", QStringLiteral("begin 644 x"), true, QStringLiteral("x")},
        {"a begin in a quote is no begin line", QStringLiteral("> begin 644 x.zip\r\n"), false, QString()},
        {"plain text", QStringLiteral("let us begin\r\n"), false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The name is filled in beforehand so that a failed check can be seen to leave the
        // caller's string untouched.
        QString name = QStringLiteral("kept");
        EXPECT_EQ(CheckDataUUE(c.text, &name), c.found);
        EXPECT_EQ(name, c.found ? c.name : QStringLiteral("kept"));
    }
    // The decoder takes the same name, and every data line after a short begin line.
    const QByteArray d45 = randomBytes(100, 5);
    const Decoded one = DecodeSection(EncodeSection(QStringLiteral("D"), d45).replace(QStringLiteral("\r\n"), QStringLiteral("\r")));
    EXPECT_EQ(one.name, QStringLiteral("D"));
    EXPECT_EQ(one.bytes, d45);
    EXPECT_TRUE(one.sawBegin && one.sawEnd);
    const QByteArray data("six-six-six");
    // The encoder writes mode 644, so the mode is exchanged in the finished text to show that
    // decoding does not depend on it.
    QString s666 = EncodeSection(QStringLiteral("a"), data);
    s666.replace(QLatin1String("begin 644"), QLatin1String("begin 666"));
    EXPECT_EQ(DecodeUUEData(s666), data);
}

TEST(UUCode, DecodePicture)
{
    // A folder of our own as the temporary folder: nothing may be left in it.
    const QString tmpPath = testsupport::scratchDir() + QStringLiteral("/tmp");
    QDir().mkpath(tmpPath);
    // The old value is kept so that it can be put back at the end. A null array means the variable
    // was not set at all, which is different from set but empty, and in that case it is removed
    // again.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmpPath));
    // Makes sure that Qt really takes the new folder. Without this the check for left-over files
    // could pass while looking in the wrong place.
    ASSERT_EQ(QDir::tempPath(), tmpPath);
    QDir tmp(tmpPath);
    const QString png = EncodeSection(QStringLiteral("Pic.PNG"), pngBytes());
    const QString jpg = EncodeSection(QStringLiteral("photo.jpg"), pngBytes("JPG"));
    // Zero written as a blank, as most encoders do: the zero-length line is a blank.
    QString pngBlank = png;
    // This changes the zeros inside the data lines as well as the zero-length line. The begin line
    // has no grave accent and stays as it is.
    pngBlank.replace(QLatin1Char('`'), QLatin1Char(' '));
    ASSERT_TRUE(pngBlank.contains(QStringLiteral("\r\n \r\nend")));
    // A picture needs a begin line at the start of a line with a three-digit octal mode, a picture
    // extension in the name, an end line, and bytes that load as an image. The case with no end
    // line drops only the last three characters, so all the picture's bytes are there and it is
    // still refused.
    const struct { const char *what; QString text; bool picture; } cases[] = {
        {"png in a message", QStringLiteral("Look:\r\n\r\n") + png + QStringLiteral("\r\n\r\nBye\r\n"), true},
        {"jpeg section 1 of 1", QStringLiteral("section 1 of 1 of file photo.jpg\r\n") + jpg + QStringLiteral("\r\n"), true},
        {"unreadable png", EncodeSection(QStringLiteral("bad.png"), QByteArray("not a picture at all")) + "\r\n", false},
        {"section without begin", QStringLiteral("section 1 of 1 of file x.gif\r\nM````\r\n"), false},
        {"no picture extension", EncodeSection(QStringLiteral("data.bin"), pngBytes()) + "\r\n", false},
        {"no end line", png.left(png.size() - 3), false},
        {"CR line ends", QStringLiteral("Look:\r") + QString(png).replace(QStringLiteral("\r\n"), QStringLiteral("\r")) + QStringLiteral("\rBye"), true},
        {"begin line after a quoted one", QStringLiteral("> begin 644 old.png\r\n") + png + QStringLiteral("\r\n"), true},
        {"no text", QString(), false},
        {"blank for zero, text naming a begin line above", QStringLiteral("see begin 644 notes.png below\r\n") + pngBlank + "\r\n", true},
        {"mode 664", QStringLiteral("Look:\r\n") + QString(png).replace(QStringLiteral("begin 644"), QStringLiteral("begin 664")), true},
        {"mode 600", QString(png).replace(QStringLiteral("begin 644"), QStringLiteral("begin 600")) + "\r\n", true},
        {"mode 755, text naming a 644 begin line above",
         QStringLiteral("see begin 644 notes.png below\r\n") + QString(png).replace(QStringLiteral("begin 644"), QStringLiteral("begin 755")), true},
        {"mode that is no octal number", QString(png).replace(QStringLiteral("begin 644"), QStringLiteral("begin 699")) + "\r\n", false},
    };
    // Created before the loop so that a box opened by any case is recorded. Even an unreadable
    // picture must fail quietly, with a null image as the only sign.
    ui::ScriptedUi boxes;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage img = DecodePicture(c.text);
        EXPECT_EQ(!img.isNull(), c.picture);
        if (c.picture)
            EXPECT_EQ(img.size(), QSize(7, 5));
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_TRUE(tmp.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

TEST(UUCode, EncodeFileFromTheDialog)
{
    const QString dir = testsupport::scratchDir() + QStringLiteral("/enc");
    QDir().mkpath(dir);
    // One byte over the limit of 8192. The first file takes all but the last byte, so the two
    // files differ only in being on either side of the limit.
    const QByteArray big = randomBytes(8193, 11);
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/Exact.Bin"), big.left(8192)));
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/big.bin"), big));
    // The path is the answer given to the file dialog, and no value stands for cancelling it.
    // Refusing, cancelling and failing to read all return an empty string, so only the box tells
    // them apart: cancelling shows none, the other two show one each.
    const struct { const char *what; std::optional<QString> path; QString result; QString box; } cases[] = {
        {"8192 bytes pass", dir + QStringLiteral("/Exact.Bin"), EncodeSection(QStringLiteral("Exact.Bin"), big.left(8192)), QString()},
        {"8193 bytes are refused in a box", dir + QStringLiteral("/big.bin"), QString(), QStringLiteral("Слишком большой файл!")},
        {"cancelled", std::nullopt, QString(), QString()},
        {"unreadable file", dir + QStringLiteral("/missing.bin"), QString(), QStringLiteral("modUUCode::EncodeFileToOneSectionUUE")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi boxes;
        // The answer has to be queued before the call, because the dialog is opened and answered
        // inside it.
        boxes.textAnswers.push_back(c.path);
        EXPECT_EQ(EncodeFileToOneSectionUUE(nullptr), c.result);
        // boxes() leaves out the file dialog, which is found in shown. That is why this list can
        // be empty for a case in which shown must not be.
        const QList<ui::ShownBox> shown = boxes.boxes();
        if (c.box.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty());
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].prompt.contains(c.box)) << qPrintable(shown[0].prompt);
        }
        ASSERT_FALSE(boxes.shown.isEmpty());
        EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("open"));
        EXPECT_EQ(boxes.shown[0].file.title, QStringLiteral("Выберете файл для вставки..."));
    }
}
