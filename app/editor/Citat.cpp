/*
 * Turns the lines of a message into quoted text for a reply. Citat() takes the initials of the
 * writer, the quoted person and the other party, then sends each line one of three ways: an
 * existing quote is kept whole, a short line gets the prefix, and a long one is wrapped. The marks
 * are deepened before this choice and in the caller's list itself, so a second call with the same
 * list would deepen them again.
 */
#include "Citat.h"

#include "MessageBase.h"
#include "VbError.h"
#include "modErrors.h"

#include <QRegularExpression>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
constexpr qsizetype kQuoteWidth = 78;

// Every mark of the initials gets one ">" more. Empty initials deepen nothing.
void deepen(QString &line, const QString &initials)
{
    // An empty text would leave ">" as the pattern and double every one in the line.
    if (initials.isEmpty())
        return;
    line.replace(QRegularExpression(QRegularExpression::escape(initials + QLatin1Char('>'))), initials + QStringLiteral(">>"));
}
} // namespace

QString Initials(const QString &name)
{
    // A match needs three characters, and the last may be the blank after the word. "Ivan " gives
    // "I", but a final "Li" is too short and adds nothing.
    static const QRegularExpression word(QStringLiteral("([^\\n])(\\w+)([^\\n])"));
    QString initials;
    for (auto it = word.globalMatch(name); it.hasNext();)
        initials += it.next().captured(1);
    return initials;
}

QString Citat(QStringList &Lines, const TemplateContext &ctx)
{
    try {
        MessageBase *base = ctx.EditorBase;
        if (!base)
            throw VbError(VbErr::ObjectNotSet);
        const QString own = Initials(ctx.txtFrom);
        base->GetHeadesByNum(ctx.EditorMsgNum);
        const bool toAddressee = ctx.EditorMode == 2;
        const QString quoted = Initials(toAddressee ? base->rTo() : base->From());
        const QString other = Initials(toAddressee ? base->From() : base->rTo());

        // A line holding one of the three marks is a quote already. Empty
        // initials are no mark: with them every ">" would count.
        QStringList marks;
        for (const QString &i : {own, quoted, other})
            if (!i.isEmpty())
                marks << QRegularExpression::escape(i) + QLatin1Char('>');
        // "(?!)" matches nowhere, so without marks no line counts as a quote. An empty pattern
        // would match every line.
        const QRegularExpression quoteMark(marks.isEmpty() ? QStringLiteral("(?!)") : marks.join(QLatin1Char('|')));
        static const QRegularExpression thirdPerson(QStringLiteral("\\s(\\w\\w)(>+)\\s"));

        const QString prefix = QLatin1Char(' ') + quoted + QStringLiteral("> ");
        QString out;
        for (QString &line : Lines) {
            // Text with CR LF ends splits into lines that start with the LF.
            while (line.startsWith(QLatin1Char('\n')))
                line.remove(0, 1);
            if (line.isEmpty() || line.contains(QChar(1)))
                continue;
            // "IP> text" becomes "IP>> text". It still contains "IP>", so the quote test below
            // finds it. The writer's own mark counts as a quote too but is not deepened.
            deepen(line, quoted);
            deepen(line, other);

            // Existing quotes are not wrapped, whatever their length; they only get a leading
            // blank if they lack one.
            if (line.contains(quoteMark)) {
                out += (line.startsWith(QLatin1Char(' ')) ? QString() : QStringLiteral(" ")) + line + kCrLf;
            } else if (prefix.size() + line.size() <= kQuoteWidth) {
                // Two word characters and ">" between blanks are taken as the mark of someone
                // else: " AB> hello" goes out as "  AB>>  hello", without the prefix.
                const QRegularExpressionMatch m = thirdPerson.match(line);
                if (m.hasMatch()) {
                    const QString mark = m.captured(1) + m.captured(2);
                    line.replace(mark, mark + QStringLiteral("> "));
                    out += QLatin1Char(' ') + line + kCrLf;
                } else {
                    out += prefix + line + kCrLf;
                }
            } else {
                // Re-wrap; a word counts twice in the fill test.
                QString piece;
                for (const QString &w : line.split(QLatin1Char(' '))) {
                    // With 60 characters in the piece, a word of 8 still fits (76) and one of 9
                    // starts a new line (78).
                    if (piece.size() + 2 * w.size() < kQuoteWidth) {
                        piece += w + QLatin1Char(' ');
                    } else {
                        out += prefix + piece + kCrLf;
                        piece = QLatin1Char(' ') + w + QLatin1Char(' ');
                    }
                }
                // The loop writes a piece only when the next word does not fit, so the last one is
                // still waiting here.
                out += prefix + piece + kCrLf;
            }
        }
        return out;
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::Citat"));
    }
    return QString();
}
