/*
 * Turns the text files under messages into message bases of four kinds, plus a pointlist, an HPT
 * configuration and user settings. build() drives it: readAreas() parses the files into Area and
 * Message values, then the area's kind chooses between a MessageBase writer and writeFipsArea().
 * Bases made by a MessageBase writer are afterwards patched on disk by stampArrival(), which
 * relies on messages being numbered 1, 2, 3 as parseArea() demands. While it writes, build()
 * replaces the process-wide ui backend and two test clocks and puts them back on its way out.
 * writeSettings() has to run before build(), because last-read marks are kept under the user's
 * name.
 */
#include "DemoPoint.h"

#include "ByteReader.h"
#include "ComObject.h"
#include "CodePage.h"
#include "FipsRecords.h"
#include "JamRecords.h"
#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "SettingsKeys.h"
#include "SquishKit.h"
#include "Ui.h"
#include "modCommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

namespace DemoPoint {

namespace {

// Compared with Message::from to recognise the user's own mail, so the message files must spell it
// exactly like this. A different spelling gets the flags and arrival time of somebody else's mail.
const QString kUserName = QStringLiteral("Иван Петров");
const QString kUserAddress = QStringLiteral("2:5020/1234.56");
const QString kUserAka = QStringLiteral("2:5020/4321.56");
const QString kBossNode = QStringLiteral("2:5020/1234");

// Boxes of the writers go to the console: the generator has no windows.
class ConsoleUi : public ui::Backend {
public:
    // Never waits for anybody: the text goes to stderr and the answer is the agreeing one, so a
    // question from a writer cannot stall the run.
    int msgBox(QWidget *, const QString &prompt, int buttons, const QString &) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(QString(prompt).replace(QLatin1String("\r\n"), QLatin1String("\n"))));
        // The low four bits of the buttons value select the button set; the mask drops the icon
        // and default-button bits before the comparison. Both sets with a Yes button answer Yes,
        // others OK.
        return (buttons & 0x0F) == ui::vbYesNo || (buttons & 0x0F) == ui::vbYesNoCancel ? ui::vbYes : ui::vbOK;
    }
    // Accepts the offered default, as if OK were pressed at once. The dialogs below answer as if
    // cancelled.
    std::optional<QString> inputBox(QWidget *, const QString &, const QString &, const QString &d) override { return d; }
    std::optional<std::pair<QFont, QColor>> fontDialog(QWidget *, const QFont &, const QColor &) override { return std::nullopt; }
    std::optional<QColor> colorDialog(QWidget *, const QColor &) override { return std::nullopt; }
    QString folderDialog(QWidget *, const QString &, const QString &) override { return QString(); }
    QString fileDialog(const ui::FileDialogRequest &) override { return QString(); }
    bool printDialog(QWidget *, QPrinter &) override { return false; }
};

// "Name, 2:5020/1.2" -> name and address.
void splitPerson(const QString &value, QString &name, QString &addr)
{
    // The last comma separates the address, so a name may hold commas itself: "Smith, Jr.,
    // 2:5020/1.2" gives "Smith, Jr." and "2:5020/1.2". Without a comma the whole value is the name
    // and the address is empty.
    const qsizetype comma = value.lastIndexOf(QLatin1Char(','));
    if (comma < 0) {
        name = value.trimmed();
        addr.clear();
    } else {
        name = value.left(comma).trimmed();
        addr = value.mid(comma + 1).trimmed();
    }
}

// Gives 0 for an unknown kind. parseArea() refuses such an area, so later code meets only these
// four kinds, spelled in lower case.
qint32 typeCode(const QString &kind)
{
    if (kind == QLatin1String("jam"))
        return BaseTypeCode::Jam;
    if (kind == QLatin1String("squish"))
        return BaseTypeCode::Squish;
    if (kind == QLatin1String("msg"))
        return BaseTypeCode::Msg;
    if (kind == QLatin1String("fips"))
        return BaseTypeCode::Fips;
    return 0;
}

// Attribute word of a demo message in the base's own layout.
qint32 flagsFor(const Area &area, const Message &m)
{
    const bool mine = m.from == kUserName;
    if (area.kind == QLatin1String("jam"))
        return mine ? 0x00000011 : 0;             // local, sent
    // Squish and *.MSG share these bits, while JAM has its own layout above. The user's own
    // message becomes 0x0108 in a Squish base and 0x0109 in a *.MSG folder; mail from others
    // becomes 0 and 0x0001.
    qint32 f = mine ? 0x0108 : 0;                 // local, sent
    if (area.kind == QLatin1String("msg"))
        f |= 0x0001;                              // private
    return f;
}

} // namespace

