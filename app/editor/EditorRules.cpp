/*
 * Works out, without touching a window, where the caret goes, what an opened message shows, which
 * lights match an attribute word and where the frame stands. The functions keep no state but their
 * compiled patterns: each returns a result and leaves applying it to the caller. On opening,
 * OpeningFor gives the header fields and OpeningBody the text; once both are joined with the
 * header, CaretAfterOpening turns their offsets into a caret position. One FlagBits table per base
 * type serves both reading the lights and writing them back, so the two directions agree.
 */
#include "EditorRules.h"

#include "Citat.h"
#include "MessageBase.h"
#include "SettingsKeys.h"
#include "TemplateContext.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace EditorRules {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

const QRegularExpression &addressPattern()
{
    static const QRegularExpression re(QStringLiteral("\\d+:\\d+/\\d+\\.{0,1}\\d*"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Searches back from the character before the caret, so a caret just after an LF is already on the
// new line. In "ab\r\ncd" carets 4 to 6 all give 4. Without an LF lastIndexOf returns -1, and
// adding 1 gives 0. Caret 0 is handled apart because a search from -1 would start at the end of
// the text.
qsizetype lineStart(const QString &text, qsizetype caret)
{
    return caret <= 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), caret - 1) + 1;
}

// Whether the line that starts at `start` holds nothing (the end of a text
// that ends with a line break starts an empty line too).
bool emptyLineAt(const QString &text, qsizetype start)
{
    return start >= text.size() || text.at(start) == QLatin1Char('\r') || text.at(start) == QLatin1Char('\n');
}

// The start of the empty line nearest at or before `caret`; else of the first
// one after it up to `limit`; else the start of the text. Nothing after
// `limit` is taken: the caret never goes past it.
qsizetype emptyLineNear(const QString &text, qsizetype caret, qsizetype limit)
{
    caret = std::min(caret, limit);
    // Here s - 1 is the LF that ends the line before, so lineStart(s - 1) gives that line's start.
    // Each pass goes one line up, and the loop ends at offset 0 at the latest.
    for (qsizetype s = lineStart(text, caret);; s = lineStart(text, s - 1)) {
        if (emptyLineAt(text, s))
            return s;
        if (s == 0)
            break;
    }
    // Reached when no line from the caret's up to the first is empty. Each LF found puts a line
    // start at end + 1, which is tested against `limit` before it is used.
    for (qsizetype end = text.indexOf(QLatin1Char('\n'), caret); end >= 0 && end + 1 <= limit;
         end = text.indexOf(QLatin1Char('\n'), end + 1))
        if (emptyLineAt(text, end + 1))
            return end + 1;
    return 0;
}

struct ZoneNet {
    quint64 zone, net;
    bool operator==(const ZoneNet &) const = default;
};

// The slash in the pattern is required, so "2:5020" alone gives nothing, while node and point are
// ignored: "2:5020/1" and "2:5020/99.3" give equal values.
std::optional<ZoneNet> zoneNet(const QString &address)
{
    static const QRegularExpression re(QStringLiteral("(\\d+):(\\d+)/"));
    const QRegularExpressionMatch m = re.match(address);
    if (!m.hasMatch())
        return std::nullopt;
    // toULongLong reports failure for a number too large for 64 bits; such an address counts as
    // having no zone and net instead of comparing as 0.
    bool okZone = false, okNet = false;
    const ZoneNet zn{m.captured(1).toULongLong(&okZone), m.captured(2).toULongLong(&okNet)};
    if (!okZone || !okNet)
        return std::nullopt;
    return zn;
}
} // namespace

qint32 GetLineCount(const QString &text, qsizetype caret)
{
    if (text.isEmpty())
        return 0;
    qsizetype total = 0;
    qint32 line = 0;
    for (const QString &l : text.split(kCrLf)) {
        ++line;
        total += l.size() + 2;
        if (total > caret)
            return line;
    }
    return line;
}

qsizetype CaretColumn(const QString &text, qsizetype caret) { return caret - lineStart(text, caret) + 1; }

// In "ab\r\ncd" caret 1 gives {0, 4}, the line with its break, and caret 5 gives {4, 2}. The caret
// is clamped first, so the range lies within the text; on an empty last line its length is 0.
Range LineToDelete(const QString &text, qsizetype caret)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    const qsizetype start = lineStart(text, caret);
    const qsizetype end = text.indexOf(kCrLf, start);
    return end < 0 ? Range{start, text.size() - start} : Range{start, end + 2 - start};
}

