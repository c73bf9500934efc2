// The static Huffman coder: exact containers for known inputs, and a round
// trip through a decoder written here from the container's layout alone.
#include "clsHuffman.h"

#include "SpecialFiles.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

using jamexport::clsHuffman;
using jamexport::HuffmanError;

namespace {

// fromHex turns two digits into one byte, so expected containers can be written as hex, zero bytes
// included.
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// Independent reader of the container: codes are read from the code area as
// bit strings and the data area is matched against them one bit at a time.
std::optional<QByteArray> referenceDecode(const QByteArray &c)
{
    // Every form starts with a four-byte mark, so anything shorter has no form to choose by.
    if (c.size() < 4)
        return std::nullopt;
    // HE0 marks the stored form: the input follows the mark unchanged, with no length and no check
    // byte.
    if (c.left(4) == QByteArray("HE0\r"))
        return c.mid(4);
    // The coded head takes 11 bytes: mark (4), check byte (1), length (4), pair count (2). A
    // shorter one would make the reads below run past the end.
    if (c.left(4) != QByteArray("HE3\r") || c.size() < 11)
        return std::nullopt;
    const quint8 check = quint8(c[4]);
    const qint32 length = qFromLittleEndian<qint32>(c.constData() + 5);
    const qint16 n = qFromLittleEndian<qint16>(c.constData() + 9);
    qsizetype pos = 11;
    // The pairs stay in file order because the code area lists its bit strings in that same order,
    // with nothing else to tie a code to its value.
    std::vector<std::pair<quint8, int>> pairs;
    for (int i = 0; i < n; ++i, pos += 2)
        pairs.emplace_back(quint8(c[pos]), quint8(c[pos + 1]));
    qint64 bit = 0;
    // The lambda advances the shared counter bit, lowest bit of each byte first. 0x0D is 00001101,
    // so it is read as 1, 0, 1, 1, 0, 0, 0, 0.
    auto nextBit = [&](qsizetype start) { const qint64 b = bit++; return (quint8(c[start + b / 8]) >> (b % 8)) & 1; };
    std::map<std::string, quint8> codes;
    // Codes follow one another without padding. For abc the lengths 2, 2, 1 cut the bits 1, 0, 1,
    // 1, 0 into a=10, b=11, c=0.
    for (const auto &[value, len] : pairs) {
        std::string s;
        for (int k = 0; k < len; ++k)
            s += nextBit(pos) ? '1' : '0';
        codes[s] = value;
    }
    // Data starts on the next whole byte after the codes. For abc five code bits round up to one
    // byte, so with pos 17 the data begins at 18.
    const qsizetype dataStart = pos + (bit + 7) / 8;
    // The counter restarts because nextBit counts from the start it is given, which is now the
    // data area.
    bit = 0;
    QByteArray out;
    std::string cur;
    // The length is what stops decoding before the padding. Coded abc uses five of its eight data
    // bits, and the three zero bits left over would otherwise read as three more c. The second
    // condition ends the loop when the input runs out first.
    while (out.size() < length && dataStart + bit / 8 < c.size()) {
        cur += nextBit(dataStart) ? '1' : '0';
        // No Huffman code is the beginning of another, so the first match is the right one and no
        // longer code needs to be tried.
        if (auto it = codes.find(cur); it != codes.end()) {
            out.append(char(it->second));
            cur.clear();
        }
    }
    // The check byte is the XOR of all decoded bytes: 0x61 ^ 0x62 ^ 0x63 gives 0x60 for abc, as in
    // the expected container below.
    quint8 x = 0;
    for (char ch : out)
        x ^= quint8(ch);
    if (x != check)
        return std::nullopt;
    return out;
}

QByteArray randomBytes(qsizetype n, int alphabet, quint32 seed)
{
    // A fixed seed gives the same bytes on each run, so a failing case can be repeated.
    QRandomGenerator rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        // Skewed: low values much more often, so codes have many lengths.
        const int r = int(rng.bounded(alphabet));
        // The second draw lies in 0..r. With an alphabet of 8, value 7 needs r == 7 and then one
        // draw in eight, a chance of 1/64, while 0 can come from any r.
        b[i] = char(int(rng.bounded(r + 1)));
    }
    return b;
}

} // namespace

