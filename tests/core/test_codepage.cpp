/*
 * Checks the conversions between Windows-1251 and the other Cyrillic code pages, the choice
 * between UTF-8 and Windows-1251 for text files, and the number and trimming helpers of modCommon.
 * ConvertCodePage works on text, not bytes, so its tests read bytes as Windows-1251 to build the
 * input and turn the result back into bytes to compare. The number tests fix accepted values as
 * well as the VbError raised for the rest. No test leaves state behind for another.
 */
#include "CodePage.h"
#include "VbError.h"
#include "modCommon.h"

#include <gtest/gtest.h>

using modCommon::ConvertCodePage;

namespace {
// A text whose characters are the Windows-1251 readings of the given bytes.
QString win(const QByteArray &bytes) { return CodePage::fromCp1251(bytes); }
QByteArray bytesOf(const QString &text) { return CodePage::toCp1251(text); }
QByteArray allBytes()
{
    QByteArray b;
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}
} // namespace

// Page 5 is left out of the round trip: the table below has a Windows-1251 character that becomes
// "?" there, so the way back could not restore it.
TEST(ConvertCodePage, RoundTripsOfAllBytesAreIdentity)
{
    const QString all = win(allBytes());
    for (int page : {2, 3}) {
        SCOPED_TRACE(page);
        const QString there = ConvertCodePage(all, 1, page);
        EXPECT_EQ(ConvertCodePage(there, page, 1), all);
        // Every upper code has its own partner.
        EXPECT_EQ(bytesOf(there).size(), 256);
    }
}