// Depends only on the message, so repeated runs give the same times. For mail from others the
// delay runs from 15 to 254 minutes: id 1 gives 15 + 47 = 62, id 6 gives 15 + 282 % 240 = 57.
QDateTime arrivalOf(const Message &m)
{
    // The user's own mail was scanned out by the tosser at once; other mail
    // came in with the next poll, a quarter of an hour to a few hours later.
    const int minutes = m.from == kUserName ? 2 : 15 + (m.id * 47) % 240;
    return m.date.addSecs(qint64(minutes) * 60);
}

namespace {

// Reads a whole little-endian file of fixed records; empty on failure.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes 32-bit values into a file at the given offsets.
bool patchFile(const QString &path, const QList<std::pair<qint64, quint32>> &fields)
{
    // ReadWrite keeps the present contents, where WriteOnly alone would truncate the base.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    for (const auto &[offset, value] : fields) {
        ByteWriter w;
        w.u32(value);
        // The four bytes must lie wholly inside the file, since a seek past the end followed by a
        // write would make it grow. Fields patched before a failing one stay patched.
        if (offset < 0 || offset + 4 > f.size() || !f.seek(offset) || f.write(w.data()) != 4)
            return false;
    }
    return true;
}

// The writers stamp a new message as written locally, without an arrival date.
// Mail of the demo came through a tosser, which stamps the arrival: JAM keeps
// it as DateProcessed (also for the user's own mail, processed when sent), a
// Squish and a *.MSG header as the date of arrival of mail from others.
bool stampArrival(const QString &path, const Area &area)
{
    // For JAM and Squish the offsets are collected first and written in one go, so an index that
    // turns out too short leaves the base untouched.
    QList<std::pair<qint64, quint32>> fields;
    if (area.kind == QLatin1String("jam")) {
        // Cuts the four characters of ".jhr" to reach the index lying beside the header file.
        const QByteArray jdx = readAll(path.left(path.size() - 4) + QStringLiteral(".jdx"));
        ByteReader r(jdx);
        // Index records are matched to messages by position alone. That holds because build()
        // calls this only for a base it has just filled from the same list in the same order.
        for (const Message &m : area.messages) {
            const JamIndexRecord rec = JamIndexRecord::read(r);
            if (!r.ok() || !rec.live())
                return false;
            // The index gives the start of the message header; DateProcessed lies 44 bytes into
            // it. A header at 1024 is therefore patched at 1068.
            fields.append({qint64(rec.HeaderOffset) + 44, quint32(Mod_UnixTime::DateTimeToUnix(arrivalOf(m)))});
        }
        return patchFile(path, fields);
    }
    if (area.kind == QLatin1String("squish")) {
        const QByteArray sqi = readAll(path.left(path.size() - 4) + QStringLiteral(".sqi"));
        ByteReader r(sqi);
        // A record is read for the user's own messages too, although they are not stamped;
        // skipping the read would shift later dates onto the wrong messages.
        for (const Message &m : area.messages) {
            const SqIndexRecord rec = SqIndexRecord::read(r);
            if (!r.ok())
                return false;
            // date_arrived lies 168 bytes into the message header, after the frame header.
            if (m.from != kUserName)
                fields.append({qint64(rec.ofs) + SqFrameHeader::Size + 168, FmaPackDttm(arrivalOf(m))});
        }
        return patchFile(path, fields);
    }
    if (area.kind == QLatin1String("msg")) {
        // Here a message is a file of its own named after its id, so id 3 is patched in 3.msg. The
        // arrival date lies 180 bytes into the header.
        for (const Message &m : area.messages)
            if (m.from != kUserName
                && !patchFile(path + QStringLiteral("/%1.msg").arg(m.id),
                              {{180, quint32(Mod_UnixTime::DateTimeToUnix(arrivalOf(m)))}}))
                return false;
    }
    return true;
}

bool baseExists(const QString &path, const QString &kind)
{
    // The folder alone proves nothing, as build() creates it before asking; only a message file
    // inside counts.
    if (kind == QLatin1String("msg"))
        return !QDir(path).entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty();
    // QFileInfo gives size 0 for a missing file, so an absent base and an empty file both count as
    // not made yet.
    return QFileInfo(path).size() > 0;
}

