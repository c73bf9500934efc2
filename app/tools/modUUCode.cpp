#include "modUUCode.h"

#include "CodePage.h"
#include "MessageBase.h"
#include "RegularFile.h"
#include "Ui.h"
#include "VbError.h"
#include "modCommonDialog.h"
#include "modErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <vector>

namespace modUUCode {

namespace {

constexpr char16_t kGrave = u'`';
const QString kCrLf = QStringLiteral("\r\n");

// A character's code in the Windows code page; the grave accent counts as a blank.
int uuCode(QChar c)
{
    if (c == QChar(kGrave))
        return 32;
    const int b = CodePage::cp1251Byte(c);
    return b < 0 ? 0 : b;
}

// Byte count named by a length character.
int lengthOf(QChar c) { return uuCode(c) - 32; }

// The bytes of a data line: its body decoded for the count of its length character.
QByteArray decodeDataLine(QStringView line) { return UUDecodeLine(line.mid(1), lengthOf(line.front())); }

// A tear line ("---" alone or before a blank), even one in the UU range.
bool isTearLine(QStringView line)
{
    return line.startsWith(QLatin1String("---")) && (line.size() == 3 || line[3] == QLatin1Char(' '));
}

// A line that may stand before the zero-length line or the end line: UU
// range, a count of 1 to 45 (its body may have lost trailing blanks).
bool isLastDataLine(QStringView line)
{
    if (line.size() < 2 || !IsUURange(line) || line.front() == QLatin1Char('M') || isTearLine(line))
        return false;
    const int n = lengthOf(line.front());
    return n >= 1 && n <= kLineBytes;
}

// A line of blanks only: how many encoders write the line of no bytes before
// "end"; it carries nothing and counts as an empty line.
bool isBlankLine(QStringView line)
{
    for (QChar c : line)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

} // namespace

// --- line codec ---

QString UUEncodeBlock(QByteArrayView bytes)
{
    QString out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    auto put = [&out](int x) { out += x == 0 ? QChar(kGrave) : QChar(char16_t(32 + x)); };
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const int b0 = quint8(bytes[i]);
        const int b1 = i + 1 < bytes.size() ? quint8(bytes[i + 1]) : 0;
        const int b2 = i + 2 < bytes.size() ? quint8(bytes[i + 2]) : 0;
        put(b0 / 4);
        put((b0 % 4) * 16 + b1 / 16);
        put((b1 % 16) * 4 + b2 / 64);
        put(b2 % 64);
    }
    return out;
}

QByteArray UUDecodeLine(QStringView body, qint32 n)
{
    // A body shortened by a mailer that dropped trailing blanks is padded by
    // one group at most; a count beyond that is not believed.
    n = qint32(std::min<qsizetype>(n, ((body.size() + 3) / 4 + 1) * 3));
    if (n <= 0)
        return QByteArray();
    QByteArray out;
    out.reserve(n + 2);
    auto code = [&body](qsizetype i) { return i < body.size() ? uuCode(body[i]) : 32; };
    auto byte = [](int v) { return char(v >= 0 && v <= 255 ? v : 0); };
    for (qsizetype g = 0; out.size() < n; g += 4) {
        const int k0 = code(g), k1 = code(g + 1), k2 = code(g + 2), k3 = code(g + 3);
        out += byte(4 * (k0 - 32) + (k1 - 32) / 16);
        out += byte(16 * (k1 % 16) + (k2 - 32) / 4);
        out += byte(64 * (k2 % 4) + (k3 - 32));
    }
    out.truncate(n);
    return out;
}

// --- line rules ---

QStringList SplitLines(const QString &text)
{
    QString t = text;
    t.replace(kCrLf, QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

bool IsUURange(QStringView line)
{
    for (QChar c : line)
        if (c.unicode() < 32 || c.unicode() > 96)
            return false;
    return true;
}

bool IsBeginLine(QStringView line)
{
    // The mode as uuencode writes it: three octal digits (644, 664, 600, 755, ...).
    const auto octal = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('7'); };
    return line.size() >= 10 && line.left(6).compare(QLatin1String("begin "), Qt::CaseInsensitive) == 0 && octal(line[6])
           && octal(line[7]) && octal(line[8]) && line[9] == QLatin1Char(' ');
}

QString BeginLineName(QStringView line)
{
    if (!IsBeginLine(line))
        return QString();
    const QStringView rest = line.mid(10);
    qsizetype end = 0;
    while (end < rest.size() && !rest[end].isSpace())
        ++end;
    return rest.left(end).toString();
}

bool IsEndLine(QStringView line)
{
    qsizetype len = line.size();
    while (len > 0 && line[len - 1].isSpace())
        --len;
    return len == 3 && line.left(3).compare(QLatin1String("end"), Qt::CaseInsensitive) == 0;
}

bool IsDataLine(QStringView line)
{
    if (line.size() < 2 || !IsUURange(line) || isTearLine(line))
        return false;
    const int n = lengthOf(line.front());
    // The length character names 1 to 45 bytes and the body is exactly as
    // long as that count needs, whatever the count.
    return n >= 1 && n <= kLineBytes && line.size() == 1 + 4 * ((n + 2) / 3);
}

// --- encoder ---

QString EncodeSection(const QString &fileName, QByteArrayView data)
{
    QString out = QStringLiteral("begin 644 ") + fileName + kCrLf;
    for (qsizetype i = 0; i < data.size(); i += kLineBytes) {
        const QByteArrayView chunk = data.sliced(i, std::min<qsizetype>(kLineBytes, data.size() - i));
        out += QChar(char16_t(32 + chunk.size()));
        out += UUEncodeBlock(chunk);
        out += kCrLf;
    }
    out += QChar(kGrave);
    out += kCrLf;
    out += QStringLiteral("end");
    return out;
}

QString EncodeFileToOneSectionUUE(QWidget *owner)
{
    try {
        modCommonDialog::DialogOwner = owner;
        modCommonDialog::OpenDialogTitle = QStringLiteral("Выберете файл для вставки...");
        modCommonDialog::DialogFilter = QStringLiteral("All Files (*.*)|*.*|");
        modCommonDialog::DialogFilterIndex = 1;
        modCommonDialog::DialogFlags = 4;
        const QString path = modCommonDialog::ShowOpenDialog(QString(), QString());
        if (path.isEmpty())
            return QString();
        QFile f;
        FileRefusal refusal;
        if (!OpenBoundedFile(f, path, QIODevice::ReadOnly, std::numeric_limits<qint64>::max(), &refusal))
            throw VbError(refusal.number, refusal.description);
        if (f.size() > kMaxEncodeSize) {
            ui::MsgBox(QStringLiteral("Слишком большой файл!"), ui::vbExclamation, QString(), owner);
            return QString();
        }
        const QByteArray data = f.read(kMaxEncodeSize + 1);
        if (data.size() > kMaxEncodeSize) { // grew while we looked
            ui::MsgBox(QStringLiteral("Слишком большой файл!"), ui::vbExclamation, QString(), owner);
            return QString();
        }
        if (f.error() != QFileDevice::NoError)
            throw VbError(VbErr::PathFileAccess, f.errorString());
        QString name = QFileInfo(path).fileName();
        name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
        return EncodeSection(name, data);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("modUUCode::EncodeFileToOneSectionUUE"));
    } catch (const std::bad_alloc &) {
        modErrors::ReportError(VbErr::OutOfMemory, VbError::standardDescription(VbErr::OutOfMemory),
                               QStringLiteral("modUUCode::EncodeFileToOneSectionUUE"));
    }
    return QString();
}

// --- decoders ---

Decoded DecodeSection(const QString &text)
{
    Decoded d;
    const QStringList lines = SplitLines(text);
    qsizetype from = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (IsBeginLine(lines[i])) {
            from = i + 1;
            d.sawBegin = true;
            d.name = BeginLineName(lines[i]);
            break;
        }
    QStringView prev;
    bool prevDecoded = false;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        if (isBlankLine(line))
            continue;
        // The grave-accent line and the end line close the data: a last line
        // not yet taken (its body shortened by lost trailing blanks) is taken then.
        const bool closing = IsEndLine(line) || line.front() == QChar(kGrave);
        if (closing && !prev.isEmpty() && !prevDecoded && isLastDataLine(prev))
            d.bytes += decodeDataLine(prev);
        if (IsEndLine(line)) {
            d.sawEnd = true;
            break;
        }
        bool decoded = false;
        if (IsDataLine(line)) {
            d.bytes += decodeDataLine(line);
            decoded = true;
        }
        prev = line;
        prevDecoded = decoded;
    }
    return d;
}

