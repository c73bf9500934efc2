/*
 * Colours the message shown in a text box, puts pictures in place of smileys, looks up the city of
 * an address and finds the word at a point or caret. Text is planned on a CR LF copy of the
 * document, and CrLfMap turns those offsets into document positions. LoadSmiles fills the shared
 * SmileyTable that ReplaceSmiles later reads, so it has to run first for pictures to appear. City
 * lookups share one cached copy of city.txt, and file refusals share one set of those already
 * told.
 */
#include "modTextWork.h"

#include "CodePage.h"
#include "CrLfPositions.h"
#include "MessageBase.h"
#include "PathResolve.h"
#include "RegularFile.h"
#include "Ui.h"
#include "VbColor.h"
#include "modCommon.h"
#include "modErrors.h"
#include "modMain.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace modTextWork {

// A first entry of "nothing" means that no table is loaded; PlanSmileys then returns an empty
// plan.
QStringList SmileyTable{QStringLiteral("nothing")};

namespace {

QString folderOr(const QString &folder) { return folder.isEmpty() ? modCommon::StartupDir() : folder; }

QString programFile(const QString &folder, const QString &relative) { return ResolvePath(JoinPath(folderOr(folder), relative)); }

// A text file of the program folder in the Windows code page: only a regular
// file of at most kMaxTextFileBytes is read. nullopt when it is missing (number
// 0 in `refusal`) or refused (`refusal` says why, naming the file).
std::optional<QString> readProgramText(const QString &path, FileRefusal *refusal)
{
    *refusal = FileRefusal();
    // lstat looks at the entry itself, so a link to a missing file is not mistaken for no file at
    // all. The zeroed struct keeps the S_ISLNK test below false when lstat fails for another
    // reason than ENOENT.
    struct stat link {};
    if (::lstat(QFile::encodeName(path).constData(), &link) != 0 && errno == ENOENT)
        return std::nullopt;
    const std::optional<QByteArray> bytes = ReadBoundedFile(path, kMaxTextFileBytes, refusal);
    if (bytes)
        return CodePage::fromCp1251(*bytes);
    if (refusal->number == 53) {
        if (S_ISLNK(link.st_mode))
            refusal->description = QStringLiteral("Ссылка ведёт к файлу, которого нет: ") + path;
        else
            *refusal = FileRefusal(); // gone meanwhile: missing
    }
    return std::nullopt;
}

// Program-folder files are read for every message shown: each refusal is told once a run.
QSet<QString> g_toldRefusals;

void reportOnce(const FileRefusal &refusal, const QString &location)
{
    // The description is the key, so the same file refused for a different reason is told again.
    // Number 0 stands for a file that is simply missing and stays silent.
    if (refusal.number == 0 || g_toldRefusals.contains(refusal.description))
        return;
    // Noted before the report, so that a call arriving while the report is still being made does
    // not tell it twice.
    g_toldRefusals.insert(refusal.description);
    modErrors::ReportError(refusal.number, refusal.description, location);
}

// city.txt as last read, and what its file looked like then.
struct CityFile {
    QString path;
    bool known = false;
    struct stat st {};
    bool present = false;
    // Stays nullopt for a missing or refused file, and that outcome is cached like a good read.
    std::optional<QString> text; // lines joined with CR LF, CR LF at the end
};
CityFile g_city;
int g_cityReads = 0;

bool sameFile(const struct stat &a, const struct stat &b)
{
    // Device and inode notice a file replaced by another; the change time notices an edit after
    // which the modification time was set back.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

QStringList splitLines(QString text)
{
    // CR LF goes first so that it counts as one line end. Text that ends with a line end gives an
    // empty last entry.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// Stands in the working copy for text already given a picture: no blank, no smiley.
constexpr QChar kTaken(0xFDD0);

} // namespace

// ---------------------------------------------------------------- colouring

void HingliteText(QTextEdit *box, MessageBase *base, bool smileys, const MessageColours &colours)
{
    QTextDocument *doc = box->document();
    // Taken before anything in the document changes; the last step puts the caret back at this
    // offset.
    const int caret = CaretOffset(box);
    const QString text = crLfTextOf(*doc);
    std::optional<Correspondents> names;
    if (base)
        names = Correspondents{base->From(), base->rTo()};
    const HinglitePlan plan = PlanHinglite(text, names);
    // The planner may hand back cleaned names. They are written into the caller's message object,
    // so From and rTo can differ after this call.
    if (base && plan.cleaned) {
        base->setFrom(plan.cleaned->From);
        base->setrTo(plan.cleaned->rTo);
    }
    // Colouring must come before the smileys: the spans hold offsets into `text`, and inserting
    // pictures shifts the document positions behind them.
    TextColouring::of(doc)->apply(plan.spans, CrLfMap(text), colours.palette());
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, VbColor::toQColor(colours.BackMessage));
    pal.setColor(QPalette::Text, VbColor::toQColor(colours.MainText));
    box->setPalette(pal);
    if (smileys)
        ReplaceSmiles(doc);
    // Lifts a window update lock set elsewhere, once the colours and pictures are in place.
    if (ui::lockedWindow())
        ui::LockWindowUpdate(nullptr);
    SetCaretOffset(box, caret);
}

void HighlightLines(QTextEdit *box, const QList<qint32> &colours)
{
    QList<QColor> palette;
    for (qint32 c : colours)
        palette.append(VbColor::toQColor(c));
    const QString text = crLfTextOf(*box->document());
    TextColouring::of(box->document())->apply(PlanHighlightLines(text), CrLfMap(text), palette);
    QPalette pal = box->palette();
    // Entry 1 of the list doubles as the background; with fewer than two colours the box keeps the
    // one it has.
    if (palette.size() > 1)
        pal.setColor(QPalette::Base, palette.at(1));
    box->setPalette(pal);
    SetCaretOffset(box, 0);
}

// ---------------------------------------------------------------- smileys

void LoadSmiles(const QString &folder)
{
    FileRefusal refusal;
    const auto text = readProgramText(programFile(folder, QStringLiteral("smilez\\defsmile.txt")), &refusal);
    if (!text) {
        SmileyTable = {QStringLiteral("nothing")};
        // A missing file leaves the refusal number at 0, so only a refused one is reported.
        reportOnce(refusal, QStringLiteral("modTextWork::LoadSmiles"));
        return;
    }
    SmileyTable = text->isEmpty() ? QStringList{QStringLiteral("nothing")} : splitLines(*text);
}

QList<SmileyPlacement> PlanSmileys(const QString &text, const QStringList &table, const QString &folder)
{
    QList<SmileyPlacement> out;
    if (table.isEmpty() || table.first() == QLatin1String("nothing"))
        return out;
    // Matches are overwritten in this copy character for character, so its length never changes
    // and offsets found in it also hold for `text`.
    QString work = text;
    for (const QString &entry : table) {
        // An entry is the smiley, an underscore and the picture path, in which "*" stands for the
        // program folder.
        if (entry.isEmpty() || !entry.contains(QLatin1Char('_')))
            continue;
        const QStringList fields = entry.split(QLatin1Char('_'));
        const QString smiley = fields.at(0);
        if (smiley.isEmpty())
            continue; // a blank alone is no smiley
        QString picture = fields.at(1);
        picture.replace(QLatin1Char('*'), folderOr(folder));
        picture = ResolvePath(picture);
        // The leading blank is part of the match and of the replaced range, so a smiley at the
        // very start of the text or right after a line end is not found.
        const QString search = QLatin1Char(' ') + smiley;
        const QChar last = smiley.back();
        // Earlier entries win, because their matches are marked as taken. A long smiley must
        // therefore stand in the table before a shorter one that it begins with.
        for (qsizetype p = work.indexOf(search); p >= 0; p = work.indexOf(search, p)) {
            out.append({int(p), int(search.size()), picture});
            for (qsizetype i = p; i < p + search.size(); ++i)
                work[i] = kTaken;
            // Repeats of the last character each get a picture of their own: for ":)" the text "
            // :)))" gives placements (0, 3), (3, 1) and (4, 1). Blanks are left alone, since the
            // next smiley needs one in front.
            for (qsizetype q = p + search.size(); q < work.size() && work.at(q) == last && last != u' '; ++q) {
                out.append({int(q), 1, picture});
                work[q] = kTaken;
            }
        }
    }
    return out;
}

int ReplaceSmiles(QTextDocument *doc, const QString &folder)
{
    const QString text = crLfTextOf(*doc);
    const QList<SmileyPlacement> plan = PlanSmileys(text, SmileyTable, folder);
    if (plan.isEmpty())
        return 0;
    // Load first: the run ends at the first picture that cannot be loaded.
    QHash<QString, QImage> images;
    // The plan runs in table order, not text order. A picture that fails to load thus drops its
    // own entry's placements and those of later entries, wherever they stand in the text.
    qsizetype usable = plan.size();
    QString failed;
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const QString &path = plan.at(i).picture;
        if (images.contains(path))
            continue;
        QImage img(path);
        if (img.isNull()) {
            usable = i;
            failed = path;
            break;
        }
        images.insert(path, img);
    }
    QList<SmileyPlacement> todo = plan.mid(0, usable);
    // From the end backwards, so that the offsets before each one stay put.
    std::sort(todo.begin(), todo.end(), [](const auto &a, const auto &b) { return a.offset > b.offset; });
    // Built once from the unchanged text; it stays valid only because the replacements run from
    // the end.
    const CrLfMap map(text);
    // Inserting pictures sets the modified flag, so the earlier value is put back afterwards and
    // display work does not count as an edit.
    const bool wasModified = doc->isModified();
    QTextCursor cur(doc);
    // One edit block makes all the replacements a single undo step.
    cur.beginEditBlock();
    for (const SmileyPlacement &s : std::as_const(todo)) {
        const QUrl name(QStringLiteral("smiley:") + s.picture);
        // The image format below finds its picture by this name, so both must use the same URL.
        doc->addResource(QTextDocument::ImageResource, name, images.value(s.picture));
        cur.setPosition(map.toDocument(s.offset));
        cur.setPosition(map.toDocument(s.offset + s.length), QTextCursor::KeepAnchor);
        QTextImageFormat f;
        f.setName(name.toString());
        // The text stays with its picture, for copies and exports.
        f.setProperty(QTextFormat::ImageAltText, text.mid(s.offset, s.length));
        cur.insertImage(f);
    }
    cur.endEditBlock();
    doc->setModified(wasModified);
    if (!failed.isEmpty())
        modErrors::ReportError(481, QStringLiteral("Invalid picture: ") + failed, QStringLiteral("modTextWork::ReplaceSmiles"));
    return int(todo.size());
}