QByteArray hptLine(const Area &area, const QString &path)
{
    // HPT names a base without its extension, hence the cut of four characters, which fits ".jhr"
    // and ".sqd" alike.
    QByteArray line = "EchoArea " + area.name.toLatin1() + ' ' + QFile::encodeName(path.left(path.size() - 4));
    // Whatever is not Squish is written as Jam, so build() must keep *.MSG and FIPS areas away
    // from here.
    line += area.kind == QLatin1String("squish") ? " -b Squish" : " -b Jam";
    if (!area.group.isEmpty())
        line += " -g " + area.group.toLatin1();
    line += " -a " + kUserAddress.toLatin1();
    line += " -d \"" + CodePage::toCp866(area.description) + "\"";
    line += ' ' + kBossNode.toLatin1();
    return line + '\n';
}

// "2:5020/1234.56" -> zone, net, node.
void parseAddress(const QString &addr, qint16 &zone, qint16 &net, qint16 &node)
{
    // "2:5020/1234.56" splits into 2, 5020, 1234 and 56, and the point number is left unused. A
    // part that is missing or not a number becomes 0.
    const QStringList a = addr.split(QRegularExpression(QStringLiteral("[:/.]")));
    zone = qint16(a.value(0).toInt());
    net = qint16(a.value(1).toInt());
    node = qint16(a.value(2).toInt());
}

// A NUL-padded field of the FIPS files: message headers hold OEM (CP866)
// text, areas.wwd Windows code page text, as the readers take them.
QByteArray fixedField(const QString &text, qsizetype width, QByteArray (*encode)(const QString &) = CodePage::toCp866)
{
    // The text is encoded before it is cut, so the width counts bytes. Cutting to width - 1 leaves
    // room for a closing NUL: a 36-byte field holds at most 35 bytes of text, and the result is
    // always exactly 36 long.
    QByteArray b = encode(text).left(width - 1);
    return b + QByteArray(width - b.size(), '\0');
}

QByteArray ansiField(const QString &text, qsizetype width) { return fixedField(text, width, CodePage::toCp1251); }

