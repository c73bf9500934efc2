#pragma once
// UU-encoded files inside message texts: the line codec, the encoder of one
// section, the decoders the viewer uses, and the collector of files spread
// over several messages of an area.
//
// Decoding reads only the lines between a begin line and an end line ("end"
// at the start of a line); a text without a begin line is taken as the body
// of one section. Only lines made of characters of the UU range (blank to the
// grave accent) ever become bytes.
#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

class MessageBase;
class QWidget;

namespace modUUCode {

// Largest file the editor's insert command encodes.
inline constexpr qint64 kMaxEncodeSize = 8192;
// Bytes one data line carries at most.
inline constexpr int kLineBytes = 45;
// Sections a multi-part file may have (far above any real file: a file's
// sections text holds one entry per section); a larger count is listed as skipped.
inline constexpr int kMaxSections = 1000000;

// --- line codec ---
// Body of one data line: 4 characters per 3 bytes, zero-padded; 0 is the grave accent.
QString UUEncodeBlock(QByteArrayView bytes);
// The first n bytes of a body; missing characters count as blanks (one group
// past the body at most), a byte that cannot be formed is 0. Never fails.
QByteArray UUDecodeLine(QStringView body, qint32 n);

// --- line rules ---
// Lines of a text whatever its line ends (CR LF, CR or LF).
QStringList SplitLines(const QString &text);
// Every character lies in the UU range (codes 32 to 96).
bool IsUURange(QStringView line);
// "begin", a blank, a mode of three octal digits, a blank, at the start of a line, any case.
bool IsBeginLine(QStringView line);
// The file name of a begin line: up to the first blank after "begin nnn ",
// of any length; empty when the line names none.
QString BeginLineName(QStringView line);
// "end" alone on a line (trailing blanks allowed), any case.
bool IsEndLine(QStringView line);
// A data line of 1 to 45 bytes: its length character, a body of the length
// that count needs, UU range; a tear line never is.
bool IsDataLine(QStringView line);

// --- encoder ---
// The section of one file, CR LF line ends, no line end after "end".
QString EncodeSection(const QString &fileName, QByteArrayView data);
// Lets the user pick a file and returns its section; empty when cancelled,
// too large (a box says so) or unreadable (error box).
QString EncodeFileToOneSectionUUE(QWidget *owner);

// --- decoders ---
struct Decoded {
    QString name; // of the begin line
    QByteArray bytes;
    bool sawBegin = false;
    bool sawEnd = false;
};
// Bytes of the first section of a text (or of a section body): from its
// begin line to the first line that is "end" alone. Every reader of UU files
// (the decode button, the picture, the collector) decodes through it.
Decoded DecodeSection(const QString &text);
// Bytes of the first section; empty after a failure.
QByteArray DecodeUUEData(const QString &text);
// True when the text holds a begin line naming a file; *fileName gets the first one's name.
bool CheckDataUUE(const QString &text, QString *fileName = nullptr);
// Offsets [begin, end) in a text.
struct TextRange {
    qsizetype begin = 0;
    qsizetype end = 0;
};
// The UU block a picture comes from: from the start of the first begin line
// (a line of its own) at or after the line holding the first "section 1 of 1",
// else the first begin line, to just after the "end" of its end line.
// nullopt when there is no such block.
std::optional<TextRange> PictureBlock(const QString &text);
// The picture of a UU-encoded picture file in the text; a null image when
// there is none or it does not load. Nothing is written to disk.
QImage DecodePicture(const QString &text);

// --- collector ---
// One file found in an area.
struct AttachmentRow {
    QString displayName;   // file name, or the message's subject for a file in one message
    QString SectionsText;  // positions of sections 1..count joined by ",", "x" for a missing one
    QString percentText;   // "100%" or the share present, e.g. "66,67%"
    bool ticked = false;
    bool complete() const { return percentText == QLatin1String("100%"); }
};

struct SectionLine {
    qint32 number = 0;
    qint32 count = 0;
    QString file;
};
// The first section line of a message ("section s of c of file name"); nullopt when there is none.
std::optional<SectionLine> FindSectionLine(const QString &message);
// A section number within 1 to its count, and a count of at most kMaxSections.
bool IsUsableSection(const SectionLine &line);
// A section number of at least 1 and a count above kMaxSections (one too
// large to be read counts too): the file is listed as skipped.
bool HasTooManySections(const SectionLine &line);
// The row of a file skipped for its section count: not complete, nothing to save.
AttachmentRow SkippedFileRow(const QString &file);
// First pass: a begin or section line, or ten lines beginning with "M", among the first 26 lines.
bool IsCandidate(const QString &message);
// "100%" when every section is there, else the share rounded to two decimals.
QString PercentText(qint32 present, qint32 count, const QLocale &locale = QLocale());

// What the scan tells its window; yield() returns false when the scan must stop.
struct ScanHooks {
    std::function<void(qint32 maximum)> setRange;
    std::function<void(qint32 value)> setProgress;
    std::function<void(const QString &text)> setStatus;
    std::function<void(const AttachmentRow &row)> addRow;
    std::function<bool()> yield;
};
// Scans the open base; true when the scan ran to its end.
bool FindUUE(MessageBase &base, const ScanHooks &hooks);

// The texts of a row's messages joined with CR LF; nullopt when a section is missing.
std::optional<QString> JoinSections(const QString &sectionsText, MessageBase &base);
struct AssembledFile {
    QString name;      // lower case, as the text names it
    QByteArray bytes;
};
AssembledFile AssembleFile(const QString &joinedText);
// The last component of a name; empty for an empty, "." or ".." name.
QString SafeFileName(const QString &name);
// Decodes the row's file and writes it into `folder`, asking before it
// replaces a file; true when written. Failures are shown in the error box.
bool SaveFile(const QString &sectionsText, MessageBase &base, const QString &folder, QWidget *owner = nullptr);

} // namespace modUUCode