// ---------------------------------------------------------------- city

QString CityFromText(const QString &cityText, const QString &address)
{
    static const QString unknown = QStringLiteral("Unknown City");
    if (address.isEmpty())
        return unknown;
    QString a = address;
    // The point number is cut off, then zone and net are parted from the node: "1:2/3.4" becomes
    // prefix "1:2" and node "/3".
    if (const qsizetype dot = a.indexOf(QLatin1Char('.')); dot >= 0)
        a.truncate(dot);
    QString prefix = a, node;
    if (const qsizetype slash = a.indexOf(QLatin1Char('/')); slash >= 1) {
        prefix = a.left(slash);
        node = a.mid(slash);
    }
    // A line begins with the whole zone and net, then its node or nothing, then "=".
    const QRegularExpression re(QStringLiteral("^[ \\t]*") + QRegularExpression::escape(prefix)
                                    + QStringLiteral("(/\\d+)?[ \\t]*=[ \\t]*([^\\r\\n]*)"),
                                QRegularExpression::MultilineOption);
    auto it = re.globalMatch(cityText);
    QString first;
    bool any = false;
    while (it.hasNext()) {
        const auto m = it.next();
        // The exact node wins wherever it stands. For "1:2/3" the line "1:2/3=Town" beats an
        // earlier "1:2=Region"; without it the first line of that net is used, even one for
        // another node.
        if (m.captured(1) == node)
            return m.captured(2);
        if (!any)
            first = m.captured(2);
        any = true;
    }
    return any ? first : unknown;
}