// The FIPS editor's files: the program only reads them, so the demo writes
// them itself from the record layout (.hdr headers, .mes texts, areas.wwd).
bool writeFipsArea(const QString &outDir, const Area &area)
{
    const QString hdrPath = basePath(outDir, area);
    const QString stem = hdrPath.left(hdrPath.size() - 4);
    const QString folder = QFileInfo(hdrPath).absolutePath();
    // The text file starts with TextBase zero bytes, and the stored offsets are counted from
    // behind them.
    QByteArray hdr, mes(FipsHeaderRecord::TextBase, '\0');
    for (const Message &m : area.messages) {
        FipsHeaderRecord h;
        h.Subject = fixedField(m.subj, 72);
        const QString date = QString::fromLatin1(Mod_UnixTime::FtsDateText(m.date));
        h.DateText = fixedField(date, 20);
        h.ToName = fixedField(m.to, 36);
        h.FromName = fixedField(m.from, 36);
        h.ArrivedDate = qint32(Mod_UnixTime::DateTimeToUnix(m.date));
        // Only the first message is marked read, in agreement with the ReadCounter and LastRead of
        // 1 in the area record below.
        h.Status = m.id == 1 ? qint32(FipsHeaderRecord::ReadMark) : 0;
        parseAddress(m.fromAddr, h.FromZone, h.FromNet, h.FromNode);
        // A message without a recipient address takes the sender's, so the numeric fields are not
        // left at zero.
        parseAddress(m.toAddr.isEmpty() ? m.fromAddr : m.toAddr, h.ToZone, h.ToNet, h.ToNode);
        h.ReplyTo = m.reply;
        // The control line goes ahead of the body and counts in TextLength. Its serial is eight
        // hex digits built from the id, so id 3 gives 5f000003 and stays unique within the area.
        const QByteArray text = CodePage::toCp866(QStringLiteral("\x01MSGID: %1 %2\r").arg(m.fromAddr).arg(0x5f000000 + m.id, 8, 16, QLatin1Char('0')) + m.body);
        // Taken before the text is appended, while the size still marks where this text begins.
        // With texts of 100 and 50 bytes the offsets are 0 and 100.
        h.TextOffset = qint32(mes.size() - FipsHeaderRecord::TextBase);
        h.TextLength = qint32(text.size());
        mes += text;
        hdr += FipsRecords::writeHeader(h);
    }
    FipsAreaRecord a;
    a.Name = ansiField(area.name, 101);
    a.Description = ansiField(area.description, 129);
    a.BaseFileName = ansiField(QFileInfo(stem).fileName(), FipsAreaRecord::BaseFileNameWidth);
    a.Address = ansiField(kUserAddress, 21);
    a.Uplink = ansiField(kBossNode, 31);
    a.MessageCount = qint32(area.messages.size());
    a.ReadCounter = 1;
    a.LastRead = 1;
    // areas.wwd is written whole with this single record, so a FIPS area needs a folder to itself.
    const QList<std::pair<QString, QByteArray>> files = {
        {hdrPath, hdr}, {stem + QStringLiteral(".mes"), mes}, {folder + QStringLiteral("/areas.wwd"), FipsRecords::writeArea(a)}};
    for (const auto &[path, bytes] : files) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace

bool parseArea(const QString &path, Area &area, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    // Dropping every CR makes files with DOS and Unix line ends parse alike; the CRs of the body
    // are put back by finish().
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    area = Area();
    Message *cur = nullptr;
    bool inBody = false;
    QStringList body;
    // Closes the message being collected; it runs at the next "@@" and once more after the last
    // line. Trailing blank lines go, and the rest is joined with CR and ended by one, so an empty
    // body becomes a single CR. Before the first "@@" there is no message and it does nothing.
    auto finish = [&]() {
        if (!cur)
            return;
        while (!body.isEmpty() && body.last().isEmpty())
            body.removeLast();
        cur->body = body.join(QLatin1Char('\r')) + QLatin1Char('\r');
        body.clear();
    };
    for (const QString &line : lines) {
        // Tested ahead of the body check, so a line of just "@@" starts a new message even inside
        // a text.
        if (line == QLatin1String("@@")) {
            finish();
            area.messages.append(Message());
            // Must be taken anew after each append, because the list may move its elements when it
            // grows.
            cur = &area.messages.last();
            inBody = false;
            continue;
        }
        // Body lines are taken before the tests for "#" and blank lines, so a text keeps both.
        if (cur && inBody) {
            body << line;
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // The first blank line after a message's header opens its body; among the area's own keys
        // a blank line means nothing.
        if (line.isEmpty()) {
            if (cur)
                inBody = true;
            continue;
        }
        // Only the first colon separates key from value, so addresses and times keep theirs.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            if (error)
                *error = path + QStringLiteral(": bad header line: ") + line;
            return false;
        }
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        // Until the first "@@" the keys describe the area, afterwards the current message. Unknown
        // keys are passed over silently in both places.
        if (!cur) {
            if (key == QLatin1String("area")) area.name = value;
            else if (key == QLatin1String("kind")) area.kind = value;
            else if (key == QLatin1String("base")) area.base = value;
            else if (key == QLatin1String("description")) area.description = value;
            else if (key == QLatin1String("group")) area.group = value;
            continue;
        }
        if (key == QLatin1String("id")) cur->id = value.toInt();
        else if (key == QLatin1String("from")) splitPerson(value, cur->from, cur->fromAddr);
        else if (key == QLatin1String("to")) splitPerson(value, cur->to, cur->toAddr);
        else if (key == QLatin1String("subj")) cur->subj = value;
        else if (key == QLatin1String("date")) cur->date = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else if (key == QLatin1String("reply")) cur->reply = value.toInt();
    }
    finish();
    if (area.name.isEmpty() || typeCode(area.kind) == 0 || area.base.isEmpty()) {
        if (error)
            *error = path + QStringLiteral(": area, kind or base missing");
        return false;
    }
    // Ids must run 1, 2, 3 in file order, since ids serve elsewhere as positions and file names. A
    // reply to the message itself or a later one is refused: id 3, at i = 2, may name 1 or 2, and
    // 0 means no reply.
    for (qsizetype i = 0; i < area.messages.size(); ++i)
        if (area.messages[i].id != i + 1 || !area.messages[i].date.isValid() || area.messages[i].reply > i) {
            if (error)
                *error = path + QStringLiteral(": message %1 is out of order or has no date").arg(i + 1);
            return false;
        }
    return true;
}

QList<Area> readAreas(const QString &demoDir, QString *error)
{
    QList<Area> areas;
    const QDir dir(demoDir + QStringLiteral("/messages"));
    // Sorting by file name fixes the order of the areas in the output. One malformed file discards
    // the whole list.
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        Area a;
        if (!parseArea(dir.filePath(name), a, error))
            return {};
        areas << a;
    }
    return areas;
}

