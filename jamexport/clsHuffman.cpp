/*
 * Packs bytes into a Huffman-coded container and unpacks them again. encode counts the byte
 * values, builds a tree from the counts, reads the codes off it and writes header, code table and
 * data bits; input that coding does not help is kept as it is behind another mark. decode tells
 * the two forms apart by the mark, rebuilds the tree from the code table, follows the data bits
 * through it and checks length and check byte. The byte, string and file methods only convert
 * their arguments and pass them through these two, which must agree on header offsets, code order
 * and bit order.
 */
#include "clsHuffman.h"

#include "CodePage.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <array>
#include <cmath>
#include <vector>

namespace jamexport {

namespace {

constexpr char kCodedMark[4] = {'H', 'E', '3', '\r'};
constexpr char kStoredMark[4] = {'H', 'E', '0', '\r'};
// A tree over 256 byte values has at most 2 * 256 - 1 = 511 nodes, so this is enough and the
// indexes fit a qint16.
constexpr int kMaxNodes = 512;

// Links are indexes into the vector that holds the tree, with -1 for none. A value of 0 or more
// marks a leaf; the weight is used only while encoding.
struct Node {
    qint16 parent = -1;
    qint16 one = -1;
    qint16 zero = -1;
    qint16 value = -1;
    qint64 weight = 0;
};

// Packs bits from the least significant end of each byte.
class BitSink {
public:
    explicit BitSink(QByteArray &out) : m_out(out) {}
    void put(quint8 bit)
    {
        // The first bit put goes into bit 0, so 1, 0, 1 gives 0x05. decode reads in the same
        // direction.
        if (bit)
            m_byte |= quint8(1u << m_count);
        if (++m_count == 8)
            flush();
    }
    // Writes a partly filled byte; the next bit starts a new byte.
    void flush()
    {
        if (m_count == 0)
            return;
        m_out.append(char(m_byte));
        m_byte = 0;
        m_count = 0;
    }

private:
    QByteArray &m_out;
    quint8 m_byte = 0;
    int m_count = 0;
};

[[noreturn]] void outOfRange() { throw VbError(VbErr::SubscriptOutOfRange); }

QByteArray storedForm(QByteArrayView input)
{
    QByteArray out(kStoredMark, 4);
    out.append(input.data(), input.size());
    return out;
}

} // namespace

// Raises Progress only when the rounded per-cent value changes.
class clsHuffman::ProgressMeter {
public:
    explicit ProgressMeter(const clsHuffman &owner) : m_owner(owner) {}
    // Percentages that round to the last value raise nothing. As m_last starts at 0, an opening
    // report of 0 is silent too.
    void report(double percent)
    {
        const qint16 p = qint16(std::nearbyint(percent));
        if (p == m_last)
            return;
        m_last = p;
        if (m_owner.Progress) {
            qint16 v = p;
            m_owner.Progress(v);
        }
    }
    void finish()
    {
        if (m_last != 100)
            report(100);
    }

private:
    const clsHuffman &m_owner;
    qint16 m_last = 0;
};

QByteArray clsHuffman::encode(QByteArrayView input)
{
    const qsizetype len = input.size();
    if (len == 0)
        return storedForm(input);
    ProgressMeter meter(*this);

    std::array<qint64, 256> counts{};
    for (qsizetype i = 0; i < len; ++i) {
        ++counts[quint8(input[i])];
        // Counting takes the meter to 7 per cent, the check byte to 12 and writing the data to
        // 100.
        if (i % 1000 == 0)
            meter.report(7.0 * double(i) / double(len));
    }

    std::vector<Node> nodes;
    nodes.reserve(kMaxNodes);
    // Leaves enter in ascending byte order, which also decides between equal weights below.
    for (int v = 0; v < 256; ++v) {
        if (counts[v] == 0)
            continue;
        Node n;
        n.value = qint16(v);
        n.weight = counts[v];
        nodes.push_back(n);
    }
    const int leaves = int(nodes.size());

    // Pair the two lightest free nodes; among equal weights the first met stays.
    for (int round = 1; round < leaves; ++round) {
        int a = -1, b = -1;
        for (int i = 0; i < int(nodes.size()); ++i) {
            if (nodes[i].parent != -1)
                continue;
            const qint64 w = nodes[i].weight;
            if (a < 0) {
                a = i;
            } else if (b < 0) {
                b = i;
            } else if (w < nodes[a].weight) {
                if (w < nodes[b].weight) {
                    // Lighter than both: the heavier of the pair gives way, and on a tie it is
                    // `a`.
                    if (nodes[a].weight < nodes[b].weight)
                        b = i;
                    else
                        a = i;
                } else {
                    a = i;
                }
            } else if (w < nodes[b].weight) {
                b = i;
            }
        }
        Node n;
        n.weight = nodes[a].weight + nodes[b].weight;
        // The side chosen here becomes the code bit. In "aaabbc" a gets 0, c gets 10 and b gets
        // 11.
        n.zero = qint16(a);
        n.one = qint16(b);
        const qint16 index = qint16(nodes.size());
        nodes[a].parent = index;
        nodes[b].parent = index;
        nodes.push_back(n);
    }

    // Codes: walk from the root, zero-child first; a lone leaf gets no bits.
    std::array<std::vector<quint8>, 256> codes;
    {
        struct Step {
            int node;
            std::vector<quint8> path;
        };
        std::vector<Step> stack;
        // The root is the node added last. With one distinct byte value the root is the leaf
        // itself, and its code stays empty.
        stack.push_back({int(nodes.size()) - 1, {}});
        while (!stack.empty()) {
            Step s = std::move(stack.back());
            stack.pop_back();
            const Node &n = nodes[s.node];
            if (n.value >= 0) {
                codes[n.value] = std::move(s.path);
                continue;
            }
            // Pushed in reverse so that the zero side is walked first.
            if (n.one >= 0) {
                auto p = s.path;
                p.push_back(1);
                stack.push_back({n.one, std::move(p)});
            }
            if (n.zero >= 0) {
                auto p = s.path;
                p.push_back(0);
                stack.push_back({n.zero, std::move(p)});
            }
        }
    }

    quint64 dataBits = 0;
    for (int v = 0; v < 256; ++v)
        dataBits += quint64(counts[v]) * codes[v].size();
    // Rounded up to whole bytes: "aaabbc" needs 3 * 1 + 2 * 2 + 1 * 2 = 9 bits, so 2 bytes.
    const quint64 dataBytes = (dataBits + 7) / 8;
    // Zero means a lone byte value whose code is empty, which decode could not follow, so such
    // input is stored. The comparison counts the data bytes alone, without header and code table.
    if (dataBytes == 0 || dataBytes > quint64(len))
        return storedForm(input);

    quint8 check = 0;
    for (qsizetype i = 0; i < len; ++i) {
        check ^= quint8(input[i]);
        if (i % 10000 == 0)
            meter.report(7.0 + 5.0 * double(i) / double(len));
    }

    // Header layout, which decode reads by fixed offsets: mark at 0, check byte at 4, length at 5,
    // number of pairs at 9, and from 11 on the pairs of byte value and code length. Numbers are
    // little-endian.
    QByteArray out(kCodedMark, 4);
    out.append(char(check));
    char num[4];
    qToLittleEndian(qint32(len), num);
    out.append(num, 4);
    qint16 present = 0;
    for (int v = 0; v < 256; ++v)
        if (!codes[v].empty())
            ++present;
    qToLittleEndian(present, num);
    out.append(num, 2);
    for (int v = 0; v < 256; ++v) {
        if (codes[v].empty())
            continue;
        out.append(char(v));
        // One byte is enough: with 256 leaves the longest possible code has 255 bits.
        out.append(char(quint8(codes[v].size())));
    }
    {
        // The codes follow without gaps, in the same ascending order as the pairs, so the lengths
        // alone separate them. The codes 0, 11 and 10 of a, b and c make the bits 0, 1, 1, 1, 0,
        // or 0x0E. The flush pads the last byte, and the data starts on a new one.
        BitSink sink(out);
        for (int v = 0; v < 256; ++v)
            for (quint8 bit : codes[v])
                sink.put(bit);
        sink.flush();
    }
    {
        out.reserve(out.size() + qsizetype(dataBytes));
        BitSink sink(out);
        for (qsizetype i = 0; i < len; ++i) {
            for (quint8 bit : codes[quint8(input[i])])
                sink.put(bit);
            if (i % 10000 == 0)
                meter.report(12.0 + 88.0 * double(i) / double(len));
        }
        sink.flush();
    }
    meter.finish();
    return out;
}

QByteArray clsHuffman::decode(QByteArrayView data)
{
    const qsizetype size = data.size();
    if (size < 4)
        outOfRange();
    // The stored form has no length or check byte; whatever follows the mark is the result.
    if (data[0] == 'H' && data[1] == 'E' && data[2] == '0' && data[3] == '\r')
        return data.sliced(4).toByteArray();
    if (QByteArrayView(data.data(), 4) != QByteArrayView(kCodedMark, 4))
        throw HuffmanError(ErrorNumber, QStringLiteral("HuffmanDecode()"),
                           QStringLiteral("The data either was not compressed with HE3 or is corrupt "
                                          "(identification string not found)"));
    if (size < 11)
        outOfRange();
    const quint8 check = quint8(data[4]);
    const qint32 expected = qFromLittleEndian<qint32>(data.data() + 5);
    const qint16 pairs = qFromLittleEndian<qint16>(data.data() + 9);
    if (expected == 0)
        return data.toByteArray();
    // Establishes that the pairs lie inside the data before the loop below indexes them: 3 pairs
    // need at least 17 bytes.
    if (expected < 0 || pairs < 0 || 2 * qsizetype(pairs) > size - 11)
        outOfRange();

    struct Code {
        quint8 value;
        quint8 length;
    };
    std::vector<Code> table;
    qint64 codeBits = 0;
    for (qint16 i = 0; i < pairs; ++i) {
        const Code c{quint8(data[11 + 2 * i]), quint8(data[12 + 2 * i])};
        codeBits += c.length;
        table.push_back(c);
    }
    const qsizetype codeStart = 11 + 2 * qsizetype(pairs);
    const qsizetype codeBytes = qsizetype((codeBits + 7) / 8);
    // The tree loop reads code bits without a test of its own and relies on this one.
    if (codeBytes > size - codeStart)
        outOfRange();

    // Here the root is node 0, whereas encode has it last.
    std::vector<Node> tree(1);
    qint64 bitPos = 0;
    // Each code is walked from the root and missing nodes are added on the way. bitPos runs on
    // from one code to the next, matching the gapless packing.
    for (const Code &c : table) {
        int at = 0;
        for (int k = 0; k < c.length; ++k, ++bitPos) {
            const quint8 byte = quint8(data[codeStart + bitPos / 8]);
            const bool one = (byte >> (bitPos % 8)) & 1;
            qint16 child = one ? tree[at].one : tree[at].zero;
            if (child < 0) {
                // Limits the tree a damaged code table can build and keeps the indexes within
                // qint16.
                if (int(tree.size()) >= kMaxNodes)
                    outOfRange();
                child = qint16(tree.size());
                // May move the whole vector, so the parent's link is set afterwards through its
                // index and not through a reference taken earlier.
                tree.emplace_back();
                tree.back().parent = qint16(at);
                (one ? tree[at].one : tree[at].zero) = child;
            }
            at = child;
        }
        tree[at].value = qint16(c.value);
    }

    ProgressMeter meter(*this);
    const qsizetype dataStart = codeStart + codeBytes;
    QByteArray out;
    // Each output byte uses at least one bit, so the bits left limit the result. A wrong stored
    // length therefore cannot reserve more than eight times the remaining data.
    out.reserve(qsizetype(std::min<qint64>(expected, 8 * qint64(size - dataStart))));
    // Kept across bytes, because a code may begin in one byte and end in the next.
    int at = 0;
    for (qsizetype i = dataStart; i < size && out.size() < expected; ++i) {
        const quint8 byte = quint8(data[i]);
        // Stopping at the stored length leaves out the padding. "aaabbc" fills one bit of its
        // second byte; the seven zero bits after it would otherwise read as seven more a's.
        for (int bit = 0; bit < 8 && out.size() < expected; ++bit) {
            // A bit without a branch belongs to no code in the table and ends decoding with an
            // error.
            const qint16 next = ((byte >> bit) & 1) ? tree[at].one : tree[at].zero;
            if (next < 0)
                outOfRange();
            at = next;
            if (tree[at].value >= 0) {
                out.append(char(tree[at].value));
                at = 0;
            }
        }
        if ((i - dataStart) % 10000 == 0)
            meter.report(89.0 * double(i) / double(size));
    }
    // A container cut short is as damaged as one with a wrong check byte.
    if (out.size() < expected)
        throw HuffmanError(ErrorNumber, QStringLiteral("clsHuffman.Decode()"),
                           QStringLiteral("The data might be corrupted (the data ends before the stored length)"));

    // The same XOR over the plain bytes that encode stored at offset 4.
    quint8 x = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        x ^= quint8(out[i]);
        if (i % 10000 == 0)
            meter.report(89.0 + 11.0 * double(i) / double(expected));
    }
    if (x != check)
        throw HuffmanError(ErrorNumber, QStringLiteral("clsHuffman.Decode()"),
                           QStringLiteral("The data might be corrupted (checksum did not match expected value)"));
    meter.finish();
    return out;
}

