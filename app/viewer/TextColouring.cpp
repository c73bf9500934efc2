/*
 * Turns message text into coloured spans and paints them over a QTextDocument as display formats.
 * The planners scan the CR LF text and return spans whose order matters: a later one paints over
 * an earlier one. apply() turns the offsets into document positions and redraws through
 * highlightBlock, and onContentsChange shifts the spans when the text is edited. m_byStart, m_wide
 * and m_longest index m_spans, so reindex() has to follow a change of the spans.
 */
#include "TextColouring.h"

#include "CrLfPositions.h"
#include "VbColor.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <algorithm>

// Spans hold slot numbers, so the order here and in HingliteSlot must change together.
// PlanHighlightLines numbers its slots differently (its 2 is own quotes, here 2 is Tirline) and
// needs another palette.
QList<QColor> MessageColours::palette() const
{
    return {VbColor::toQColor(MainText), VbColor::toQColor(Origin),     VbColor::toQColor(Tirline),
            VbColor::toQColor(Tagline),  VbColor::toQColor(Bold),       VbColor::toQColor(AlienCitat),
            VbColor::toQColor(MyCitat)};
}

namespace modTextWork {

namespace {

// Patterns of the colouring: case-sensitive; "." stops only at LF, "\w" is ASCII.
QRegularExpression pattern(const QString &p)
{
    return QRegularExpression(p);
}

void addMatches(QList<ColourSpan> &spans, const QString &text, const QString &p, int colour, int styles)
{
    auto it = pattern(p).globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        spans.append({int(m.capturedStart()), int(m.capturedLength()), colour, styles});
    }
}

int firstRunOf(const QString &s, QChar c)
{
    const int at = int(s.indexOf(c));
    if (at < 0)
        return 0;
    int n = 0;
    while (at + n < s.size() && s.at(at + n) == c)
        ++n;
    return n;
}

} // namespace

QString InitialsPattern(const QString &name)
{
    // A match needs a word character and one more character after the initial. "Sample Writer"
    // matches as "Sample " and "Writer" and gives "SW>". A name without a match gives a bare ">",
    // which fits any quote line.
    QString initials;
    auto it = pattern(QStringLiteral("(.)(\\w+)(.)")).globalMatch(name);
    while (it.hasNext())
        initials += it.next().captured(1);
    return QRegularExpression::escape(initials) + QLatin1Char('>');
}

HinglitePlan PlanHinglite(const QString &text, const std::optional<Correspondents> &names)
{
    HinglitePlan plan;
    const int length = int(text.size());
    plan.spans.append({0, length, SlotMainText, 0});

    if (names) {
        Correspondents n = *names;
        // The mark has to go before the initials are taken: "[DEL]" fits the initials pattern
        // itself and would add "[" when it leads the name.
        if (n.From.contains(QLatin1String("[DEL]"), Qt::CaseInsensitive)) {
            n.From.remove(QLatin1String("[DEL]"), Qt::CaseInsensitive);
            n.rTo.remove(QLatin1String("[DEL]"), Qt::CaseInsensitive);
            plan.cleaned = n;
        }
        plan.fromPattern = InitialsPattern(n.From);
        plan.toPattern = InitialsPattern(n.rTo);
    }

    auto &s = plan.spans;
    addMatches(s, text, QStringLiteral("\\d+:\\d+/\\d+\\.{0,1}\\d*"), SlotOrigin, TextStyle::Underline);
    addMatches(s, text, QStringLiteral("\\n\\.\\.\\. (.*)\\n"), SlotTirline, 0);
    addMatches(s, text, QStringLiteral("\\n--- (.*)\\n"), SlotTagline, 0);
    addMatches(s, text, QStringLiteral("\\s\\* Origin:(.*)\\)"), SlotOrigin, 0);
    addMatches(s, text, QStringLiteral("\\s_(.*)_[\\s|\\n|\\r]"), SlotBold, TextStyle::Underline | TextStyle::Bold);
    addMatches(s, text, QStringLiteral("\\s\\*(.*)\\*[\\s|\\n|\\r]"), SlotOrigin, TextStyle::Bold);
    addMatches(s, text, QStringLiteral("\\s\\/(.*)\\/[\\s|\\n|\\r]"), SlotOrigin, TextStyle::Italic | TextStyle::Bold);

    // Erase marks: the word alone, without the blanks around it and the mark.
    auto erased = pattern(QStringLiteral("[\\s|\\n|\\r]([A-z,0-9,\u0410-\u044f,_,-]+?)\\^[W|w|H|h][\\s|\\n|\\r]"))
                      .globalMatch(text);
    while (erased.hasNext()) {
        const auto m = erased.next();
        // The match is a blank, the word, the two characters of the mark and a blank: " foo^W "
        // has 7 characters, and the span covers 3 of them from start + 1. Colour -1 lets the
        // colour below show through.
        const int start = int(m.capturedStart()), len = int(m.capturedLength());
        if (len - 4 > 0)
            s.append({start + 1, len - 4, -1, TextStyle::StrikeOut});
        else
            s.append({start, len, -1, TextStyle::StrikeOut});
    }

    // Quote lines: depth and initials choose between the two quote colours.
    const QRegularExpression fromRe(plan.fromPattern), toRe(plan.toPattern);
    auto quotes = pattern(QStringLiteral(".{0,4}>(.*)\\n")).globalMatch(text);
    while (quotes.hasNext()) {
        const auto m = quotes.next();
        const QString line = m.captured(0);
        const int depth = firstRunOf(line, QLatin1Char('>'));
        const bool hit = fromRe.match(line).hasMatch() || toRe.match(line).hasMatch();
        const bool odd = depth % 2 == 1;
        // With the initials SW, "SW> " is a hit at depth 1 and gets SlotAlienCitat, while "SW>> "
        // is a hit at depth 2 and gets SlotMyCitat. Without a hit the two colours change places.
        const int colour = hit == odd ? SlotAlienCitat : SlotMyCitat;
        s.append({int(m.capturedStart()), int(m.capturedLength()), colour, 0});
    }
    return plan;
}