QString basePath(const QString &outDir, const Area &area)
{
    // The three extensions have four characters each, which the callers that cut four characters
    // count on. A *.MSG base is the bare folder.
    const QString p = outDir + QLatin1Char('/') + area.base;
    if (area.kind == QLatin1String("jam"))
        return p + QStringLiteral(".jhr");
    if (area.kind == QLatin1String("squish"))
        return p + QStringLiteral(".sqd");
    if (area.kind == QLatin1String("fips"))
        return p + QStringLiteral(".hdr");
    return p;
}

bool listedOnThePoint(const Area &area) { return area.kind != QLatin1String("fips"); }

QString configPath(const QString &outDir) { return outDir + QStringLiteral("/hpt/config"); }

int build(const QString &demoDir, const QString &outDir, QString *error)
{
    const QList<Area> areas = readAreas(demoDir, error);
    if (areas.isEmpty()) {
        // An empty list has two causes: a malformed file, whose reason is already in the error
        // text, or no area files at all, which leaves it empty and is explained here.
        if (error && error->isEmpty())
            *error = QStringLiteral("no areas under ") + demoDir;
        return -1;
    }
    ConsoleUi console;
    ui::Backend *previous = &ui::backend();
    // The backend points at a local object, so every return between here and the end of the loop
    // must restore the previous one, or a dangling pointer stays behind.
    ui::setBackend(&console);

    int written = 0;
    QByteArray areasInc = "# Echo areas of the demo point\n";
    for (const Area &area : areas) {
        const QString path = basePath(outDir, area);
        QDir().mkpath(area.kind == QLatin1String("msg") ? path : QFileInfo(path).absolutePath());
        if (area.kind == QLatin1String("fips")) {
            if (!baseExists(path, area.kind) && !writeFipsArea(outDir, area)) {
                ui::setBackend(previous);
                if (error)
                    *error = QStringLiteral("cannot write the FIPS area ") + area.name;
                return -1;
            }
            written += int(area.messages.size());
            continue;
        }
        // Added before the check for an existing base, because areas.inc is rewritten on each run
        // and must also name bases made earlier.
        if (area.kind != QLatin1String("msg"))
            areasInc += hptLine(area, path);
        std::unique_ptr<MessageBase> base = MessageBase::create(typeCode(area.kind));
        if (!base) {
            std::fprintf(stderr, "vlr-demo-gen: no writer for %s bases yet, %s skipped\n", qPrintable(area.kind),
                         qPrintable(area.name));
            continue;
        }
        // A base that already has content is left alone, so a second run does not append the same
        // messages again.
        if (baseExists(path, area.kind))
            continue; // made before
        base->setDBName(path);
        base->setEchoName(area.name);
        for (const Message &m : area.messages) {
            // The writers stamp the message with the local clock.
            Mod_UnixTime::setClockForTesting(m.date);
            FmaSetClockForTesting(m.date);
            // The first message finds no base and goes straight to writing; from the second on,
            // the base is opened again before each write.
            if (baseExists(path, area.kind))
                base->OpenDB();
            base->setFrom(m.from);
            base->setFromAddr(m.fromAddr.isEmpty() ? kUserAddress : m.fromAddr);
            base->setrTo(m.to);
            // A reply names the address replied to, as the editor fills it.
            base->setrToAddr(m.toAddr.isEmpty() && m.reply ? area.messages[m.reply - 1].fromAddr : m.toAddr);
            base->setSubj(m.subj);
            base->setMessageFlags(flagsFor(area, m));
            base->setReplayTo(m.reply);
            base->setDateWritten(qint32(Mod_UnixTime::DateTimeToUnix(m.date)));
            // Provisional: stampArrival() puts the simulated arrival time into the file once all
            // messages are written.
            base->setDateArrived(qint32(Mod_UnixTime::DateTimeToUnix(m.date)));
            base->setMessage(m.body);
            if (base->WriteMessage() != 0) {
                Mod_UnixTime::setClockForTesting(QDateTime());
                FmaSetClockForTesting(QDateTime());
                ui::setBackend(previous);
                if (error)
                    *error = QStringLiteral("writing message %1 of %2 failed").arg(m.id).arg(area.name);
                return -1;
            }
            ++written;
        }
        Mod_UnixTime::setClockForTesting(QDateTime());
        FmaSetClockForTesting(QDateTime());
        // The older part of each area has been read.
        base->OpenDB();
        // Integer arithmetic rounds down: 10 messages give 6 read, 4 give 2, and a single one
        // gives 0, in which case no last-read mark is set.
        const qint32 readUpTo = base->MessageCount() * 3 / 5;
        for (qint32 n = 1; n <= readUpTo; ++n)
            base->GetMessageStatusByNum(n, 1);
        if (readUpTo > 0)
            base->GetLastReadMsgNum(readUpTo);
        // Comes after all writing, since it needs the complete index and changes the files
        // directly, without going through the writer.
        if (!stampArrival(path, area)) {
            ui::setBackend(previous);
            if (error)
                *error = QStringLiteral("cannot stamp the arrival dates of ") + area.name;
            return -1;
        }
    }
    ui::setBackend(previous);
    // The demo has no tosser to send these: nothing is waiting to go out.
    QFile::remove(outDir + QStringLiteral("/echo/echomail.jam"));

    // The pointlist of the demo net, for the address book's import.
    QDir().mkpath(outDir + QStringLiteral("/pointlist"));
    const QString pointlist = outDir + QStringLiteral("/pointlist/points.pnt");
    // QFile::copy refuses to overwrite, so the copy from an earlier run has to go first.
    QFile::remove(pointlist);
    if (!QFile::copy(demoDir + QStringLiteral("/pointlist/points.pnt"), pointlist)) {
        if (error)
            *error = QStringLiteral("cannot copy the pointlist");
        return -1;
    }

    QDir().mkpath(outDir + QStringLiteral("/hpt"));
    // The netmail folder is named here because hptLine() is not used for *.MSG areas. It must stay
    // the same folder that writeSettings() stores.
    QByteArray config = "# HPT configuration of the Vellora demo point\n"
                        "Address " + kUserAddress.toLatin1() + "\n"
                        "Sysop Ivan Petrov\n"
                        "NetmailArea NetmailArea " + QFile::encodeName(outDir) + "/netmail -b Msg\n"
                        "include " + QFile::encodeName(outDir) + "/hpt/areas.inc\n";
    QFile cfg(configPath(outDir)), inc(outDir + QStringLiteral("/hpt/areas.inc"));
    // Comparing the written length with the size also catches a partial write. The second file is
    // opened only after the first has been written in full.
    if (!cfg.open(QIODevice::WriteOnly | QIODevice::Truncate) || cfg.write(config) != config.size()
        || !inc.open(QIODevice::WriteOnly | QIODevice::Truncate) || inc.write(areasInc) != areasInc.size()) {
        if (error)
            *error = QStringLiteral("cannot write the HPT configuration");
        return -1;
    }
    return written;
}