std::optional<qsizetype> WrapBreak(const QString &text, qsizetype caret)
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    if (CaretColumn(text, caret) < kWrapColumn)
        return std::nullopt;
    const qsizetype start = lineStart(text, caret);
    // The column test above guarantees a caret of at least 77, so caret - 1 is a valid place to
    // search from. A result of -1 is below `start` too, so one comparison covers both a text
    // without blanks and a blank further up.
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), caret - 1);
    // A blank of an earlier line would break the wrong line.
    if (blank < start)
        return std::nullopt;
    // The blank itself stays at the end of the upper line; the word after it moves down.
    return blank + 1;
}

QString FileInsertBlock(const QStringList &lines, bool quoted, const QString &begin, const QString &end,
                        bool atLineStart, bool atLineEnd)
{
    // One empty entry at most is dropped, so blank lines at the end of the file survive: "a\n\n"
    // splits into "a", "", "" and puts in "a" and one empty line.
    qsizetype count = lines.size();
    if (count > 0 && lines.constLast().isEmpty())
        --count;
    QString block = atLineStart ? QString() : kCrLf;
    block += begin + kCrLf;
    for (qsizetype i = 0; i < count; ++i)
        block += (quoted ? QStringLiteral(" > ") : QString()) + lines.at(i) + kCrLf;
    block += end;
    if (!atLineEnd)
        block += kCrLf;
    return block;
}

QString SetCurrentOurNetMailAKA(const QString &address, const QStringList &ownAddresses, const QString &current)
{
    const std::optional<ZoneNet> target = zoneNet(address);
    if (!target)
        return current;
    // An own address without zone and net gives nullopt, which never equals the filled `target`,
    // so it is passed over. For "2:5020/1" the list "2:5030/7", "2:5020/99" returns the second.
    for (const QString &own : ownAddresses)
        if (zoneNet(own) == target)
            return own;
    return current;
}

std::optional<QString> AkaOfAreaInQuote(const QString &quote, const QStringList &areaNames, const QStringList &areaAkas)
{
    // An empty name is skipped because every text contains the empty string. When the AKA list is
    // shorter than the names, value(i) returns an empty string, which is still a found result and
    // not nullopt.
    for (qsizetype i = 0; i < areaNames.size(); ++i)
        if (!areaNames.at(i).isEmpty() && quote.contains(areaNames.at(i), Qt::CaseInsensitive))
            return areaAkas.value(i);
    return std::nullopt;
}

QString FirstAddress(const QString &text) { return addressPattern().match(text).captured(); }