TEST(ConvertCodePage, FixedPairs)
{
    // By the labels, 1 is Windows-1251, 2 is 866, 3 is KOI8 and 5 is ISO-8859-5. Pages other than
    // 1 meet through 1: 866 0x80 becomes 0xC0 in Windows-1251 and then 0xE1 in KOI8, which agrees
    // with the single-step rows for the letter A.
    const struct { const char *what; QByteArray in; int from, to; QByteArray out; } cases[] = {
        {"KOI8 A B V", "\xE1\xE2\xF7", 3, 1, "\xC0\xC1\xC2"},
        {"KOI8 Yo", "\xB3", 3, 1, "\xA8"},
        {"KOI8 yo", "\xA3", 3, 1, "\xB8"},
        {"1251 A to 866", "\xC0", 1, 2, "\x80"},
        {"1251 ya to 866", "\xFF", 1, 2, "\xEF"},
        {"1251 Yo to 866", "\xA8", 1, 2, "\xF0"},
        // The non-standard pairings of the table, not the standard charts.
        {"1251 0x80 to 866 0xB0", "\x80", 1, 2, "\xB0"},
        {"1251 0xBE to 866 0xD8", "\xBE", 1, 2, "\xD8"},
        {"1251 0x80 to KOI8 0x90", "\x80", 1, 3, "\x90"},
        {"866 to KOI8 through 1251", "\x80\xAF", 2, 3, "\xE1\xD0"},
        {"ISO-8859-5 A to 1251", "\xB0", 5, 1, "\xC0"},
        {"1251 euro has no ISO-8859-5 partner", "\x88", 1, 5, "?"},
        {"ASCII and line ends pass", "Hello, 1!\r\n", 1, 2, "Hello, 1!\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bytesOf(ConvertCodePage(win(c.in), c.from, c.to)), c.out);
    }
}

TEST(ConvertCodePage, EqualPagesLeaveTextUntouched)
{
    // None of these characters exists in a Cyrillic code page, so they survive only if equal pages
    // return the text without passing it through bytes.
    const QString odd = QStringLiteral("\u4E2D\u6587 \U0001F600");
    EXPECT_EQ(ConvertCodePage(odd, 2, 2), odd);
}

TEST(CodePage, Cp866KeepsPseudoGraphicsAndMarksWhatItLacks)
{
    const QByteArray frame("\xC9\xCD\xBB\xBA\xB0\xDB", 6);
    EXPECT_EQ(CodePage::fromCp866(frame), QStringLiteral("╔═╗║░█"));
    EXPECT_EQ(CodePage::toCp866(QStringLiteral("╔═╗║░█")), frame);
    EXPECT_EQ(CodePage::fromCp866("\x8F\xE0\xA8\xA2\xA5\xE2"), QStringLiteral("Привет"));
    // toCp866 goes by character and writes "?" for the euro sign, which 866 lacks. ConvertCodePage
    // instead pairs codes by its own table, as with 0x80 and 0xB0 above.
    EXPECT_EQ(CodePage::toCp866(QStringLiteral("Ёж €")), QByteArray("\xF0\xA6 ?"));
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(CodePage::toCp866(CodePage::fromCp866(all)), all);
}

// A text file is UTF-8 only when all of it is valid UTF-8; anything else is
// read byte for byte as Windows-1251.
TEST(CodePage, TextFileIsUtf8OnlyWhenValid)
{
    // A leading byte-order mark is dropped only when the whole file is valid UTF-8. With CF F0 E8
    // after it the file falls back to Windows-1251, and the mark itself is read as three letters.
    // The literal before "b" is split because a hex escape would otherwise take the b as another
    // digit.
    const struct {
        const char *what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80", QStringLiteral("Привет, мир")},
        {"UTF-8 after a byte-order mark", "\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8", QStringLiteral("При")},
        {"a byte-order mark alone", "\xEF\xBB\xBF", QString()},
        {"a byte-order mark inside the text stays", "a\xEF\xBB\xBF" "b", QStringLiteral("a\uFEFFb")},
        {"Windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", QStringLiteral("Привет, мир")},
        {"a byte-order mark before Windows-1251", "\xEF\xBB\xBF\xCF\xF0\xE8", QStringLiteral("п»їПри")},
        {"UTF-8 with one Windows-1251 byte", "\xD0\x9F\xD1\x80 \xEC", QStringLiteral("РџСЂ м")},
        {"UTF-8 cut inside its last character", "\xD0\x9F\xD1", QStringLiteral("РџС")},
        {"an over-long UTF-8 form", "\xC0\xAF", QStringLiteral("АЇ")},
        {"ASCII", "Hello\r\n", QStringLiteral("Hello\r\n")},
        {"empty", "", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CodePage::fromUtf8OrCp1251(c.bytes), c.text);
    }
}

TEST(Numbers, NumberToBinary)
{
    // No leading zeros: 13 is 8+4+1 and gives 1101. Zero still gives one digit, and a negative
    // number gives an empty text.
    const struct { qint32 n; const char *s; } cases[] = {{0, "0"}, {1, "1"}, {13, "1101"}, {255, "11111111"}, {-5, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(modCommon::NumberToBinary(c.n), QString::fromLatin1(c.s)) << c.n;
}

TEST(Numbers, HexToLong)
{
    EXPECT_EQ(modCommon::HexToLong(QStringLiteral("ff")), 255);
    EXPECT_EQ(modCommon::HexToLong(QStringLiteral("7FFFFFFF")), 2147483647);
    // Eight digits fill all 32 bits, so the top bit becomes the sign. A ninth digit is refused,
    // not cut off.
    EXPECT_EQ(modCommon::HexToLong(QStringLiteral("FFFFFFFF")), -1);
    for (const char *bad : {"", "G1", "1 2", "100000000"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(modCommon::HexToLong(QString::fromLatin1(bad)), VbError);
    }
}

TEST(Numbers, CLng)
{
    EXPECT_EQ(modCommon::CLng(QStringLiteral("&H40FF00")), 4259584);
    EXPECT_EQ(modCommon::CLng(QStringLiteral("-2147483646")), -2147483646);
    EXPECT_EQ(modCommon::CLng(QStringLiteral(" 42 ")), 42);
    // Four hex digits are taken as a signed 16-bit value, hence -1 and not 65535.
    EXPECT_EQ(modCommon::CLng(QStringLiteral("&HFFFF")), -1);
    // Error 13 means the text is no number, error 6 that the number does not fit. FAIL leaves the
    // whole test at once, while ADD_FAILURE in the loop below lets the remaining rows run.
    try {
        modCommon::CLng(QStringLiteral("abc"));
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.number, 13);
    }
    try {
        modCommon::CLng(QStringLiteral("2147483648"));
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.number, 6);
    }
    // Texts the floating conversion takes that are no number, and huge ones.
    const struct { const char *text; qint32 number; } bad[] = {
        {"nan", 13}, {"NaN", 13}, {"inf", 13}, {"-infinity", 13}, {"1e20", 6}, {"-1e300", 6}, {"2147483647.5", 6},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.text);
        try {
            modCommon::CLng(QString::fromLatin1(b.text));
            ADD_FAILURE() << "no error";
        } catch (const VbError &e) {
            EXPECT_EQ(e.number, b.number);
        }
    }
    EXPECT_EQ(modCommon::CLng(QStringLiteral("2.5")), 2) << "half to even";
    EXPECT_EQ(modCommon::CLng(QStringLiteral("1e3")), 1000);
}

TEST(Texts, TrimBlanksTakesBlanksOnly)
{
    // Only spaces at the two ends go. Tabs and line ends stay, and they also shield the spaces
    // inside them, as in the last row.
    const struct { const char *text, *trimmed; } cases[] = {
        {"  Ivan Petrov  ", "Ivan Petrov"}, {"", ""}, {"   ", ""}, {"\tword\t", "\tword\t"},
        {" a b ", "a b"}, {"\r\n x \r\n", "\r\n x \r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modCommon::TrimBlanks(QString::fromLatin1(c.text)), QString::fromLatin1(c.trimmed)) << c.text;
}