QByteArray DecodeUUEData(const QString &text)
{
    try {
        return DecodeSection(text).bytes;
    } catch (const std::bad_alloc &) {
        modErrors::ReportError(VbErr::OutOfMemory, VbError::standardDescription(VbErr::OutOfMemory),
                               QStringLiteral("modUUCode::DecodeUUEData"));
    }
    return QByteArray();
}

bool CheckDataUUE(const QString &text, QString *fileName)
{
    // The begin line the decoders take: the first one of the text.
    for (const QString &line : SplitLines(text)) {
        if (!IsBeginLine(line))
            continue;
        const QString name = BeginLineName(line);
        if (name.isEmpty())
            return false;
        if (fileName)
            *fileName = name;
        return true;
    }
    return false;
}

namespace {

// Offset of the first line the decoders take as a begin line; -1 when none.
qsizetype firstBeginLine(const QString &text)
{
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype to = from;
        while (to < text.size() && text[to] != QLatin1Char('\r') && text[to] != QLatin1Char('\n'))
            ++to;
        if (IsBeginLine(QStringView(text).mid(from, to - from)))
            return from;
        from = to + 1;
    }
    return -1;
}

// Offset of the first "section 1 of 1" anywhere in the text, else of the first begin line; -1 when neither.
qsizetype pictureMark(const QString &text)
{
    const qsizetype start = text.indexOf(QLatin1String("section 1 of 1"), 0, Qt::CaseInsensitive);
    return start >= 0 ? start : firstBeginLine(text);
}

} // namespace