TEST(Huffman, EncodesKnownInputsExactly)
{
    // The abc container reads: mark 4845330D, check 60, length 03000000, count 0300 (both
    // little-endian), pairs 61 02, 62 02, 63 01, code bits 0D, data bits 0D. In aabc the data byte
    // 1C, low bit first, is 0, 0, 11, 10: a, a, b, c.
    const struct {
        const char *what;
        QByteArray input;
        QByteArray container;
    } cases[] = {
        {"abc: a=10, b=11, c=0", "abc", hex("4845330D600300000003006102620263010D0D")},
        {"empty input: stored mark alone", "", hex("4845300D")},
        {"one value repeated: stored", "aaaa", hex("4845300D61616161")},
        {"one byte: stored", "z", hex("4845300D7A")},
        // a:2 b:1 c:1: c replaces a in slot A, so c,b pair first: a=0 b=11 c=10.
        {"lighter node replaces A", "aabc", hex("4845330D010400000003006101620263020E1C")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clsHuffman h;
        // Both sides are compared as spaced hex, so a mismatch shows which byte differs.
        EXPECT_EQ(h.encode(c.input).toHex(' '), c.container.toHex(' '));
    }
}

TEST(Huffman, CodedFormIsChosenOnDataBitsAlone)
{
    // Coded abc is 19 bytes against 7 stored: only the data bits (one byte) are weighed.
    clsHuffman h;
    // 19 is the 11-byte head, three pairs of two bytes, one byte of codes and one byte of data.
    EXPECT_EQ(h.encode("abc").size(), 19);
    // 256 different bytes once each: 8 data bits per byte, D == ByteLen, still coded.
    QByteArray all;
    for (int v = 0; v < 256; ++v)
        all.append(char(v));
    const QByteArray c = h.encode(all);
    // The mark has to be checked by itself: referenceDecode also accepts the stored form, so the
    // round trip below would pass without any coding.
    EXPECT_EQ(c.left(4), QByteArray("HE3\r"));
    EXPECT_EQ(referenceDecode(c), all);
}

TEST(Huffman, RoundTripsThroughAnIndependentDecoder)
{
    const struct {
        const char *what;
        QByteArray input;
    } cases[] = {
        {"short text", "Hello, Fido world!\r"},
        {"two values", QByteArray(1000, 'a') + QByteArray(3, 'b')},
        {"skewed, small alphabet", randomBytes(5000, 8, 1)},
        {"skewed, all bytes", randomBytes(70000, 256, 2)},
        {"russian text in cp1251", QByteArray::fromHex("cff0e8e2e5f22c20ece8f0210d") .repeated(40)},
        {"fibonacci weights (deep codes)", [] {
             QByteArray b;
             qint64 f1 = 1, f2 = 1;
             // Each weight is the sum of the two before it, so every merge takes the node just
             // made plus the next value. The tree becomes a chain, and 20 values give codes up to
             // 19 bits long, which cross several byte borders.
             for (int v = 0; v < 20; ++v) {
                 b.append(QByteArray(f1, char('A' + v)));
                 const qint64 t = f1 + f2;
                 f1 = f2;
                 f2 = t;
             }
             return b;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clsHuffman h;
        const QByteArray coded = h.encode(c.input);
        // The encoder is judged by the independent reader first. With decode alone, an error made
        // the same way in both directions would go unnoticed.
        EXPECT_EQ(referenceDecode(coded), c.input);
        EXPECT_EQ(h.decode(coded), c.input);
    }
}

TEST(Huffman, ByReferenceMembersReplaceTheirArgument)
{
    clsHuffman h;
    QByteArray bytes("abcXYZ", 6);
    // Only the first three of the six bytes are to be coded, so XYZ must not appear in the result.
    qint32 len = 3;
    h.EncodeByte(bytes, len);
    // The length stays the input length, although the array now holds 19 bytes.
    EXPECT_EQ(len, 3);
    EXPECT_EQ(bytes, hex("4845330D600300000003006102620263010D0D"));
    // The assignment is done before the call, so the coder receives the full container size, 19,
    // through the same variable.
    h.DecodeByte(bytes, len = qint32(bytes.size()));
    EXPECT_EQ(bytes, QByteArray("abc"));

    QString text = QStringLiteral("Привет, мир! Привет!");
    const QString original = text;
    // The coded text is both returned and written back into the argument, and the next lines check
    // that the two agree. DecodeString below does the same with the original.
    const QString coded = h.EncodeString(text);
    EXPECT_EQ(text, coded);
    EXPECT_TRUE(coded.startsWith(QStringLiteral("HE3\r")));
    EXPECT_EQ(h.DecodeString(text), original);
    EXPECT_EQ(text, original);
}

TEST(Huffman, RestoresStoredForms)
{
    clsHuffman h;
    // A mark with nothing after it is a valid container of an empty input, not an error.
    EXPECT_EQ(h.decode(hex("4845300D")), QByteArray());
    EXPECT_EQ(h.decode(hex("4845300D61616161")), QByteArray("aaaa"));
    // Length 0 in a coded head: the bytes are left as they are.
    const QByteArray zero = hex("4845330D000000000000");
    // The hex string gives ten bytes. The added zero is the high byte of the pair count and
    // completes the 11-byte head.
    EXPECT_EQ(h.decode(zero + QByteArray(1, '\0')), zero + QByteArray(1, '\0'));
}

TEST(Huffman, RefusesDamagedContainers)
{
    // The blocks below share this container and damage a copy of it, so no damage carries over to
    // the next block.
    const QByteArray good = clsHuffman().encode(randomBytes(3000, 64, 3));
    // The value does not fit a positive qint32; the cast keeps its bits and makes it negative,
    // -2147221504.
    const qint32 kNumber = qint32(0x80040000);
    {
        SCOPED_TRACE("unknown mark");
        try {
            clsHuffman().decode(QByteArray("HE4\rxxxxxxxxx"));
            // Reached only if decode returned. Without it a missing exception would let the block
            // pass.
            ADD_FAILURE() << "no error";
        } catch (const HuffmanError &e) {
            EXPECT_EQ(e.number, kNumber);
            EXPECT_EQ(e.source, QStringLiteral("HuffmanDecode()"));
            EXPECT_EQ(e.description, QStringLiteral("The data either was not compressed with HE3 or is corrupt "
                                                    "(identification string not found)"));
        }
    }
    {
        SCOPED_TRACE("wrong check byte");
        QByteArray bad = good;
        // Byte 4 is the check byte. Data and codes stay intact, so decoding itself succeeds and
        // only the final comparison can fail.
        bad[4] = char(bad[4] ^ 0x01);
        try {
            clsHuffman().decode(bad);
            ADD_FAILURE() << "no error";
        } catch (const HuffmanError &e) {
            EXPECT_EQ(e.number, kNumber);
            EXPECT_EQ(e.source, QStringLiteral("clsHuffman.Decode()"));
            EXPECT_EQ(e.description,
                      QStringLiteral("The data might be corrupted (checksum did not match expected value)"));
        }
    }
    {
        SCOPED_TRACE("one data bit flipped");
        QByteArray bad = good;
        // Twenty bytes from the end is inside the data bits: 3000 values need at least one bit
        // each, so that area has 375 bytes or more. A one-byte XOR cannot notice every change, but
        // the fixed seed keeps the outcome the same on each run.
        bad[bad.size() - 20] = char(bad[bad.size() - 20] ^ 0x10);
        EXPECT_THROW(clsHuffman().decode(bad), VbError);
    }
    {
        SCOPED_TRACE("shorter than the mark");
        try {
            clsHuffman().decode(QByteArray("HE"));
            ADD_FAILURE() << "no error";
        } catch (const VbError &e) {
            // Too short for a mark gives the subscript error, not the coder's own number used in
            // the blocks around it.
            EXPECT_EQ(e.number, VbErr::SubscriptOutOfRange);
        }
    }
    {
        SCOPED_TRACE("a container cut short fails like a wrong check byte");
        try {
            clsHuffman().decode(good.left(good.size() - 1));
            ADD_FAILURE() << "no error";
        } catch (const HuffmanError &e) {
            EXPECT_EQ(e.number, kNumber);
            EXPECT_EQ(e.source, QStringLiteral("clsHuffman.Decode()"));
        }
        // Every cut fails, in the head, the code bits or the data.
        std::vector<qsizetype> cuts;
        // Cutting at every size from the bare mark up covers the whole head and the pair list: at
        // most 64 different values take 128 bytes after the 11 of the head.
        for (qsizetype n = 4; n < 200; ++n)
            cuts.push_back(n);
        // Inside the long data area a step of 97 is enough and keeps the number of decodes small.
        for (qsizetype n = 200; n < good.size(); n += 97)
            cuts.push_back(n);
        cuts.push_back(good.size() - 2);
        for (const qsizetype n : cuts) {
            SCOPED_TRACE(n);
            EXPECT_THROW(clsHuffman().decode(good.left(n)), VbError);
        }
    }
    {
        SCOPED_TRACE("huge counts in the head");
        QByteArray bad = good;
        // Offset 9 is the pair count. 32767 pairs would take 65534 bytes, far more than this
        // container holds.
        qToLittleEndian<qint16>(qint16(0x7fff), bad.data() + 9);
        EXPECT_THROW(clsHuffman().decode(bad), VbError);
        // A length beyond the data: decoding ends with the input, no huge buffer.
        bad = good;
        qToLittleEndian<qint32>(qint32(0x7fffffff), bad.data() + 5);
        try {
            const QByteArray out = clsHuffman().decode(bad);
            // Each decoded byte uses up at least one bit, so the output stays below eight times
            // the container. Throwing instead is accepted too, hence the empty handler.
            EXPECT_LT(out.size(), 8 * good.size());
        } catch (const VbError &) {
        }
    }
}

TEST(Huffman, ByReferenceMembersKeepTheArgumentOnFailure)
{
    clsHuffman h;
    QByteArray bytes("HE9\rpayload");
    qint32 len = qint32(bytes.size());
    EXPECT_THROW(h.DecodeByte(bytes, len), VbError);
    // The argument may be replaced only after decoding has succeeded; otherwise the caller would
    // lose the container along with the result.
    EXPECT_EQ(bytes, QByteArray("HE9\rpayload"));
}

TEST(Huffman, ReportsProgressOnlyOnChangeAndEndsAt100)
{
    clsHuffman h;
    QList<int> seen;
    // The callback gets its value by reference; this one only records it.
    h.Progress = [&](qint16 &p) { seen << p; };
    const QByteArray coded = h.encode(randomBytes(200000, 200, 4));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), 100);
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], seen[i - 1]);
    // The list is cleared so that decode is judged on its own reports and not on the 100 left by
    // encode.
    seen.clear();
    h.decode(coded);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), 100);
    seen.clear();
    h.encode("aaaa");
    EXPECT_TRUE(seen.isEmpty()); // stored form: no progress
}

