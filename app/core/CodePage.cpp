/*
 * Converts text between QString and bytes in CP866, Windows-1251, KOI8-R, ISO 8859-5 and UTF-8,
 * and works out which page a message is stored in. Reading a single-byte page is an index into its
 * 128-entry upper half, while writing uses a Unicode-to-byte table built from that same half on
 * first use. The control-line functions give a TextPage, which then selects the converter in
 * fromPage, toPage and holdsAll. ConvertCodePage works differently: it recodes text whose
 * characters stand for raw bytes, with Windows-1251 as the middle step between any two pages.
 */
#include "CodePage.h"

#include "VbError.h"
#include "modCommon.h"

#include <algorithm>
#include <array>

namespace {

#include "CodePageTables.inc"
#include "ConvertTables.inc"

// Unicode -> byte for the upper half of one page; 0 marks "not in the page".
struct ReverseTable {
    explicit ReverseTable(const char16_t *upper)
    {
        // Unfilled slots must be 0, because byteFor takes 0 as "not in the page".
        map.fill(0);
        for (int i = 0; i < 128; ++i)
            if (upper[i] != 0xFFFD)
                map[upper[i]] = quint8(128 + i);
    }
    // The ASCII test comes first so that U+0000 gives byte 0 instead of being taken for a missing
    // character. A char16_t index cannot run past the 65536 slots.
    int byteFor(char16_t u) const { return u < 128 ? int(u) : (map[u] ? map[u] : -1); }
    std::array<quint8, 65536> map{};
};

// A function-local static is built on the first call, so a page that is never written costs no 64
// KB table.
const ReverseTable &rev866() { static const ReverseTable t(kCp866); return t; }
const ReverseTable &rev1251() { static const ReverseTable t(kCp1251); return t; }
const ReverseTable &revKoi8() { static const ReverseTable t(kKoi8r); return t; }
const ReverseTable &revIso() { static const ReverseTable t(kIso88595); return t; }

QString decode(QByteArrayView bytes, const char16_t *upper)
{
    QString s(bytes.size(), Qt::Uninitialized);
    QChar *out = s.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        out[i] = b < 128 ? QChar(b) : QChar(upper[b - 128]);
    }
    return s;
}

// Works per UTF-16 unit, so the result has as many bytes as the text has units, and a character
// stored as a surrogate pair becomes two "?".
QByteArray encode(const QString &text, const ReverseTable &t)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = t.byteFor(text[i].unicode());
        out[i] = b < 0 ? '?' : char(b);
    }
    return out;
}

// Inverse of one of the pairing tables, built once.
std::array<quint8, 128> invert(const unsigned char *t)
{
    // Every entry of the table must be 128 or more, or the index below would fall before the
    // array. A byte that no entry names keeps 0.
    std::array<quint8, 128> inv{};
    for (int i = 0; i < 128; ++i)
        inv[t[i] - 128] = quint8(128 + i);
    return inv;
}

// A byte of page `from` (>= 128) to Windows-1251; -1 when it has no counterpart.
int toWin(int b, int from)
{
    // The caller must pass b >= 128. CP866 and KOI8-R use the pairing tables byte for byte, while
    // ISO 8859-5 goes through Unicode and so can come back as -1.
    static const auto inv866 = invert(k1251To866);
    static const auto invKoi = invert(k1251ToKoi8);
    switch (from) {
    case modCommon::cpCP866: return inv866[b - 128];
    case modCommon::cpKOI8R: return invKoi[b - 128];
    case modCommon::cpISO88595: return rev1251().byteFor(kIso88595[b - 128]);
    default: return -1;
    }
}

int fromWin(int b, int to)
{
    switch (to) {
    case modCommon::cpCP866: return k1251To866[b - 128];
    case modCommon::cpKOI8R: return k1251ToKoi8[b - 128];
    case modCommon::cpISO88595: return revIso().byteFor(kCp1251[b - 128]);
    default: return -1;
    }
}

} // namespace