std::optional<TextRange> PictureBlock(const QString &text)
{
    const qsizetype mark = pictureMark(text);
    if (mark < 0)
        return std::nullopt;
    auto isLineEnd = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    qsizetype from = mark;
    while (from > 0 && !isLineEnd(text[from - 1]))
        --from;
    // Lines from the mark's own line on: the first begin line, then its end line.
    std::optional<TextRange> block;
    while (from <= text.size()) {
        qsizetype to = from;
        while (to < text.size() && !isLineEnd(text[to]))
            ++to;
        const QStringView line = QStringView(text).mid(from, to - from);
        if (!block) {
            if (IsBeginLine(line))
                block = TextRange{from, to};
        } else if (IsEndLine(line)) {
            block->end = from + 3; // blanks after "end" stay with its line end
            return block;
        }
        if (to >= text.size())
            break;
        from = to + (text[to] == QLatin1Char('\r') && to + 1 < text.size() && text[to + 1] == QLatin1Char('\n') ? 2 : 1);
    }
    return std::nullopt;
}

QImage DecodePicture(const QString &text)
{
    try {
        const qsizetype start = pictureMark(text);
        if (start < 0)
            return QImage();
        static const char *const kExtensions[] = {".jpg", ".jpeg", ".gif", ".png", ".bmp"};
        qsizetype ext = -1;
        for (const char *e : kExtensions)
            if ((ext = text.indexOf(QLatin1String(e), start, Qt::CaseInsensitive)) >= 0)
                break;
        if (ext < 0)
            return QImage();
        if (text.indexOf(QLatin1Char('\r'), ext) < 0 && text.indexOf(QLatin1Char('\n'), ext) < 0)
            return QImage();
        // The block the viewer replaces, decoded as the button does.
        const std::optional<TextRange> block = PictureBlock(text);
        if (!block)
            return QImage();
        const Decoded d = DecodeSection(text.mid(block->begin, block->end - block->begin));
        if (d.bytes.isEmpty())
            return QImage();
        // Read from memory: no file to name, leave behind or race for.
        return QImage::fromData(d.bytes);
    } catch (const std::bad_alloc &) {
        modErrors::ReportError(VbErr::OutOfMemory, VbError::standardDescription(VbErr::OutOfMemory),
                               QStringLiteral("modUUCode::DecodePicture"));
    }
    return QImage();
}