QList<ColourSpan> PlanHighlightLines(const QString &text)
{
    QList<ColourSpan> spans{{0, int(text.size()), 0, 0}};
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    const auto lineAt = [&](const QString &needle, const QString &line, int colour) {
        const int at = int(text.indexOf(needle, 0, Qt::CaseInsensitive));
        if (at >= 0)
            spans.append({at, int(line.size()), colour, 0});
    };
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("... ")))
            lineAt(QStringLiteral("... "), line, 5);
        if (line.startsWith(QLatin1String("--- ")))
            lineAt(QStringLiteral("--- "), line, 4);
        if (line.startsWith(QLatin1String(" * O")))
            lineAt(QStringLiteral(" * O"), line, 6);
        const int f = int(line.indexOf(QLatin1Char('>')));
        if (f < 0)
            continue;
        // The second ">" decides. Right after the first it means other quotes, or own quotes if
        // the line holds "XX>>". Three or more places on it means own quotes, provided a blank
        // follows the first ">". Otherwise the line needs a line feed before it and more than one
        // character.
        int colour = -1;
        const int next = int(line.indexOf(QLatin1Char('>'), f + 1));
        if (next == f + 1) {
            colour = line.contains(QLatin1String("XX>>")) ? 2 : 3;
        } else if (next >= 0 && next - f > 2) {
            if (line.indexOf(QLatin1Char(' '), f + 1) >= 0)
                colour = 2;
        } else {
            const int at = int(text.indexOf(line));
            if (at >= 1 && line.size() > 1 && text.at(at - 1) == u'\n')
                colour = 3;
        }
        if (colour >= 0)
            lineAt(line, line, colour);
    }
    return spans;
}

} // namespace modTextWork

// ---------------------------------------------------------------- applier

TextColouring::TextColouring(QTextDocument *doc) : QSyntaxHighlighter(doc)
{
    // of() finds the applier by this name; without it each call would add another highlighter to
    // the document.
    setObjectName(QStringLiteral("TextColouring"));
    connect(doc, &QTextDocument::contentsChange, this, &TextColouring::onContentsChange);
}

TextColouring *TextColouring::of(QTextDocument *doc)
{
    if (auto *existing = doc->findChild<TextColouring *>(QStringLiteral("TextColouring"), Qt::FindDirectChildrenOnly))
        return existing;
    return new TextColouring(doc);
}