namespace CodePage {

QString fromCp866(QByteArrayView bytes) { return decode(bytes, kCp866); }
QByteArray toCp866(const QString &text) { return encode(text, rev866()); }
QString fromCp1251(QByteArrayView bytes) { return decode(bytes, kCp1251); }
QByteArray toCp1251(const QString &text) { return encode(text, rev1251()); }

QString fromUtf8OrCp1251(QByteArrayView bytes)
{
    // The test covers the whole input: a single malformed sequence makes all of it read as
    // Windows-1251. Plain ASCII passes and reads the same either way.
    if (!bytes.isValidUtf8())
        return fromCp1251(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return QString::fromUtf8(bytes);
}
QString fromKoi8r(QByteArrayView bytes) { return decode(bytes, kKoi8r); }
QByteArray toKoi8r(const QString &text) { return encode(text, revKoi8()); }
int cp1251Byte(QChar c) { return rev1251().byteFor(c.unicode()); }

TextPage pageOfChrsLine(QByteArrayView line)
{
    const auto startsWith = [&line](QByteArrayView word) {
        return line.size() >= word.size() && line.first(word.size()).compare(word, Qt::CaseInsensitive) == 0;
    };
    // Only "CHRS" and "CHARSET" lines get past the first byte.
    if (line.isEmpty() || (line.front() != 'C' && line.front() != 'c'))
        return TextPage::Cp866;
    qsizetype at = 0;
    if (startsWith("CHRS:"))
        at = 5;
    else if (startsWith("CHARSET:"))
        at = 8;
    else
        return TextPage::Cp866;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    // The id ends at a blank, so the level is left out, and also at a line end, NUL or byte 1,
    // because firstChrsPage passes everything up to the end of the text. For "CHRS: KOI8-R 2", at
    // is 6 and end is 12, which gives "KOI8-R".
    qsizetype end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '\n'
           && line[end] != '\0' && line[end] != '\x01')
        ++end;
    const QByteArrayView id = line.sliced(at, end - at);
    const auto is = [&id](QByteArrayView name) { return id.compare(name, Qt::CaseInsensitive) == 0; };
    if (is("KOI8-R"))
        return TextPage::Koi8r;
    if (is("UTF-8"))
        return TextPage::Utf8;
    if (is("CP1251"))
        return TextPage::Cp1251;
    return TextPage::Cp866;
}

namespace {
// The page of the first CHRS or CHARSET line among the byte-1 lines that
// `opensLine` accepts.
template <typename OpensLine>
TextPage firstChrsPage(QByteArrayView text, OpensLine opensLine)
{
    for (qsizetype at = text.indexOf('\x01'); at >= 0; at = text.indexOf('\x01', at + 1)) {
        if (!opensLine(at))
            continue;
        const QByteArrayView rest = text.sliced(at + 1);
        if (rest.isEmpty() || (rest.front() != 'C' && rest.front() != 'c'))
            continue;
        const bool chrs = rest.size() >= 5 && (rest.first(5).compare("CHRS:", Qt::CaseInsensitive) == 0);
        const bool charset = rest.size() >= 8 && (rest.first(8).compare("CHARSET:", Qt::CaseInsensitive) == 0);
        // The first such line decides, even when its page is unknown and reads as Cp866; later
        // ones are not looked at.
        if (chrs || charset)
            return pageOfChrsLine(rest);
    }
    return TextPage::Cp866;
}
} // namespace

TextPage pageOfControlLines(QByteArrayView text)
{
    // The at == 0 test must stay first, as it keeps text[at - 1] from reading before the start.
    return firstChrsPage(text, [&text](qsizetype at) { return at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n'; });
}

TextPage pageOfControlInfo(QByteArrayView ctrl)
{
    return firstChrsPage(ctrl, [](qsizetype) { return true; });
}

QString fromPage(QByteArrayView bytes, TextPage page)
{
    switch (page) {
    case TextPage::Koi8r: return fromKoi8r(bytes);
    case TextPage::Utf8: return QString::fromUtf8(bytes);
    case TextPage::Cp1251: return fromCp1251(bytes);
    case TextPage::Cp866: break;
    }
    return fromCp866(bytes);
}

namespace {
// Null means UTF-8, which needs no table; toPage and holdsAll both rely on this.
const ReverseTable *reverseOf(TextPage page)
{
    switch (page) {
    case TextPage::Koi8r: return &revKoi8();
    case TextPage::Cp1251: return &rev1251();
    case TextPage::Cp866: return &rev866();
    case TextPage::Utf8: break;
    }
    return nullptr;
}
} // namespace

QByteArray toPage(const QString &text, TextPage page)
{
    const ReverseTable *t = reverseOf(page);
    return t ? encode(text, *t) : text.toUtf8();
}

bool holdsAll(const QString &text, TextPage page)
{
    const ReverseTable *t = reverseOf(page);
    if (!t)
        return true;
    // Uses the same lookup as encode, so true means that toPage puts no "?" in place of a
    // character.
    for (const QChar c : text)
        if (t->byteFor(c.unicode()) < 0)
            return false;
    return true;
}

QByteArray chrsValue(TextPage page)
{
    switch (page) {
    case TextPage::Koi8r: return QByteArrayLiteral("KOI8-R 2");
    case TextPage::Utf8: return QByteArrayLiteral("UTF-8 4");
    case TextPage::Cp1251: return QByteArrayLiteral("CP1251 2");
    case TextPage::Cp866: break;
    }
    return QByteArrayLiteral("CP866 2");
}

QByteArray leftWhole(const QByteArray &bytes, qsizetype max, TextPage page)
{
    if (bytes.size() <= max)
        return bytes;
    // Here bytes.size() > max, so bytes[n] exists whenever n > 0, and a negative max gives an
    // empty result. With D0 9F D1 80 and max 3, bytes[3] is a continuation byte, so n drops to 2
    // and the second character is left out whole.
    qsizetype n = std::max<qsizetype>(0, max);
    // A UTF-8 sequence is never split: its continuation bytes go with it.
    if (page == TextPage::Utf8)
        while (n > 0 && (quint8(bytes[n]) & 0xC0) == 0x80)
            --n;
    return bytes.left(n);
}

} // namespace CodePage

namespace modCommon {

QString NumberToBinary(qint32 number)
{
    if (number == 0)
        return QStringLiteral("0");
    // Negative numbers give a null string, not a two's complement form.
    if (number < 0)
        return QString();
    QString s;
    while (number > 0) {
        // Remainders come lowest bit first, hence the prepend: 6 gives "0", "10", then "110".
        s.prepend(QChar(u'0' + (number % 2)));
        number /= 2;
    }
    return s;
}

qint32 HexToLong(const QString &hex)
{
    if (hex.isEmpty())
        throw VbError(VbErr::TypeMismatch);
    quint64 v = 0;
    for (QChar c : hex) {
        const int d = QStringView(&c, 1).toInt(nullptr, 16);
        // A failed toInt returns 0, just like the digit 0, so validity is checked separately.
        const bool isDigit = (c >= u'0' && c <= u'9') || (c.toUpper() >= u'A' && c.toUpper() <= u'F');
        if (!isDigit)
            throw VbError(VbErr::TypeMismatch);
        v = v * 16 + quint64(d);
        // Checking after each digit keeps v far from wrapping, however long the string is. Leading
        // zeros are accepted.
        if (v > 0xFFFFFFFFull)
            throw VbError(VbErr::Overflow);
    }
    // Values from 80000000 up turn negative: "FFFFFFFF" gives -1.
    return qint32(quint32(v));
}

QString ConvertCodePage(const QString &text, int from, int to)
{
    if (from == to)
        return text;
    // Step 1: the text as bytes in its own page (each character is a 1251 reading of one byte).
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = CodePage::cp1251Byte(text[i]);
        bytes[i] = b < 0 ? '?' : char(b);
    }
    // Into Windows-1251.
    if (from != cpWindows1251)
        for (char &c : bytes)
            if (quint8(c) >= 128) {
                // A page that toWin or fromWin doesn't know turns each upper-half byte into "?".
                // Being ASCII, that "?" passes the second loop unchanged.
                const int w = toWin(quint8(c), from);
                c = w < 0 ? '?' : char(w);
            }
    // Out of Windows-1251.
    if (to != cpWindows1251)
        for (char &c : bytes)
            if (quint8(c) >= 128) {
                const int t = fromWin(quint8(c), to);
                c = t < 0 ? '?' : char(t);
            }
    // The result is again a 1251 reading of the target page's bytes, one character per byte, not
    // readable Unicode text unless the target is Windows-1251.
    return CodePage::fromCp1251(bytes);
}

} // namespace modCommon