QString GetCityByAddress(const QString &address, const QString &folder)
{
    if (address.isEmpty())
        return QStringLiteral("Unknown City");
    const QString path = programFile(folder, QStringLiteral("city.txt"));
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    // A link to nothing is there too: it is read, refused and told.
    const bool present = ::stat(name.constData(), &st) == 0 || ::lstat(name.constData(), &st) == 0;
    if (!g_city.known || g_city.path != path || g_city.present != present || (present && !sameFile(g_city.st, st))) {
        // The file's state is stored before the read, so a refused file is not tried again until
        // it changes, and a change made during the read is noticed at the next lookup.
        g_city = CityFile{path, true, st, present, std::nullopt};
        if (present) {
            ++g_cityReads;
            FileRefusal refusal;
            // Lines may end in LF, CR LF or a lone CR.
            if (const auto text = readProgramText(path, &refusal))
                g_city.text = splitLines(*text).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
            else
                reportOnce(refusal, QStringLiteral("modTextWork::GetCityByAddress"));
        }
    }
    if (!g_city.text)
        return QStringLiteral("Unknown City");
    return CityFromText(*g_city.text, address);
}

int CityFileReads() { return g_cityReads; }

// ---------------------------------------------------------------- words

QString WordAroundIndex(const QString &text, int c)
{
    const int len = int(text.size());
    // Positions count from 1, so 0 means that nothing stands to the left.
    if (c <= 0 || c > len)
        return QString();
    const auto separator = [&](int pos1) { const QChar ch = text.at(pos1 - 1); return ch == u'\n' || ch == u' '; };
    int i = c;
    while (i >= 1 && !separator(i))
        --i;
    const int start = i + 1;
    int j = c;
    while (j <= len && !separator(j))
        ++j;
    const int end = j - 1;
    // In "ab cd" position 4 gives start 4 and end 5, hence "cd". Position 3 is the blank itself:
    // start 4 lies past end 2, and the result is empty.
    return end < start ? QString() : text.mid(start - 1, end - start + 1);
}