bool writeSettings(const QString &outDir)
{
    using namespace Settings;
    // The &= does not short-circuit, so the remaining settings are still saved after one fails;
    // the result is true only if all succeeded.
    bool ok = true;
    ok &= Save(UserName0, kUserName);
    ok &= Save(MainAddress, kUserAddress);
    ok &= modCommon::SaveSettingValue(QString::fromUtf8(Sections::Options), AkA.keyAt(0), kUserAka);
    ok &= Save(TosserId, QStringLiteral("2"));
    // Goes through configPath(), as build() does, so the setting and the written file cannot drift
    // apart.
    ok &= Save(cfgMsgBase, configPath(outDir));
    ok &= modCommon::SaveSettingValue(QString::fromUtf8(Sections::Options), NetmailDir.keyAt(0), outDir + QStringLiteral("/netmail"));
    ok &= modCommon::SaveSettingValue(QString::fromUtf8(Sections::Options), NetmailName.keyAt(0), QStringLiteral("Netmail"));
    // Only the numbered folder, as the settings window stores it.
    ok &= Save(NetmailDirPlain, QString());
    ok &= Save(Semaphore, outDir + QStringLiteral("/hpt/vlr.sem"));
    ok &= Save(TagLine, QStringLiteral("Фидо - это не сеть, это образ жизни."));
    return ok;
}

QStringList registerLibraries(const QString &programDir)
{
    QStringList libraries{programDir + QStringLiteral("/Tosscfg.so"), programDir + QStringLiteral("/Norrow.so")};
    for (const QString &plugin : QDir(programDir + QStringLiteral("/Plugins")).entryList({QStringLiteral("*.so")}, QDir::Files))
        libraries << programDir + QStringLiteral("/Plugins/") + plugin;
    QStringList failed;
    // A library that does not exist is skipped without being reported; only one that is present
    // and fails to register ends up in the result.
    for (const QString &library : libraries)
        if (QFileInfo::exists(library)
            && com::RegisterLibrary(library, std::chrono::milliseconds(10000)).kind != com::RegisterOutcome::Registered)
            failed << library;
    return failed;
}

} // namespace DemoPoint