// --- collector ---

std::optional<SectionLine> FindSectionLine(const QString &message)
{
    // The name runs to the first blank or line end, whatever its length.
    static const QRegularExpression re(QStringLiteral("section (\\d+) of (\\d+) of file (\\w\\S*)"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(message);
    if (!m.hasMatch())
        return std::nullopt;
    SectionLine s;
    bool okNumber = false, okCount = false;
    s.number = m.captured(1).toInt(&okNumber);
    s.count = m.captured(2).toInt(&okCount);
    if (!okNumber) // too many digits: no usable line
        s.number = s.count = 0;
    else if (!okCount) // a count too large to read: above any bound
        s.count = std::numeric_limits<qint32>::max();
    s.file = m.captured(3);
    return s;
}

bool IsUsableSection(const SectionLine &line)
{
    return line.count >= 1 && line.count <= kMaxSections && line.number >= 1 && line.number <= line.count;
}

bool HasTooManySections(const SectionLine &line)
{
    return line.count > kMaxSections && line.number >= 1 && line.number <= line.count;
}

AttachmentRow SkippedFileRow(const QString &file)
{
    AttachmentRow row;
    row.displayName = file + QStringLiteral(" (пропущен)");
    row.percentText = QStringLiteral("> %1 секций").arg(kMaxSections);
    return row;
}

bool IsCandidate(const QString &message)
{
    int mLines = 0;
    qsizetype from = 0;
    for (int i = 0; i < 26 && from <= message.size(); ++i) {
        // Only the first 26 lines are looked at; CR LF, CR and LF end a line.
        qsizetype end = from;
        while (end < message.size() && message[end] != QLatin1Char('\r') && message[end] != QLatin1Char('\n'))
            ++end;
        const QStringView line = QStringView(message).mid(from, end - from);
        from = end + (end + 1 < message.size() && message[end] == QLatin1Char('\r') && message[end + 1] == QLatin1Char('\n') ? 2 : 1);
        if (line.contains(QLatin1String("begin 644"), Qt::CaseInsensitive))
            return true;
        if (line.left(7).compare(QLatin1String("section"), Qt::CaseInsensitive) == 0
            && line.contains(QLatin1String(" of "), Qt::CaseInsensitive))
            return true;
        if (line.startsWith(QLatin1Char('M')) && ++mLines == 10)
            return true;
    }
    return false;
}

QString PercentText(qint32 present, qint32 count, const QLocale &locale)
{
    if (count <= 0 || present >= count)
        return QStringLiteral("100%");
    // Two decimals, a tie going to the even digit (the default rounding mode).
    const double value = std::nearbyint(double(present) * 100.0 / double(count) * 100.0) / 100.0;
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(value, 'f', QLocale::FloatingPointShortest) + QLatin1Char('%');
}

namespace {

// Text of one message; an unreadable one gives an empty text, never the previous message's.
QString messageText(MessageBase &base, qint32 position)
{
    base.setMessage(QString());
    base.GetMessageByNum(position);
    return base.Message();
}

struct Candidate {
    qint32 position = 0;
    bool processed = false;
    std::optional<SectionLine> section; // its first section line, read with the first pass
};

} // namespace

bool FindUUE(MessageBase &base, const ScanHooks &hooks)
{
    auto status = [&hooks](const QString &t) { if (hooks.setStatus) hooks.setStatus(t); };
    auto range = [&hooks](qint32 v) { if (hooks.setRange) hooks.setRange(v); };
    auto progress = [&hooks](qint32 v) { if (hooks.setProgress) hooks.setProgress(v); };
    auto yield = [&hooks] { return hooks.yield ? hooks.yield() : true; };
    try {
        const qint32 count = base.MessageCount();
        range(count);
        status(QStringLiteral("Поиск..."));
        // Each message is read once: a candidate's section line is taken here.
        std::vector<Candidate> candidates;
        for (qint32 n = 1; n <= count; ++n) {
            const QString text = messageText(base, n);
            if (IsCandidate(text))
                candidates.push_back({n, false, FindSectionLine(text)});
            if (n % 10 == 0) {
                progress(n);
                if (!yield())
                    return false;
            }
        }
        if (candidates.empty()) {
            progress(0);
            status(QStringLiteral("Не найдено!"));
            yield();
            return true;
        }
        progress(0);
        range(qint32(candidates.size()));
        status(QStringLiteral("Сборка секций..."));
        if (!yield())
            return false;
        // The usable sections by file name and section number, candidates in
        // list order; a file takes its buckets whole, so each is looked at once.
        QHash<QString, std::map<qint32, std::vector<size_t>>> byFile;
        for (size_t i = 0; i < candidates.size(); ++i)
            if (const std::optional<SectionLine> &s = candidates[i].section; s && IsUsableSection(*s))
                byFile[s->file][s->number].push_back(i);
        QSet<QString> skipped; // files listed as skipped for their section count
        for (size_t i = 0; i < candidates.size(); ++i) {
            Candidate &c = candidates[i];
            if (!c.processed) {
                const std::optional<SectionLine> &first = c.section;
                c.processed = true;
                if (!first) {
                    AttachmentRow row;
                    row.SectionsText = QString::number(c.position);
                    row.percentText = QStringLiteral("100%");
                    base.GetHeadesByNumForTree(c.position);
                    row.displayName = base.Subj();
                    hooks.addRow(row);
                    if (!yield())
                        return false;
                } else if (IsUsableSection(*first)) {
                    std::vector<qint32> slotPos(size_t(first->count), 0);
                    slotPos[size_t(first->number - 1)] = c.position;
                    // Every candidate before this one is processed already, so a
                    // bucket of this file up to its count holds only later ones.
                    auto &numbers = byFile[first->file];
                    for (auto it = numbers.begin(); it != numbers.end() && it->first <= first->count;) {
                        for (size_t j : it->second) {
                            Candidate &other = candidates[j];
                            if (other.processed)
                                continue;
                            slotPos[size_t(it->first - 1)] = other.position;
                            other.processed = true;
                            if (!yield())
                                return false;
                        }
                        it = numbers.erase(it);
                    }
                    QString sectionsText;
                    sectionsText.reserve(qsizetype(slotPos.size()) * 2);
                    qint32 present = 0;
                    for (qint32 p : slotPos) {
                        if (!sectionsText.isEmpty())
                            sectionsText += QLatin1Char(',');
                        sectionsText += p ? QString::number(p) : QStringLiteral("x");
                        present += p ? 1 : 0;
                    }
                    AttachmentRow row;
                    row.displayName = first->file;
                    row.SectionsText = sectionsText;
                    row.percentText = PercentText(present, first->count);
                    hooks.addRow(row);
                    if (!yield())
                        return false;
                } else if (HasTooManySections(*first)) {
                    // Listed once, with why it is not assembled.
                    if (!skipped.contains(first->file)) {
                        skipped.insert(first->file);
                        hooks.addRow(SkippedFileRow(first->file));
                        if (!yield())
                            return false;
                    }
                }
                // A section line whose number lies outside its count is passed over.
            }
            if (i % 100 == 0) {
                progress(qint32(i));
                if (!yield())
                    return false;
            }
        }
        progress(qint32(candidates.size()));
        status(QStringLiteral("Выполнено"));
        yield();
        return true;
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("modUUCode::FindUUE"));
    } catch (const std::bad_alloc &) {
        modErrors::ReportError(VbErr::OutOfMemory, VbError::standardDescription(VbErr::OutOfMemory),
                               QStringLiteral("modUUCode::FindUUE"));
    }
    return false;
}

std::optional<QString> JoinSections(const QString &sectionsText, MessageBase &base)
{
    QString joined;
    for (const QString &part : sectionsText.split(QLatin1Char(','))) {
        bool ok = false;
        const qint32 n = part.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > base.MessageCount())
            return std::nullopt;
        joined += messageText(base, n);
        joined += kCrLf;
    }
    return joined;
}

