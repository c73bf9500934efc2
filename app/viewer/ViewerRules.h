#pragma once
// Rules of the viewer pane and of the message commands that need no window.
#include <QString>
#include <QStringList>
#include <functional>

namespace ViewerRules {

// The text shown for a message: *.MSG, Squish and FIPS drop every line that
// holds the byte 1 and end each line with CR LF; JAM turns CR into CR LF.
QString PrepareBody(qint32 typeCode, const QString &message);

// Caption of the subject frame.
QString MailCaption(qint32 typeCode, const QString &subj, qint32 position, qint32 count, const QString &dateText);

// *.MSG, Squish and FIPS messages whose subject holds the word "poll" (any case) show no text.
bool HidesTextForPoll(qint32 typeCode, const QString &subj);

// The box text after a failed last-read store ("Error In Save JAM LastRead!-3").
QString LastReadFailureText(qint32 typeCode, qint32 result);

// The message's text with its kludge lines above it when they are asked for.
QString ViewerText(const QString &kludges, const QString &body, bool showKludges);

// The six lines that head a message saved to a file or shown for printing.
struct ExportHeaderFields {
    QString Description, Aka, AreaName;
    qint32 Position = 0, Count = 0;
    QString From, FromAddr, DateWritten;
    QString To, ToAddr, DateArrived;
    QString Subj;
};
QString MessageExportHeader(const ExportHeaderFields &f);

// The text with every line end (CR LF, lone CR, lone LF) as one LF.
QString LfLineEnds(const QString &text);

// File name for a message saved on its own: the subject without | > < : \ /
// ("No_subject" when nothing is left), then ".txt"; "_0", "_1", ... before
// ".txt" while `exists` says the name is taken.
QString SaveFileName(const QString &folder, const QString &subj, const std::function<bool(const QString &)> &exists);

// A file name offered for saving a decoded attachment: the last part of what
// the message names, never a folder and never "." or "..".
QString SafeSuggestedFileName(const QString &named);

// Whole-number value of a position tag such as "r17r" or "N12N".
qint32 PositionOfTag(const QString &tag);

} // namespace ViewerRules
