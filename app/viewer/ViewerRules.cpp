/*
 * Builds the strings that show, export and name messages, working only from the arguments and
 * keeping no results between calls. In the body, caption and poll rules JAM has its own branch,
 * and a type code that is not JAM takes the common one. None of the functions calls another, so
 * they need no order among themselves.
 */
#include "ViewerRules.h"

#include "MessageBase.h"
#include "SettingsKeys.h"
#include "modCommon.h"

#include <QDir>
#include <QRegularExpression>

namespace ViewerRules {

QString PrepareBody(qint32 typeCode, const QString &message)
{
    if (typeCode == BaseTypeCode::Jam) {
        QString s = message;
        s.replace(QLatin1Char('\r'), QStringLiteral("\r\n"));
        return s;
    }
    QString out;
    out.reserve(message.size() + message.size() / 16);
    // An empty last piece still makes a line: byte 1 plus "PID", CR, "Hi", CR splits into three
    // pieces, the first is dropped, and the result is "Hi", CR LF, CR LF.
    for (const QString &piece : message.split(QLatin1Char('\r'))) {
        if (piece.contains(QChar(1)))
            continue;
        out += piece;
        out += QStringLiteral("\r\n");
    }
    return out;
}

QString MailCaption(qint32 typeCode, const QString &subj, qint32 position, qint32 count, const QString &dateText)
{
    const QString place = QString::number(position) + QStringLiteral(" из ") + QString::number(count);
    // A subject of blanks alone counts as none, but any other subject is shown untrimmed.
    if (subj.trimmed().isEmpty())
        return QStringLiteral("Письмо без названия [ ") + place + QStringLiteral(" ] ") + dateText;
    const QString bracket = typeCode == BaseTypeCode::Jam ? QStringLiteral(" ]  ") : QStringLiteral(" ] ");
    return subj + QStringLiteral(" [ ") + place + bracket + dateText;
}

bool HidesTextForPoll(qint32 typeCode, const QString &subj)
{
    if (typeCode == BaseTypeCode::Jam)
        return false;
    // Whole words only: "Poll: vote" matches, "pollen" does not. With Unicode properties Cyrillic
    // letters also count as word characters, so "poll" glued to one is no match.
    static const QRegularExpression word(QStringLiteral("\\bpoll\\b"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::UseUnicodePropertiesOption);
    return word.match(subj).hasMatch();
}

QString LastReadFailureText(qint32 typeCode, qint32 result)
{
    QString kind;
    switch (typeCode) {
    case BaseTypeCode::Msg: kind = QStringLiteral("MSG"); break;
    case BaseTypeCode::Squish: kind = QStringLiteral("SQU"); break;
    case BaseTypeCode::Jam: kind = QStringLiteral("JAM"); break;
    default: kind = QStringLiteral("FIPS"); break;
    }
    return QStringLiteral("Error In Save ") + kind + QStringLiteral(" LastRead!") + QString::number(result);
}

QString ViewerText(const QString &kludges, const QString &body, bool showKludges)
{
    return showKludges ? kludges + QStringLiteral("\r\n") + body : body;
}

QString MessageExportHeader(const ExportHeaderFields &f)
{
    const QString crlf = QStringLiteral("\r\n");
    QString s;
    s += QStringLiteral("- ") + f.Description + QLatin1Char('(') + f.Aka + QStringLiteral(") ") + QString(30, u'-')
        + QLatin1Char(' ') + f.AreaName + QStringLiteral(" -") + crlf;
    s += QStringLiteral("Msg   : ") + QString::number(f.Position) + QStringLiteral(" из ") + QString::number(f.Count) + crlf;
    s += QStringLiteral("From : ") + f.From + QString(20, u' ') + f.FromAddr + QString(6, u' ') + f.DateWritten + crlf;
    s += QStringLiteral("To      : ") + f.To + QString(20, u' ') + f.ToAddr + QString(6, u' ') + f.DateArrived + crlf;
    s += QStringLiteral("Subj   : ") + f.Subj + crlf;
    s += QString(79, u'-') + crlf;
    return s;
}

QString LfLineEnds(const QString &text)
{
    QString out = text;
    // CR LF has to go first; replacing lone CRs before it would turn each CR LF into two LFs.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString SaveFileName(const QString &folder, const QString &subj, const std::function<bool(const QString &)> &exists)
{
    QString base = subj;
    for (QChar c : {u'|', u'>', u'<', u':', u'\\', u'/'})
        base.remove(c);
    base.remove(QChar(0));
    if (base.isEmpty())
        base = QStringLiteral("No_subject");
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString candidate = dir + base + QStringLiteral(".txt");
    // With "Hi.txt" and "Hi_0.txt" taken the result is "Hi_1.txt". The loop has no upper limit, so
    // `exists` must return false for some name.
    for (int n = 0; exists(candidate); ++n)
        candidate = dir + base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".txt");
    return candidate;
}

QString SafeSuggestedFileName(const QString &named)
{
    QString s = named;
    // Backslashes become slashes before the cut, so one split handles both kinds: "C:\tmp\a.txt"
    // gives "a.txt".
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    s.remove(QChar(0));
    s = s.section(QLatin1Char('/'), -1).trimmed();
    // "c:name" on the other system names a drive: keep the name.
    s = s.section(QLatin1Char(':'), -1);
    // The result can be empty, here or for a name ending in a slash, so callers need a name of
    // their own for that case.
    if (s == QLatin1String(".") || s == QLatin1String(".."))
        s.clear();
    return s;
}

qint32 PositionOfTag(const QString &tag)
{
    // "r17r" loses its first and last character and gives 17. Short tags and text that is no
    // number give 0.
    if (tag.size() < 2)
        return 0;
    return tag.mid(1, tag.size() - 2).toInt();
}

} // namespace ViewerRules