QString WordAtCaret(const QString &text, int caret)
{
    const int len = int(text.size());
    if (len == 0 || caret <= 0)
        return QString();
    int s = std::min(caret, len);
    int start = s;
    if (s > 1) {
        while (s > 1 && text.at(s - 1) != u' ')
            --s;
        // The walk back stops on a blank and the word starts after it. With the caret at 3 in "ab
        // cd" the character before it is the blank, so the word that follows, "cd", is taken.
        start = (s > 1 && text.at(s - 1) == u' ') ? s + 1 : s;
    }
    int e = start;
    while (e <= len && text.at(e - 1) != u' ')
        ++e;
    return text.mid(start - 1, e - start);
}

int CaretOffset(QTextEdit *box)
{
    const CrLfMap map(crLfTextOf(*box->document()));
    return map.toOffset(box->textCursor().position());
}

void SetCaretOffset(QTextEdit *box, int offset)
{
    const QString text = crLfTextOf(*box->document());
    const CrLfMap map(text);
    QTextCursor cur = box->textCursor();
    // The offset may come from a longer text, so it is clamped before mapping. The second clamp
    // keeps to the last position a cursor can take, one less than characterCount, which includes
    // the final paragraph mark.
    const int pos = std::clamp(map.toDocument(std::clamp(offset, 0, int(text.size()))), 0,
                               box->document()->characterCount() - 1);
    cur.setPosition(pos);
    // textCursor returned a copy, so the box moves its caret only when the copy is set back.
    box->setTextCursor(cur);
}

QString GetWordAtPoint(QTextEdit *box, const QPoint &viewportPoint)
{
    const QString text = crLfTextOf(*box->document());
    const int docPos = box->cursorForPosition(viewportPoint).position();
    // The offset counts the characters before the point; read as a position from 1, it names the
    // character just left of it.
    return WordAroundIndex(text, CrLfMap(text).toOffset(docPos));
}

QString GetWordAtCaret(QTextEdit *box)
{
    return WordAtCaret(crLfTextOf(*box->document()), CaretOffset(box));
}

} // namespace modTextWork