QString ReplaceOriginAddress(const QString &text, const QString &oldAddress, const QString &newAddress)
{
    if (oldAddress.isEmpty())
        return text;
    // The match must begin the line, with blanks or tabs at most, so a quoted " > * Origin:" is
    // not taken. A CR before the LF is part of the match and goes back with the line.
    static const QRegularExpression originLine(QStringLiteral("^[ \\t]*\\* Origin:[^\\n]*"),
                                               QRegularExpression::MultilineOption);
    QRegularExpressionMatch last;
    // Walks through all the matches to keep the last one, as the pattern has no way to search from
    // the end.
    for (auto it = originLine.globalMatch(text); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return text;
    // Whole addresses only: no digit, ":" or "/" before, no digit or ".digit" after.
    const QRegularExpression whole(QStringLiteral("(?<![\\d:/.])") + QRegularExpression::escape(oldAddress) +
                                   QStringLiteral("(?!\\d|\\.\\d)"));
    QString line = last.captured();
    // A backslash in the replacement would be read as a group reference such as \1, so each is
    // doubled. With old address "2:5020/12", neither "2:5020/123" nor "2:5020/12.3" changes.
    line.replace(whole, QString(newAddress).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
    QString out = text;
    return out.replace(last.capturedStart(), last.capturedLength(), line);
}

// The same light sits on different bits in each base type: Pvt is 0x1 in MSG and SQU but 0x4 in
// JAM. A type not listed here gets an empty table, so the functions that loop over it change no
// bits.
QList<FlagBit> FlagBits(const QString &baseType)
{
    using namespace Flag;
    if (baseType == QLatin1String("MSG"))
        return {{0x1, Pvt},      {0x2, Crh},    {0x8, Snt},     {0x10, Att},    {0x80, KillSent}, {0x100, Loc},
                {0x200, Hld},    {0x800, Frq},  {0x1000, RqR},  {0x2000, ReR},  {0x4000, RqA}};
    if (baseType == QLatin1String("JAM"))
        return {{0x1, Loc}, {0x20, KillSent}, {0x10, Snt}, {0x4, Pvt}, {0x80, Hld}};
    if (baseType == QLatin1String("SQU"))
        return {{0x100, Loc}, {0x80, KillSent}, {0x8, Snt}, {0x1, Pvt}, {0x200, Hld}};
    return {};
}

QList<int> LitButtons(const QString &baseType, qint32 flags)
{
    QList<int> lit;
    // For MSG the word 385 (0x181) matches Pvt, KillSent and Loc in table order, that is 5, 1, 0;
    // the sort below turns it into 0, 1, 5.
    for (const FlagBit &f : FlagBits(baseType))
        if (quint32(flags) & f.bit)
            lit << f.button;
    // Typ has no bit in the tables and depends on the base type alone, so FIPS, which has no
    // table, lights just this one.
    if (baseType == QLatin1String("JAM") || baseType == QLatin1String("SQU") || baseType == QLatin1String("FIPS"))
        lit << Flag::Typ;
    std::sort(lit.begin(), lit.end());
    return lit;
}

bool AskDeleteOriginal(const QString &baseType, qint32 flags)
{
    return baseType == QLatin1String("MSG") && (quint32(flags) & 0x80);
}

qint32 FlagsFromButtons(const QString &baseType, qint32 flags, const QList<int> &lit)
{
    quint32 word = quint32(flags);
    // Bits without a table entry pass through untouched, and Typ in `lit` has no effect. MSG word
    // 385 with Loc alone lit becomes 256.
    for (const FlagBit &f : FlagBits(baseType))
        word = lit.contains(f.button) ? word | f.bit : word & ~f.bit;
    return qint32(word);
}

qint32 NewMessageFlags(const QString &baseType)
{
    if (baseType == QLatin1String("JAM"))
        return 0x1000001;
    if (baseType == QLatin1String("MSG")) {
        bool ok = false;
        // An empty or non-numeric setting falls back to 385, while a stored 0 is a valid number
        // and is returned as 0.
        const qint32 v = Settings::Get(Settings::NetmailFlags).toInt(&ok);
        return ok ? v : 385;
    }
    if (baseType == QLatin1String("SQU"))
        return 256;
    return 0;
}

HotKey ParseHotKey(const QString &text)
{
    HotKey k;
    // back() must not be called on an empty string; such a text gives key 0 and modifier -1.
    if (text.isEmpty())
        return k;
    // Ctrl is looked for first, so a text that names both Ctrl and Shift counts as Ctrl.
    k.modifier = text.contains(QLatin1String("ctrl"), Qt::CaseInsensitive)    ? 2
                 : text.contains(QLatin1String("shift"), Qt::CaseInsensitive) ? 1
                                                                               : -1;
    // Qt's codes of letters are their capitals; a lower-case "x" is X, not F9.
    k.key = text.back().toUpper().unicode();
    return k;
}

Opening OpeningFor(qint32 mode, const MessageBase &base, const QString &areaName, const QString &userName,
                   const QString &ownAddress, const QStringList &contact)
{
    using namespace EditorModes;
    // The defaults go in first and each mode overwrites what it needs; changing and viewing
    // replace even the sender's name and address with those of the message.
    Opening o;
    o.txtFrom = userName;
    o.cboAddress = ownAddress;
    const bool msg = base.BaseType() == QLatin1String("MSG");
    // The tail carries the "]" that closes the area name in the caption: area X in mode NewMessage
    // reads "Редактор::[X]::Новое Письмо".
    QString tail;
    switch (mode) {
    case NewMessage:
        o.txtTo = QStringLiteral("All");
        tail = QStringLiteral("]::Новое Письмо");
        break;
    case Reply:
    case ReplyToAddressee:
    case ReplyNoQuote:
    case ReplyInOtherArea:
        o.txtTo = mode == ReplyToAddressee ? base.rTo() : base.From();
        o.txtSubj = base.StoredSubj();
        // A reply in another area may go to NETMAIL: to the sender's address.
        o.cboToAddress = msg || mode == ReplyInOtherArea ? base.FromAddr() : QString();
        o.body = mode == ReplyNoQuote ? Body::Empty : Body::Quote;
        tail = QStringLiteral("]::Ответ к ") + o.txtTo +
               (mode == ReplyInOtherArea ? QStringLiteral(" в другую область") : QString());
        break;
    case Forward:
        o.txtTo = QStringLiteral("All");
        o.txtSubj = base.StoredSubj();
        o.cboToAddress = msg ? base.FromAddr() : QString();
        o.body = Body::KeptLines;
        tail = QStringLiteral("]::Пересылка письма");
        break;
    case Change:
    case View:
        o.txtFrom = base.From();
        o.cboAddress = base.FromAddr();
        o.cboToAddress = base.rToAddr();
        o.txtTo = base.rTo();
        o.txtSubj = base.StoredSubj();
        o.body = Body::KeptLines;
        tail = mode == Change ? QStringLiteral("]::Изменение письма")
                              : QStringLiteral("]::Просмотр письма от ") + o.txtFrom + QStringLiteral(" к ") + o.txtTo;
        break;
    case FromAddressBook:
        // value() gives an empty string for a contact list that is too short, so the fields then
        // stay blank.
        o.txtTo = contact.value(0);
        o.cboToAddress = contact.value(1);
        tail = QStringLiteral("]::Новое письмо к ") + contact.value(1);
        break;
    default:
        break;
    }
    o.caption = QStringLiteral("Редактор::[") + areaName + tail;
    return o;
}

QString KeptLines(const QString &message)
{
    // "a\r\n\r\nb\r\n" splits into "a", LF, LF b, LF; stripped, these are "a", "", "b", "". The
    // last one goes and the blank line in the middle stays. An empty message gives an empty
    // result.
    QStringList lines = message.split(QLatin1Char('\r'));
    // A text with CR LF ends splits into lines that start with the LF.
    for (QString &line : lines)
        while (line.startsWith(QLatin1Char('\n')))
            line.remove(0, 1);
    // The line end of the last line starts no line of its own.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    QString out;
    for (const QString &line : std::as_const(lines))
        if (!line.contains(QChar(1)))
            out += line + kCrLf;
    return out;
}

QString WithoutSeenBy(const QString &message)
{
    // The lines with their own ends: CR LF, a lone CR or a lone LF (none for the last).
    struct Line {
        // Both are views into `message`, so no text is copied until `out` is built.
        QStringView text, end;
    };
    std::vector<Line> lines;
    const QStringView all(message);
    qsizetype from = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        const qsizetype endLen = c == QLatin1Char('\r') && i + 1 < all.size() && all.at(i + 1) == QLatin1Char('\n') ? 2 : 1;
        lines.push_back({all.sliced(from, i - from), all.sliced(i, endLen)});
        i += endLen - 1;
        from = i + 1;
    }
    // This entry is added even when it is empty, so `lines` is never empty and a text that ends
    // with a line break has an empty last line.
    lines.push_back({all.sliced(from), QStringView()});
    const auto seenBy = [](QStringView line) { return line.startsWith(QLatin1String("SEEN-BY:"), Qt::CaseInsensitive); };
    // Moves `end` up to the first line of the closing block. The first line that is neither blank,
    // kludge nor SEEN-BY stops it, and whatever stands above that line is left alone.
    size_t end = lines.size();
    while (end > 0) {
        const QStringView line = lines[end - 1].text;
        if (!line.trimmed().isEmpty() && !line.contains(QChar(1)) && !seenBy(line))
            break;
        --end;
    }
    // Runs from the back so that an erase shifts only lines already visited. "text\rSEEN-BY: 1\r"
    // loses its second line with its CR and becomes "text\r"; without the final CR the result is
    // "text".
    for (size_t i = lines.size(); i-- > end;) {
        if (!seenBy(lines[i].text))
            continue;
        // The last line goes with the end of the line before it.
        if (i + 1 == lines.size() && i > 0)
            lines[i - 1].end = QStringView();
        lines.erase(lines.begin() + qsizetype(i));
    }
    QString out;
    out.reserve(message.size());
    for (const Line &l : lines)
        out.append(l.text).append(l.end);
    return out;
}

QString OpeningBody(const TemplateContext &ctx)
{
    using namespace EditorModes;
    // Without a base the message is empty.
    const QString message = ctx.EditorBase ? ctx.EditorBase->Message() : QString();
    switch (ctx.EditorMode) {
    case Reply:
    case ReplyToAddressee:
    case ReplyInOtherArea: {
        // SEEN-BY lines are the transport's, as kludges are: never quoted.
        QStringList lines = WithoutSeenBy(message).split(QLatin1Char('\r'));
        return Citat(lines, ctx);
    }
    case Forward:
        return KeptLines(WithoutSeenBy(message));
    case Change:
    case View:
        // Changing and viewing keep the SEEN-BY lines; only the kludges are left out.
        return KeptLines(message);
    default:
        return QString();
    }
}

qsizetype CaretAfterOpening(qint32 mode, bool bodyTaken, qsizetype headerLength, qsizetype bodyEnd,
                            const QString &finalText)
{
    using namespace EditorModes;
    qsizetype caret = 0;
    // A reply whose quote was dropped keeps offset 0 and goes through the search for an empty line
    // at the end instead.
    const bool afterQuote = (mode == Reply || mode == ReplyToAddressee) && bodyTaken && bodyEnd >= 0;
    if (mode == Reply || mode == ReplyToAddressee) {
        if (afterQuote) {
            caret = std::min(bodyEnd, finalText.size());
            // A quote without a line end of its own: the line after it.
            if (caret > 0 && finalText.at(caret - 1) != QLatin1Char('\n')) {
                const qsizetype next = finalText.indexOf(kCrLf, caret);
                if (next >= 0)
                    caret = next + 2;
            }
        }
    } else if (mode == Forward) {
        // The result is negative for a header shorter than 70 characters: 50 gives -20, which the
        // clamp below raises to 0.
        if (bodyTaken)
            caret = headerLength - 70;
    } else {
        const qsizetype run = finalText.indexOf(kCrLf + kCrLf + kCrLf);
        // With the run at 10 this gives 13, between the CR and the LF of the second break. The
        // step past the LF below makes it 14, the start of an empty line.
        caret = run < 0 ? 0 : run + 1 + 2;
    }
    caret = std::clamp<qsizetype>(caret, 0, finalText.size());
    // Never between the CR and the LF of a line break.
    if (caret > 0 && caret < finalText.size() && finalText.at(caret - 1) == QLatin1Char('\r') &&
        finalText.at(caret) == QLatin1Char('\n'))
        ++caret;
    // The answer starts the line after the quote; a view takes no typing.
    if (afterQuote || mode == View)
        return lineStart(finalText, caret);
    // A word typed at once joins no line: an empty line's start, before the
    // footer (signature, tearline, origin), which follows the header.
    return emptyLineNear(finalText, caret, std::clamp<qsizetype>(headerLength, 0, finalText.size()));
}

QPoint FirstPlace(const QSize &size, const QRect &over, const QRect &screen)
{
    const QRect centre = over.isEmpty() ? screen : over;
    QPoint p(centre.left() + (centre.width() - size.width()) / 2, centre.top() + (centre.height() - size.height()) / 2);
    // The inner min keeps the right edge on the screen and the outer max is applied last, so a
    // window wider than the screen keeps its left edge visible. On a screen 0 to 1000, a width of
    // 400 centred to 800 moves to 600, while a width of 1200 goes to 0. The next line does the
    // same for the height.
    p.setX(std::max(screen.left(), std::min(p.x(), screen.left() + screen.width() - size.width())));
    p.setY(std::max(screen.top(), std::min(p.y(), screen.top() + screen.height() - size.height())));
    return p;
}

std::optional<QPoint> FramePlace(const QPoint &inner, const QMargins &frame, bool activated, bool framed)
{
    if (!activated || frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return std::nullopt;
    // Zero extents are accepted as long as no frame has been seen; the inner corner is then the
    // frame's corner as well.
    if (frame.isNull() && framed)
        return std::nullopt;
    return inner - QPoint(frame.left(), frame.top());
}

} // namespace EditorRules
