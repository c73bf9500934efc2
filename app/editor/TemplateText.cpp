/*
 * Holds a message text as a list of parts marked as template, value or body, and replaces patterns
 * in the template parts alone. Matching runs on the text from searchText, where a value or the
 * body is one private-use character; replace then maps the match positions back to the parts and
 * builds a new list. The letters of values and body are thus hidden from the patterns.
 */
#include "TemplateText.h"

namespace {
const QChar kValueMark(0xE000);
const QChar kBodyMark(0xE001);
} // namespace

QRegularExpression TemplatePattern(const QString &pattern)
{
    QString p = pattern;
    // Only this exact spelling of the class is changed; a match that reaches the body by other
    // means is dropped in replace.
    p.replace(QStringLiteral("[^\\n]"), QStringLiteral("[^\\n\\x{E001}]"));
    return QRegularExpression(p, QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
}

void TemplateText::add(QList<Part> &parts, const QString &text, Kind kind)
{
    if (text.isEmpty())
        return;
    // Neighbouring template parts are one text, so a pattern can match across
    // the place where a removal joined them.
    if (kind == Kind::Template && !parts.isEmpty() && parts.last().kind == Kind::Template)
        parts.last().text += text;
    else
        parts.append({text, kind});
}

void TemplateText::append(const QString &text, Kind kind) { add(m_parts, text, kind); }

void TemplateText::append(const TemplateText &other)
{
    for (const Part &p : other.m_parts)
        add(m_parts, p.text, p.kind);
}

QString TemplateText::searchText() const
{
    QString s;
    for (const Part &p : m_parts)
        s += p.kind == Kind::Template ? p.text : QString(p.kind == Kind::Value ? kValueMark : kBodyMark);
    return s;
}

int TemplateText::replace(const QRegularExpression &pattern, const QString &value)
{
    TemplateText v;
    v.append(value, Kind::Value);
    return replace(pattern, v);
}

int TemplateText::replace(const QRegularExpression &pattern, const TemplateText &value)
{
    const QString search = searchText();
    QList<Part> out;
    // Copies the parts behind search positions [from, to); a value or the body
    // is one position.
    const auto copy = [this, &out](qsizetype from, qsizetype to) {
        // Five template characters, a value and three template characters lie at positions 0 to 4,
        // 5 and 6 to 8.
        qsizetype pos = 0;
        for (const Part &p : std::as_const(m_parts)) {
            const qsizetype len = p.kind == Kind::Template ? p.text.size() : 1;
            const qsizetype a = std::max(from, pos), b = std::min(to, pos + len);
            if (a < b)
                add(out, p.kind == Kind::Template ? p.text.mid(a - pos, b - a) : p.text, p.kind);
            pos += len;
            if (pos >= to)
                break;
        }
    };
    int count = 0;
    qsizetype from = 0;
    for (auto it = pattern.globalMatch(search); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // An empty match would insert the value without using up text, and one across the body
        // would delete it. The skipped text is still copied, because from does not move.
        if (m.capturedLength() == 0 || m.captured().contains(kBodyMark))
            continue;
        copy(from, m.capturedStart());
        for (const Part &v : value.m_parts)
            add(out, v.text, v.kind);
        from = m.capturedEnd();
        ++count;
    }
    if (count == 0)
        return 0;
    copy(from, search.size());
    // Assigned only now, since copy reads the old parts until the end.
    m_parts = out;
    return count;
}

QString TemplateText::toString() const
{
    QString s;
    for (const Part &p : m_parts)
        s += p.text;
    return s;
}

qsizetype TemplateText::bodyEnd() const
{
    // Counts the real lengths of the parts, not search positions, so the result fits toString().
    qsizetype pos = 0, end = -1;
    for (const Part &p : m_parts) {
        pos += p.text.size();
        if (p.kind == Kind::Body)
            end = pos;
    }
    return end;
}
