/*
 * Digests bytes incrementally: they collect in a 64-byte buffer, a full buffer is mixed into four
 * state words, and the padding takes the same path as the message. State, count and buffer belong
 * to the object, so it handles one message at a time; digestText, digestBytes and the file digest
 * restart it and drop an unfinished one. Done by hand, the order is MD5Init, the MD5Update calls,
 * MD5Final, then GetValues. Failures are raised through com::RaiseError.
 */
#include "clsMD5.h"

#include "CodePage.h"
#include "ComObject.h"
#include "RegularFile.h"
#include "VbError.h"

#include <QFile>
#include <QtEndian>
#include <limits>

namespace {

constexpr std::array<quint32, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Four rotations for each round of 16 steps. Step 21 is in round 1 at place 1, so index 1 * 4 + 1
// = 5 gives 9 bits.
constexpr std::array<int, 16> kShift = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// Zero is handled apart because shifting a 32-bit value right by 32 is undefined.
constexpr quint32 rotl(quint32 v, int n) { return n == 0 ? v : (v << n) | (v >> (32 - n)); }

} // namespace

clsMD5::clsMD5()
{
    setObjectName(QStringLiteral("clsMD5"));
    MD5Init();
}

QString clsMD5::RegisterA() const { return QString::number(qint32(m_state[0])); }
QString clsMD5::RegisterB() const { return QString::number(qint32(m_state[1])); }
QString clsMD5::RegisterC() const { return QString::number(qint32(m_state[2])); }
QString clsMD5::RegisterD() const { return QString::number(qint32(m_state[3])); }

void clsMD5::MD5Init()
{
    m_state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    m_count = 0;
    m_buffer.fill(0);
}

void clsMD5::transform(const unsigned char *block)
{
    quint32 x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = qFromLittleEndian<quint32>(block + 4 * i);
    quint32 a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        quint32 f;
        int g;
        // g picks the message word: step 17 takes word (5 * 17 + 1) % 16 = 6.
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        // Computed before the registers move, since it needs the old a and b.
        const quint32 next = b + rotl(a + f + kSine[i] + x[g], kShift[(i / 16) * 4 + i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void clsMD5::update(QByteArrayView bytes)
{
    for (const char ch : bytes) {
        // The count runs over the whole message; its remainder by 64 is the next free slot of the
        // buffer.
        m_buffer[m_count % 64] = static_cast<unsigned char>(ch);
        ++m_count;
        if (m_count % 64 == 0)
            transform(m_buffer.data());
    }
}

void clsMD5::MD5Update(qint32 &InputLen, QByteArray &InputBuffer)
{
    if (InputLen <= 0)
        return;
    if (InputLen > InputBuffer.size()) {
        com::RaiseError(this, VbErr::SubscriptOutOfRange);
        return;
    }
    update(QByteArrayView(InputBuffer).first(InputLen));
}

void clsMD5::MD5Final()
{
    // Taken before the padding is fed, because that advances m_count too.
    const quint64 bits = m_count * 8;
    const qsizetype used = qsizetype(m_count % 64);
    // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes waiting it adds 53; with
    // 60 it adds 60 and spills into one more block.
    QByteArray pad(used < 56 ? 56 - used : 120 - used, '\0');
    pad[0] = char(0x80);
    update(pad);
    unsigned char length[8];
    qToLittleEndian<quint64>(bits, length);
    update(QByteArrayView(reinterpret_cast<const char *>(length), 8));
}

QString clsMD5::GetValues() const
{
    QByteArray raw(16, '\0');
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<quint32>(m_state[i], raw.data() + 4 * i);
    return QString::fromLatin1(raw.toHex().toUpper());
}

// A count of 40 becomes 8 and rotates; -33 becomes -1 and leaves value alone.
qint32 clsMD5::LongLeftRotate(qint32 &value, qint32 &bits)
{
    bits %= 32; // keeps the sign, as the run time's Mod
    if (bits > 0)
        value = qint32(rotl(quint32(value), bits));
    return value;
}

QString clsMD5::digestBytes(QByteArrayView bytes)
{
    MD5Init();
    update(bytes);
    MD5Final();
    return GetValues();
}

QString clsMD5::digestText(const QString &text) { return digestBytes(CodePage::toCp1251(text)); }

QString clsMD5::DigestStrToHexStr(QString &SourceString) { return digestText(SourceString); }

QString clsMD5::DigestFileToHexStr(QString &FileName)
{
    // Read in chunks, so any size will do; a FIFO or a device is refused.
    QFile f;
    FileRefusal refusal;
    if (!OpenBoundedFile(f, FileName, QIODevice::ReadOnly, std::numeric_limits<qint64>::max(), &refusal)) {
        com::RaiseError(this, refusal.number, refusal.number == VbErr::FileNotFound ? QString() : refusal.description);
        return QString();
    }
    MD5Init();
    for (;;) {
        const QByteArray chunk = f.read(1 << 16);
        if (chunk.isEmpty()) {
            // An empty chunk means the end or a failed read; without this test a broken read would
            // return the digest of only a part.
            if (f.error() != QFileDevice::NoError) {
                com::RaiseError(this, 57); // device I/O error
                return QString();
            }
            break;
        }
        update(chunk);
    }
    MD5Final();
    return GetValues();
}