AssembledFile AssembleFile(const QString &joinedText)
{
    AssembledFile out;
    auto upToBlank = [](const QString &line, qsizetype from) {
        const qsizetype blank = line.indexOf(QLatin1Char(' '), from);
        return blank < 0 ? line.mid(from) : line.mid(from, blank - from);
    };
    const QStringList lines = SplitLines(joinedText);
    // Names count up to the end line that ends the data: an origin or text
    // after it ("my file server") names nothing.
    qsizetype last = lines.size() - 1;
    qsizetype from = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (IsBeginLine(lines[i])) {
            from = i + 1;
            break;
        }
    for (qsizetype i = from; i < lines.size(); ++i)
        if (IsEndLine(lines[i])) {
            last = i;
            break;
        }
    for (qsizetype i = 0; i <= last; ++i) {
        const QString &line = lines[i];
        if (line.isEmpty())
            continue;
        if (IsBeginLine(line))
            out.name = upToBlank(line, 10).toLower();
        else if (const qsizetype f = line.indexOf(QLatin1String(" file "), 0, Qt::CaseInsensitive); f >= 0)
            out.name = upToBlank(line, f + 6).toLower();
    }
    out.bytes = DecodeSection(joinedText).bytes;
    return out;
}

QString SafeFileName(const QString &name)
{
    qsizetype cut = -1;
    for (QChar sep : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        cut = std::max(cut, name.lastIndexOf(sep));
    const QString base = name.mid(cut + 1).trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    for (QChar c : base)
        if (c.unicode() < 32)
            return QString();
    return base;
}

bool SaveFile(const QString &sectionsText, MessageBase &base, const QString &folder, QWidget *owner)
{
    try {
        const std::optional<QString> joined = JoinSections(sectionsText, base);
        if (!joined)
            return false; // a missing section: nothing to save
        const AssembledFile file = AssembleFile(*joined);
        const QString name = SafeFileName(file.name);
        if (name.isEmpty())
            throw VbError(52, QStringLiteral("Bad file name or number (\"") + file.name + QStringLiteral("\")"));
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            throw VbError(VbErr::PathNotFound, VbError::standardDescription(VbErr::PathNotFound) + QStringLiteral(" (")
                                                   + folder + QLatin1Char(')'));
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path)
            && ui::MsgBox(QStringLiteral("Файл ") + path + QStringLiteral(" уже существует.") + kCrLf + QStringLiteral("Заменить?"),
                          ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, QString(), owner)
                   != ui::vbYes)
            return false;
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() || !out.commit())
            throw VbError(VbErr::PathFileAccess, out.errorString() + QStringLiteral(" (") + path + QLatin1Char(')'));
        ui::MsgBox(QStringLiteral("Сохранение ") + name + kCrLf + QStringLiteral("выполнено"), ui::vbInformation,
                   ui::appTitle() + QStringLiteral(" - Debug"), owner);
        return true;
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("modUUCode::SaveFile"));
    } catch (const std::bad_alloc &) {
        modErrors::ReportError(VbErr::OutOfMemory, VbError::standardDescription(VbErr::OutOfMemory),
                               QStringLiteral("modUUCode::SaveFile"));
    }
    return false;
}

} // namespace modUUCode
