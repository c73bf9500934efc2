// Readers of the text configurations: Areas.bbs, HPT with its includes, squish.cfg.
#include "EchoReaders.h"

#include "CodePage.h"
#include "ConfigText.h"
#include "PathResolve.h"
#include "VbError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace ConfigText;

namespace EchoReaders {

namespace {

// Turns the nullopt of a missing file into an exception, for the readers that cannot go on without
// their main file.
QByteArray mustRead(const QString &configFile)
{
    auto bytes = readConfigFile(configFile);
    if (!bytes)
        throw VbError(VbErr::FileNotFound);
    return *bytes;
}

// A line with tabs as blanks, without NULs and CRs, and without its indent.
QString cleanLine(QString line)
{
    // Later steps split and search at blanks only, so a tab left in would glue the keyword and the
    // name into one token. Each tab becomes one blank; the empty tokens that runs of them give are
    // skipped by nextToken.
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    line.remove(QChar(0));
    line.remove(QLatin1Char('\r'));
    return skipIndent(line);
}

bool isKeyword(const QString &token, std::initializer_list<const char *> keywords)
{
    for (const char *k : keywords)
        if (token.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The area name and base path: the first two non-empty tokens after the keyword.
std::pair<QString, QString> nameAndPath(const QStringList &toks)
{
    // Index 0 is the keyword. "EchoArea  test  /msg/test" with doubled blanks splits into five
    // tokens, and the name and path are found at 2 and 4.
    const auto name = nextToken(toks, 0);
    if (!name)
        throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Area line without an area name"));
    const auto path = nextToken(toks, name->first);
    if (!path)
        throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Area line without a base path"));
    return {trimBlanks(name->second), trimBlanks(path->second)};
}

// Group from the one character after an option: its ANSI code minus 65 ("A" is 0).
qint32 groupAfter(const QString &line, qsizetype valueAt)
{
    // Exactly one character is looked at, so a blank there, or the end of the line, counts as a
    // missing letter.
    const QString letter = trimBlanks(line.mid(valueAt, 1));
    if (letter.isEmpty())
        throw VbError(VbErr::InvalidArgument, QStringLiteral("Group option without a group letter"));
    // Decoded before upper-casing, so that a Cyrillic letter changes case as a letter and not as a
    // Latin-1 character. "b" gives "B", 66 - 65 = 1; byte 0xE1 becomes the capital at 0xC1, 193 -
    // 65 = 128.
    const QChar upper = upperEach(ansi(letter)).at(0);
    const int code = CodePage::cp1251Byte(upper);
    // A character without a code in the ANSI page falls back on its Unicode value.
    return (code >= 0 ? code : upper.unicode()) - 65;
}

// An option's value: up to the next blank; to the end of the line when no
// blank follows or one follows at once.
QString valueToBlank(const QString &line, qsizetype valueAt)
{
    const QString rest = line.mid(valueAt);
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    return trimBlanks(blank <= 0 ? rest : rest.left(blank));
}

// Runs the reading of line `lineNo` of `file`: what it refuses names the file and the line.
template <typename F>
auto atLine(const QString &file, qsizetype lineNo, F &&read)
{
    // The error is thrown again under the same number, so callers that choose by number see no
    // difference; just the description grows. Exceptions of other types pass through unchanged.
    try {
        return read();
    } catch (const VbError &e) {
        throw VbError(e.number, e.description + QStringLiteral(" (%1, line %2)").arg(file).arg(lineNo));
    }
}

// The files of an HPT configuration with their texts, in the order of ReadConfigText.
struct ConfigPiece {
    QString file, text;
};
QList<ConfigPiece> readConfigPieces(const QString &path);

} // namespace

bool IsAdressString(const QString &sAdress)
{
    // A colon at 0 or none at all is refused, and the first slash must come after the first colon:
    // "1:2/3" has them at 1 and 3 and passes, "1:2/" has nothing after the slash and fails.
    const qsizetype colon = sAdress.indexOf(QLatin1Char(':'));
    if (colon < 1)
        return false;
    const qsizetype slash = sAdress.indexOf(QLatin1Char('/'));
    return slash > colon && slash + 1 < sAdress.size();
}

void ReadEchos(const QString &configFile, const AddEchoFn &add)
{
    const QStringList lines = splitLines(fileText(mustRead(configFile)));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = trimBlanks(cleanLine(lines.at(i)));
        if (line.size() <= 1)
            continue;
        const QChar marker = line.at(0);
        if (marker != QLatin1Char('!') && marker != QLatin1Char('$'))
            continue;
        const QStringList toks = tokens(line);
        // The first token holds the marker and the base path, the second the name: "!/msg/test
        // TEST 1:2/3" gives the name "TEST" and the file "/msg/test.jhr". What follows the name is
        // not used.
        const auto name = nextToken(toks, 0);
        // The lambda does nothing but throw, so name holds a value from here on.
        if (!name)
            atLine(configFile, i + 1, []() -> void {
                throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Area line without an area name"));
            });
        EchoAreaRecord r;
        r.Name = ansi(trimBlanks(name->second));
        const bool jam = marker == QLatin1Char('!');
        r.File = ansi(trimBlanks(toks.at(0).mid(1))) + (jam ? QStringLiteral(".jhr") : QStringLiteral(".sqd"));
        r.Type = jam ? Jam : Squish;
        add(r);
    }
}

QString ReadConfigText(const QString &path)
{
    QString all;
    for (const ConfigPiece &p : readConfigPieces(path)) {
        all += p.text;
        // Without this the last line of one file and the first line of the next would run
        // together.
        if (!p.text.isEmpty() && !p.text.endsWith(QLatin1Char('\n')) && !p.text.endsWith(QLatin1Char('\r')))
            all += QLatin1Char('\n');
    }
    return all;
}

namespace {
// Works through a list that grows while it is walked: the main file goes in first, and each
// include found is appended at the end. If the main file includes a and b, and a includes c, the
// order is main, a, b, c.
QList<ConfigPiece> readConfigPieces(const QString &path)
{
    // Relative include names are looked up beside the main file first.
    const QString mainFolder = QFileInfo(ResolvePath(path)).absolutePath();
    QList<ConfigPiece> texts;
    QSet<QString> seen;
    // Tells whether a file is new, and records it. The canonical path makes a symbolic link and
    // its target one file; it is empty for a file that does not exist, hence the absolute path as
    // a substitute. This check also ends include cycles.
    const auto remember = [&seen](const QString &configured) {
        const QFileInfo info(ResolvePath(configured));
        const QString key = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
        if (seen.contains(key))
            return false;
        seen.insert(key);
        return true;
    };

    texts.append({path, fileText(mustRead(path))});
    // The main file is recorded too, so an include that leads back to it is skipped.
    remember(path);
    // Files included by included files are found as their text is reached.
    for (qsizetype t = 0; t < texts.size(); ++t) {
        // Split into a list of its own, because appending to texts below may move its elements;
        // for the same reason the outer loop uses an index and asks for the size each time.
        const QStringList lines = splitLines(texts.at(t).text);
        for (const QString &raw : lines) {
            QString line = skipIndent(raw);
            line.remove(QChar(0));
            // Seven characters of keyword and one separator make the minimum of 8. Testing the
            // eighth character keeps longer words such as "includes" out.
            if (line.size() < 8 || !line.startsWith(QLatin1String("include"), Qt::CaseInsensitive)
                || (line.at(7) != QLatin1Char(' ') && line.at(7) != QLatin1Char('\t')))
                continue;
            const QString name = ansi(line.mid(8).trimmed());
            // Environment references and lists are not file names.
            if (name.isEmpty() || name.contains(QRegularExpression(QStringLiteral("[$;),(]"))))
                continue;
            // Both spellings are checked before either is resolved. A name that is too long fails
            // the whole reading, while a missing include is merely skipped.
            if (PathTooLong(name) || PathTooLong(JoinPath(mainFolder, name)))
                throw VbError(VbErr::PathFileAccess, PathTooLongText(name));
            QString configured = name;
            // Backslashes are turned only in a copy, for the test whether the name is relative;
            // JoinPath gets the name as written. With nothing beside the main file, the name is
            // resolved as it stands.
            if (QDir::isRelativePath(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')))
                && QFileInfo::exists(ResolvePath(JoinPath(mainFolder, name))))
                configured = JoinPath(mainFolder, name);
            // The order matters: remember runs only for a name that exists, so a missing file
            // leaves no entry in seen.
            if (!QFileInfo::exists(ResolvePath(configured)) || !remember(configured))
                continue;
            // A folder passes the existence test above but gives nullopt here, and so adds no
            // piece.
            if (auto bytes = readConfigFile(configured))
                texts.append({configured, fileText(*bytes)});
        }
    }
    return texts;
}
} // namespace

// Flattens the main file and its includes into one list of lines, then makes at most one record
// from each. Options are searched in the whole line, so their order does not matter, whereas the
// name and base path go by position.
void ReadHPTCfg(const QString &configFile, const AddEchoFn &add, const MainAddressFn &mainAddress)
{
    QString defaultAka;
    bool haveDefault = false;
    struct Line {
        QString file;
        qsizetype number;
        QString text;
    };
    // Each line keeps its own file and 1-based number, so that an error inside an included file
    // points there and not at the main one.
    QList<Line> lines;
    for (const ConfigPiece &piece : readConfigPieces(configFile)) {
        const QStringList texts = splitLines(piece.text);
        for (qsizetype k = 0; k < texts.size(); ++k)
            lines.append({piece.file, k + 1, texts.at(k)});
    }
    for (const Line &at : std::as_const(lines)) {
        const QString line = cleanLine(at.text);
        if (line.startsWith(QLatin1Char('#')) || trimBlanks(line).isEmpty())
            continue;
        const QStringList toks = tokens(line);
        if (!isKeyword(toks.at(0), {"EchoArea", "BadArea", "DupeArea", "LocalArea"}))
            continue;
        // The keyword needs its blank: a line holding the keyword alone is no area line.
        if (toks.size() < 2)
            continue;
        if (line.contains(QLatin1String("Passthrough "), Qt::CaseInsensitive))
            continue;
        const auto [name, path] = atLine(at.file, at.number, [&] { return nameAndPath(toks); });
        // "Passthrough" in place of the base path, at the end of the line, is a pass-through area too.
        if (path.compare(QLatin1String("Passthrough"), Qt::CaseInsensitive) == 0)
            continue;

        EchoAreaRecord r;
        r.Name = ansi(name);
        // No type option means Jam. With one, "jam" and "squish" are known in any letter case, and
        // another word gives QBBS with the path left without an extension.
        if (const qsizetype b = findOption(line, u"-b "); b < 0) {
            r.Type = Jam;
            r.File = ansi(path) + QStringLiteral(".jhr");
        } else {
            // The type runs to the next blank or to the end of the line.
            const QString rest = line.mid(b + 3);
            const qsizetype blank = rest.indexOf(QLatin1Char(' '));
            const QString kind = trimBlanks(blank < 0 ? rest : rest.left(blank)).toLower();
            if (kind == QLatin1String("jam")) {
                r.Type = Jam;
                r.File = ansi(path) + QStringLiteral(".jhr");
            } else if (kind == QLatin1String("squish")) {
                r.Type = Squish;
                r.File = ansi(path) + QStringLiteral(".sqd");
            } else {
                r.Type = QBBS;
                r.File = ansi(path);
            }
        }
        if (const qsizetype g = findOption(line, u"-g "); g >= 0)
            r.Group = atLine(at.file, at.number, [&] { return groupAfter(line, g + 3); });
        if (const qsizetype d = findOption(line, u"-d \""); d >= 0) {
            // The option text with its opening quote is 4 characters long. The description is cut
            // from the line, not from the tokens, because it may hold blanks; without a closing
            // quote it runs to the end of the line.
            const qsizetype from = d + 4;
            const qsizetype quote = line.indexOf(QLatin1Char('"'), from);
            r.Description = oem(trimBlanks(quote < 0 ? line.mid(from) : line.mid(from, quote - from)));
        } else {
            r.Description = QStringLiteral("No Description");
        }
        const qsizetype a = findOption(line, u"-a ");
        // Kept undecoded, because the link loop below compares it with tokens that are undecoded
        // as well.
        const QString akaRaw = a >= 0 ? valueToBlank(line, a + 3) : QString();
        if (a >= 0) {
            r.AkA = ansi(akaRaw);
        } else {
            // The main address is asked for once per reading, and only if some area needs it. The
            // flag is separate from the text because an empty address is an answer too.
            if (!haveDefault) {
                defaultAka = mainAddress();
                haveDefault = true;
            }
            r.AkA = defaultAka;
        }
        bool first = true;
        // Links are recognised by shape alone, wherever they stand. With "-a 1:2/3 1:2/1 1:2/9"
        // the first address is the area's own and is skipped, 1:2/1 becomes the uplink and 1:2/9 a
        // downlink.
        for (qsizetype i = 1; i < toks.size(); ++i) {
            const QString &t = toks.at(i);
            if (t.isEmpty() || !IsAdressString(t) || t.contains(QLatin1Char('@')))
                continue;
            if (a >= 0 && t.compare(akaRaw, Qt::CaseInsensitive) == 0)
                continue;
            if (first)
                r.Uplink = ansi(t);
            else
                r.Downlinks << ansi(t);
            first = false;
        }
        add(r);
    }
}

// Reads a single file with no includes. Unlike in the HPT reader, option values follow their
// option directly, without a blank between: "-$gB" and "-p1:2/3".
void ReadSQUISHCfg(const QString &configFile, const AddEchoFn &add, const MainAddressFn &mainAddress)
{
    const QStringList lines = splitLines(fileText(mustRead(configFile)));
    QString defaultAka;
    bool haveDefault = false;
    for (qsizetype ln = 0; ln < lines.size(); ++ln) {
        const QString line = cleanLine(lines.at(ln));
        if (line.startsWith(QLatin1Char(';')) || trimBlanks(line).isEmpty())
            continue;
        const QStringList toks = tokens(line);
        if (!isKeyword(toks.at(0), {"EchoArea", "LocalArea", "BadArea", "DupeArea"}))
            continue;
        const auto [name, path] = atLine(configFile, ln + 1, [&] { return nameAndPath(toks); });

        EchoAreaRecord r;
        r.Name = ansi(name);
        // "-$" and its variants mark a Squish base; without them the area is a *.MSG folder.
        bool squish = false;
        for (const QString &t : toks)
            squish = squish || t.startsWith(QLatin1String("-$"));
        r.Type = squish ? Squish : Fido;
        r.File = ansi(path) + (squish ? QStringLiteral(".sqd") : QString());
        if (const qsizetype n = findOption(line, u"-$n"); n >= 0) {
            const qsizetype from = n + 3;
            // The description may hold blanks, so it ends at the next blank followed by a dash:
            // "-$nLocal chat -$gB" gives "Local chat".
            const qsizetype end = line.indexOf(QLatin1String(" -"), from);
            QString desc = trimBlanks(end < 0 ? line.mid(from) : line.mid(from, end - from));
            desc.remove(QLatin1Char('"'));
            r.Description = ansi(desc);
        } else {
            r.Description = QStringLiteral("No Description");
        }
        // The value is the character right behind the three of the option: "-$gB" gives group 1.
        if (const qsizetype g = findOption(line, u"-$g"); g >= 0)
            r.Group = atLine(configFile, ln + 1, [&] { return groupAfter(line, g + 3); });
        if (const qsizetype p = findOption(line, u"-p"); p >= 0) {
            r.AkA = ansi(valueToBlank(line, p + 2));
        } else {
            if (!haveDefault) {
                defaultAka = mainAddress();
                haveDefault = true;
            }
            r.AkA = defaultAka;
        }
        add(r);
    }
}

} // namespace EchoReaders