TEST(Huffman, CodesAndRestoresFiles)
{
    const QString dir = testsupport::scratchDir();
    const QString src = dir + QStringLiteral("/huff-src.txt");
    const QString packed = dir + QStringLiteral("/huff-packed.bin");
    const QString back = dir + QStringLiteral("/huff-back.txt");
    const QByteArray data = randomBytes(10000, 40, 5);
    ASSERT_TRUE(testsupport::writeFile(src, data));
    // The target already exists. If decoding appended to it, the old text would stand before the
    // data and fail the comparison below.
    ASSERT_TRUE(testsupport::writeFile(back, "old contents that must go"));
    clsHuffman h;
    h.EncodeFile(src, packed);
    h.DecodeFile(packed, back);
    EXPECT_EQ(testsupport::readFile(back), data);

    try {
        // The target path is valid here, so the error can only come from the source.
        h.EncodeFile(dir + QStringLiteral("/missing"), packed);
        ADD_FAILURE() << "no error";
    } catch (const HuffmanError &e) {
        EXPECT_EQ(e.source, QStringLiteral("clsHuffman.EncodeFile()"));
        EXPECT_EQ(e.description, QStringLiteral("Source file does not exist"));
    }
    try {
        h.DecodeFile(dir + QStringLiteral("/missing"), packed);
        ADD_FAILURE() << "no error";
    } catch (const HuffmanError &e) {
        EXPECT_EQ(e.source, QStringLiteral("clsHuffman.DecodeFile()"));
    }
    EXPECT_EQ(testsupport::readFile(back), data);
}