void TextColouring::apply(const QList<ColourSpan> &spans, const CrLfMap &map, const QList<QColor> &palette)
{
    m_palette = palette;
    m_spans.clear();
    m_spans.reserve(spans.size());
    for (const ColourSpan &s : spans) {
        // Each end is mapped by itself and the length taken anew, because a CR LF is two
        // characters in the text but one position in the document.
        const int a = map.toDocument(s.start), b = map.toDocument(s.start + s.length);
        if (b > a)
            m_spans.append({a, b - a, s.colour, s.styles});
    }
    reindex();
    rehighlight();
}

void TextColouring::clear()
{
    m_spans.clear();
    reindex();
    rehighlight();
}

void TextColouring::reindex()
{
    m_byStart.clear();
    m_wide.clear();
    m_longest = 0;
    for (int i = 0; i < m_spans.size(); ++i) {
        // Long spans are kept apart so that m_longest stays at 4096 or below. Otherwise the main
        // text span of a large message would make a block search nearly all the starts before it.
        if (m_spans.at(i).length > kWide) {
            m_wide.append(i);
        } else {
            m_byStart.append(i);
            m_longest = std::max(m_longest, m_spans.at(i).length);
        }
    }
    std::stable_sort(m_byStart.begin(), m_byStart.end(),
                     [this](int a, int b) { return m_spans.at(a).start < m_spans.at(b).start; });
}

void TextColouring::onContentsChange(int position, int removed, int added)
{
    // Equal counts are format changes (the highlighter's own included): nothing moves.
    if (removed == added || m_spans.isEmpty())
        return;
    const int delta = added - removed;
    // With position 10, removed 2 and added 5, offset 10 stays, 11 falls back to 10 and 12 becomes
    // 15. A span that lay wholly inside the removed text becomes empty and is dropped below.
    const auto moved = [&](int x) { return x <= position ? x : (x >= position + removed ? x + delta : position); };
    QList<ColourSpan> kept;
    kept.reserve(m_spans.size());
    for (const ColourSpan &s : std::as_const(m_spans)) {
        const int a = moved(s.start), b = moved(s.start + s.length);
        if (b > a)
            kept.append({a, b - a, s.colour, s.styles});
    }
    m_spans = kept;
    reindex();
}

namespace {
void addTo(QTextCharFormat &f, const ColourSpan &s, const QList<QColor> &palette)
{
    // A colour outside the palette, -1 included, leaves the foreground alone. Styles are only
    // switched on, so they add up over overlapping spans while the last colour wins.
    if (s.colour >= 0 && s.colour < palette.size())
        f.setForeground(palette.at(s.colour));
    if (s.styles & TextStyle::Bold)
        f.setFontWeight(QFont::Bold);
    if (s.styles & TextStyle::Italic)
        f.setFontItalic(true);
    if (s.styles & TextStyle::Underline)
        f.setFontUnderline(true);
    if (s.styles & TextStyle::StrikeOut)
        f.setFontStrikeOut(true);
}
} // namespace

void TextColouring::highlightBlock(const QString &text)
{
    const int blockStart = currentBlock().position();
    const int blockEnd = blockStart + int(text.size());
    // The spans that can reach this block, laid in their planned order.
    QList<int> near = m_wide;
    // A span that starts earlier than this has ended before the block: with the block at 1000 and
    // m_longest 80, a start of 919 reaches 999 at most.
    const int from = blockStart - m_longest;
    auto it = std::lower_bound(m_byStart.cbegin(), m_byStart.cend(), from,
                               [this](int i, int pos) { return m_spans.at(i).start < pos; });
    for (; it != m_byStart.cend() && m_spans.at(*it).start < blockEnd; ++it)
        near.append(*it);
    // Indices follow the planned order, so sorting them puts the main text span back underneath
    // the spans that colour parts of it.
    std::sort(near.begin(), near.end());
    for (int i : std::as_const(near)) {
        const ColourSpan &s = m_spans.at(i);
        const int a = std::max(s.start, blockStart), b = std::min(s.start + s.length, blockEnd);
        for (int p = a; p < b; ++p) {
            QTextCharFormat f = format(p - blockStart);
            addTo(f, s, m_palette);
            setFormat(p - blockStart, 1, f);
        }
    }
}

// Worked out from the spans with the same order and the same addTo as highlightBlock, so both give
// the same result.
QTextCharFormat TextColouring::formatAt(int documentPosition) const
{
    QTextCharFormat f;
    for (const ColourSpan &s : m_spans)
        if (documentPosition >= s.start && documentPosition < s.start + s.length)
            addTo(f, s, m_palette);
    return f;
}
