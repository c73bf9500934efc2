// The MD5 class: the RFC 1321 suite in upper case, block boundaries, files,
// Windows-1251 texts, the state words and the rotation helper.
#include "clsMD5.h"

#include "CodePage.h"
#include "ComObject.h"
#include "ErrorOf.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {
// The expected digest, worked out by Qt independently of the class under test. toHex gives small
// letters, hence toUpper.
QString reference(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}
} // namespace

TEST(MD5, Rfc1321SuiteInUpperCase)
{
    const struct { const char *text, *digest; } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    // State left over from one row would spoil the digest of the next.
    clsMD5 md5; // one instance serves every digest
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(md5.DigestStrToHexStr(text), QString::fromLatin1(c.digest));
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << "the argument stays";
    }
}

TEST(MD5, LengthsAroundTheBlockBoundary)
{
    clsMD5 md5;
    // Padding takes at least 9 bytes: one marker and an eight-byte length. So 55 bytes still fit
    // one 64-byte block (55 + 9 = 64), while 56 need a second; 119 and 120 are the same edge one
    // block later. 64 and 128 fill their blocks exactly, and the padding gets a block of its own.
    for (int n : {55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
        SCOPED_TRACE(n);
        QByteArray bytes(n, '\0');
        // Changing letters rather than one repeated byte, so bytes fed in the wrong order show in
        // the digest.
        for (int i = 0; i < n; ++i)
            bytes[i] = char('a' + i % 26);
        QString text = QString::fromLatin1(bytes);
        EXPECT_EQ(md5.DigestStrToHexStr(text), reference(bytes));
    }
}

TEST(MD5, FeedingInPiecesGivesTheSameDigest)
{
    const QByteArray whole = QByteArrayLiteral("The quick brown fox jumps over the lazy dog, then over the lazy cat too.");
    clsMD5 md5;
    md5.MD5Init();
    // The text has 72 bytes: five pieces of 13 and a last one of 7. The fifth covers bytes 52 to
    // 64 and so runs across the end of the first block.
    for (qsizetype at = 0; at < whole.size(); at += 13) {
        QByteArray piece = whole.mid(at, 13) + QByteArrayLiteral("junk");
        qint32 len = qint32(std::min<qsizetype>(13, whole.size() - at));
        md5.MD5Update(len, piece); // only the first len bytes count
    }
    md5.MD5Final();
    EXPECT_EQ(md5.GetValues(), reference(whole));

    // Late-bound, with a length past the buffer: error 9, nothing fed.
    md5.MD5Init();
    // The length says 4 but the buffer holds 3 bytes.
    EXPECT_EQ(testsupport::errorOf([&] { com::Call(&md5, QStringLiteral("MD5Update"), {4, QByteArrayLiteral("abc")}); }),
              VbErr::SubscriptOutOfRange);
    // MD5Init is not repeated on purpose: the plain digest of "abc" comes out only if the failed
    // call left the state untouched.
    com::Call(&md5, QStringLiteral("MD5Update"), {3, QByteArrayLiteral("abc")});
    com::Call(&md5, QStringLiteral("MD5Final"));
    EXPECT_EQ(com::Get(&md5, QStringLiteral("GetValues")).toString(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
}

TEST(MD5, FilesAreDigestedWhole)
{
    // The last content has zero bytes and bytes above 7F, which would give another digest if the
    // file were read as text or cut at the first zero.
    const struct { const char *what; QByteArray content; } cases[] = {
        {"empty", QByteArray()},
        {"exactly two blocks", QByteArray(128, 'x')},
        {"binary with zeros", QByteArray::fromHex("00ff10200000ff7f80") + QByteArray(300, '\x01')},
    };
    clsMD5 md5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString path = testsupport::scratchDir() + QStringLiteral("/md5-") + QString::fromLatin1(c.what);
        ASSERT_TRUE(testsupport::writeFile(path, c.content));
        EXPECT_EQ(md5.DigestFileToHexStr(path), reference(c.content));
    }
    // A missing file fails the late-bound call with "File not found".
    EXPECT_EQ(testsupport::errorOf([&] {
                  com::Call(&md5, QStringLiteral("DigestFileToHexStr"), {testsupport::scratchDir() + QStringLiteral("/none")});
              }),
              VbErr::FileNotFound);
}

TEST(MD5, TextsAreTheirWindows1251Bytes)
{
    clsMD5 md5;
    QString text = QStringLiteral("Привет");
    EXPECT_EQ(md5.DigestStrToHexStr(text), QStringLiteral("43A3F987A7AF93811B7682E43ED0752A"));
    // Six letters are 6 bytes in Windows-1251 but 12 in UTF-8, so the two digests must differ.
    EXPECT_NE(md5.DigestStrToHexStr(text), reference(text.toUtf8()));
    // A record text of the address book: id and six padded fields.
    QString record = QStringLiteral("12") + QStringLiteral("Друзья").leftJustified(64) + QStringLiteral("Иван").leftJustified(32)
        + QString(16, QLatin1Char(' ')) + QStringLiteral("2:5020/1").leftJustified(32) + QString(32, QLatin1Char(' '))
        + QString(128, QLatin1Char(' '));
    // 2 + 64 + 32 + 16 + 32 + 32 + 128 = 306, which guards the padding above before the digest is
    // compared.
    ASSERT_EQ(record.size(), 306);
    EXPECT_EQ(md5.DigestStrToHexStr(record), reference(CodePage::toCp1251(record)));
}

TEST(MD5, StateWordsAndRotation)
{
    clsMD5 md5;
    md5.MD5Init();
    // The words read as signed decimals, so those with the top bit set are negative: 0xefcdab89 is
    // 4023233417 - 4294967296 = -271733879.
    EXPECT_EQ(md5.RegisterA(), QStringLiteral("1732584193"));  // 0x67452301
    EXPECT_EQ(md5.RegisterB(), QStringLiteral("-271733879"));  // 0xefcdab89
    EXPECT_EQ(md5.RegisterC(), QStringLiteral("-1732584194")); // 0x98badcfe
    EXPECT_EQ(md5.RegisterD(), QStringLiteral("271733878"));   // 0x10325476
    // GetValues writes each word with its lowest byte first, so 0x67452301 reads 01234567. It
    // works before MD5Final too and then shows the running state.
    EXPECT_EQ(md5.GetValues(), QStringLiteral("0123456789ABCDEFFEDCBA9876543210"));

    // The count is taken modulo 32 and written back: 36 becomes 4, and 32 becomes 0 with the value
    // unchanged. A negative count rotates nothing and stays as it is. In the second row the top
    // bit comes round to the bottom, giving 3.
    const struct { qint32 value, bits, result, bitsAfter; } cases[] = {
        {1, 1, 2, 1},
        {qint32(0x80000001), 1, 3, 1},
        {0x12345678, 36, 0x23456781, 4},
        {0x12345678, 32, 0x12345678, 0},
        {0x12345678, -3, 0x12345678, -3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        qint32 value = c.value, bits = c.bits;
        EXPECT_EQ(md5.LongLeftRotate(value, bits), c.result);
        EXPECT_EQ(value, c.result);
        EXPECT_EQ(bits, c.bitsAfter);
    }
}