// ByteLen says how many leading bytes to encode and is not updated; afterwards the size of
// ByteArray is the length of the container.
void clsHuffman::EncodeByte(QByteArray &ByteArray, qint32 &ByteLen)
{
    if (ByteLen < 0 || ByteLen > ByteArray.size())
        outOfRange();
    ByteArray = encode(QByteArrayView(ByteArray).first(ByteLen));
}

void clsHuffman::DecodeByte(QByteArray &ByteArray, qint32 &ByteLen)
{
    if (ByteLen < 0 || ByteLen > ByteArray.size())
        outOfRange();
    // Assigned only after decode returns, so a throw leaves the caller's array as it was.
    ByteArray = decode(QByteArrayView(ByteArray).first(ByteLen));
}

QString clsHuffman::EncodeString(QString &Text)
{
    // The container becomes text through code page 1251, and DecodeString converts it back the
    // same way. The argument is overwritten as well as returned.
    Text = CodePage::fromCp1251(encode(CodePage::toCp1251(Text)));
    return Text;
}

QString clsHuffman::DecodeString(QString &Text)
{
    Text = CodePage::fromCp1251(decode(CodePage::toCp1251(Text)));
    return Text;
}

namespace {
// Returns at least one byte or throws. A path that is no regular file gives a HuffmanError naming
// `routine`, a refused read gives a path error with the reason, and an empty file gives a
// subscript error.
QByteArray readWhole(const QString &path, const char *routine)
{
    if (!QFileInfo(path).isFile())
        throw HuffmanError(clsHuffman::ErrorNumber, QString::fromLatin1(routine),
                           QStringLiteral("Source file does not exist"));
    FileRefusal refusal;
    std::optional<QByteArray> read = ReadBoundedFile(path, clsHuffman::kMaxFileBytes, &refusal);
    if (!read)
        throw VbError(VbErr::PathFileAccess, refusal.description);
    QByteArray bytes = std::move(*read);
    if (bytes.isEmpty())
        outOfRange();
    return bytes;
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    // The old file is replaced only once the new one is complete.
    QSaveFile f(path);
    // A short write throws before the commit, so the destination keeps its old content.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw VbError(VbErr::PathFileAccess);
}
} // namespace

void clsHuffman::EncodeFile(const QString &SourceFile, const QString &DestFile)
{
    // The source is read and encoded completely before the destination is opened, so both paths
    // may name the same file.
    writeWhole(DestFile, encode(readWhole(SourceFile, "clsHuffman.EncodeFile()")));
}

void clsHuffman::DecodeFile(const QString &SourceFile, const QString &DestFile)
{
    // Damaged input throws inside decode, before the destination is touched.
    writeWhole(DestFile, decode(readWhole(SourceFile, "clsHuffman.DecodeFile()")));
}

} // namespace jamexport