// A FIFO or a file past the bound as the coder's source is refused at once.
TEST(Huffman, SpecialSourceFilesAreRefused)
{
    const QString dir = testsupport::scratchDir();
    const QString src = dir + QStringLiteral("/huff-special");
    const QString packed = dir + QStringLiteral("/huff-special-packed.bin");
    // Both turns use the same path, so the file of the first must be gone before the second
    // creates its own.
    for (bool isFifo : {true, false}) {
        SCOPED_TRACE(isFifo ? "FIFO" : "past the bound");
        // The trap is optional because it may exist only in the FIFO turn, and reset() below can
        // end it before the path is removed.
        std::optional<testsupport::FifoTrap> fifo;
        if (isFifo)
            fifo.emplace(src);
        else
            ASSERT_TRUE(testsupport::makeSparseFile(src, clsHuffman::kMaxFileBytes + 1));
        clsHuffman h;
        for (bool encode : {true, false}) {
            try {
                if (encode)
                    h.EncodeFile(src, packed);
                else
                    h.DecodeFile(src, packed);
                ADD_FAILURE() << "no error";
            } catch (const HuffmanError &e) {
                // The two refusals differ in type: a FIFO is reported as a missing source through
                // HuffmanError, an oversized file as a plain VbError that names the path. The
                // HuffmanError handler stands first because the first matching one is taken.
                EXPECT_TRUE(isFifo) << e.description.toStdString();
                EXPECT_EQ(e.description, QStringLiteral("Source file does not exist"));
            } catch (const VbError &e) {
                EXPECT_FALSE(isFifo);
                EXPECT_EQ(e.description, QStringLiteral("Файл больше 64 МБ, он не читается: ") + src);
            }
        }
        // The refusal must come before the target is opened, or an empty packed file would be left
        // behind.
        EXPECT_FALSE(QFile::exists(packed));
        if (fifo) {
            // Opening a FIFO for reading normally blocks until a writer appears, so the coder has
            // to recognise it without such an open.
            EXPECT_FALSE(fifo->waited());
        }
        fifo.reset();
        QFile::remove(src);
    }
}
