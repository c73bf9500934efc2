/*
 * Carries a written message from the editor to a message base and turns its document into plain
 * text or RTF. CheckFields finds what is missing and CheckText words it; SaveFlags works out the
 * attribute word, and PrepareCurrentArea loads fields, flags, links and text into the MessageBase,
 * leaving the write itself to the caller. Replacement pairs and hot keys are read from the
 * settings into lists that the caller passes on. DocumentText and ToRtf walk the same blocks and
 * fragments, and both put a picture's text in its place.
 */
#include "EditorSave.h"

#include "EditorRules.h"
#include "MessageBase.h"
#include "PathResolve.h"
#include "SettingsKeys.h"
#include "TemplateContext.h"
#include "modCommon.h"

#include <QFile>
#include <QRegularExpression>

namespace EditorSave {

// The message bases get a bare CR as line end. A CR or LF standing alone is left as it is.
QString CrLfToCr(const QString &text)
{
    QString t = text;
    return t.replace(QLatin1String("\r\n"), QLatin1String("\r"));
}

Replacement ParseReplacement(const QString &value)
{
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    // A value without a blank gives an empty pair, which ApplyReplacements skips. "a " has a blank
    // but nothing after it, so "a" is replaced by nothing.
    if (blank < 0)
        return {};
    // "a b c": the text to put is the second part only, as the value's parts are split at every blank.
    const QStringList parts = value.split(QLatin1Char(' '));
    return {parts.at(0), parts.value(1)};
}

QList<Replacement> ReadReplacementPairs()
{
    QList<Replacement> pairs;
    for (const QString &v : Settings::ReadList(Settings::Replacment))
        pairs << ParseReplacement(v);
    return pairs;
}

QString ApplyReplacements(const QString &text, const QList<Replacement> &pairs)
{
    QString out = text;
    // The pairs run in list order, each on the result of the one before: with a to b and then b to
    // c, "a" ends as "c". An empty search text would match between all characters, so it is left
    // out.
    for (const Replacement &r : pairs)
        if (!r.find.isEmpty())
            out.replace(r.find, r.put, Qt::CaseSensitive);
    return out;
}

QList<HotKeyEntry> ReadHotKeyTable()
{
    QList<HotKeyEntry> table;
    const QStringList keys = Settings::ReadList(Settings::HotKey);
    // The key text and its action are stored separately and belong together by index. A blank key
    // text still gets an entry, with key 0.
    for (int i = 0; i < keys.size(); ++i) {
        const EditorRules::HotKey k = EditorRules::ParseHotKey(keys.at(i));
        const QString action = modCommon::GetSettingValue(QString::fromUtf8(Settings::HotKeyAction.section), Settings::HotKeyAction.keyAt(i), QString());
        table << HotKeyEntry{k.key, k.modifier, action};
    }
    return table;
}

QStringList HotKeyTexts(const QList<HotKeyEntry> &table, int qtKey, int shiftState)
{
    QStringList texts;
    if (shiftState != 2)
        return texts;
    // Several entries with the same key all count, and their actions come back in table order.
    for (const HotKeyEntry &e : table)
        if (e.key == qtKey)
            texts << e.action;
    return texts;
}

// Reports the first failure only. The empty subject is tested last because it is a question the
// user may answer with yes, while the other two are plain refusals.
Check CheckFields(const QString &from, const QString &to, const QString &subj)
{
    if (to.isEmpty())
        return Check::NoAddressee;
    if (from.isEmpty())
        return Check::NoSender;
    if (subj.isEmpty())
        return Check::AskEmptySubject;
    return Check::Ok;
}

QString CheckText(Check c)
{
    switch (c) {
    case Check::NoAddressee: return QStringLiteral("Поле \"Кому\" не должно быть пустым!");
    case Check::NoSender: return QStringLiteral("Поле \"От\" не должно быть пустым!");
    case Check::AskEmptySubject: return QStringLiteral("Тема письма не заполнена! Продолжить?");
    case Check::Ok: break;
    }
    return QString();
}

qint32 DefaultSaveFlags(const QString &baseType) { return EditorRules::NewMessageFlags(baseType); }

qint32 SaveFlags(const QString &baseType, const QList<int> &litAtOpening, const QList<int> &litNow)
{
    quint32 word = quint32(DefaultSaveFlags(baseType));
    // Only lights that changed since opening touch the default word; a light that was lit and
    // still is adds nothing. With the MSG default 385, switching Pvt off gives 384.
    for (const EditorRules::FlagBit &f : EditorRules::FlagBits(baseType)) {
        const bool was = litAtOpening.contains(f.button), now = litNow.contains(f.button);
        if (was != now)
            word = now ? word | f.bit : word & ~f.bit;
    }
    return qint32(word);
}

bool PrepareCurrentArea(MessageBase &base, const Fields &f, qint32 mode, qint32 msgNum, qint32 flags,
                        const Source &source, const QList<Replacement> &pairs)
{
    const QString type = base.BaseType();
    const bool jam = type == QLatin1String("JAM"), msg = type == QLatin1String("MSG"),
               squ = type == QLatin1String("SQU");
    // Other base types are refused before any setter runs, so `base` is unchanged when false is
    // returned.
    if (!jam && !msg && !squ)
        return false;
    base.setFrom(f.from);
    base.setFromAddr(f.fromAddr);
    base.setrTo(f.to);
    base.setSubj(f.subj);
    base.setMessageFlags(flags);
    const bool change = mode == EditorModes::Change;
    // A changed message keeps the REPLY it carried; a reply's REPLY is the
    // MSGID of the message at ReplayTo.
    base.setReplyId(change ? source.replyId : QString());
    if (msg) {
        base.setrToAddr(AddressWithoutDomain(f.toAddr));
        // A reply names its parent, whose MSGID the writer puts in a REPLY line.
        const bool reply = mode == EditorModes::Reply || mode == EditorModes::ReplyToAddressee ||
                           mode == EditorModes::ReplyNoQuote;
        // The number counts as a parent only for the three reply modes listed above; a forward or
        // a reply in another area stores 0.
        base.setReplayTo(reply ? msgNum : 0);
        base.setMessage(CrLfToCr(f.text));
        return true;
    }
    // In the JAM and Squish branch a change or a view sets no addressee address, so the one
    // already in `base` remains. The link below is 0 for a new message, the source's own for a
    // changed JAM message, 0 for a changed Squish one, and `msgNum` in every other mode.
    const bool newMessage = mode == EditorModes::NewMessage;
    // A reply goes to the sender of the message replied to; a change keeps its own addressee.
    if (newMessage)
        base.setrToAddr(f.fromAddr);
    else if (!change && mode != EditorModes::View)
        base.setrToAddr(source.fromAddr);
    // A changed JAM message stays linked under the message it answers (the
    // reader gives its position); a Squish reader gives no position.
    base.setReplayTo(newMessage ? 0 : change ? (jam ? source.replayTo : 0) : msgNum);
    // The pairs apply to JAM only and see the text while it still has CR LF; the line ends are
    // shortened afterwards.
    base.setMessage(CrLfToCr(jam ? ApplyReplacements(f.text, pairs) : f.text));
    return true;
}

bool IsWritableEchoFile(const QString &baseFile)
{
    // Compares the last three characters in any case: jhr is the JAM header file, sqd the Squish
    // data file.
    const QString ext = baseFile.right(3).toLower();
    return ext == QLatin1String("jhr") || ext == QLatin1String("sqd");
}

bool IsNetmailTarget(const QString &areaName) { return areaName.toLower() == QLatin1String("netmail"); }

namespace {
const QRegularExpression &netmailAddressPattern()
{
    // Groups 1 to 4 are zone, net, node and point, and IsNetmailAddress reads them by number, so a
    // new group must not shift them. Point and domain are optional.
    static const QRegularExpression re(
        QStringLiteral("^([0-9]+):([0-9]+)/([0-9]+)(?:\\.([0-9]+))?(@[A-Za-z0-9][A-Za-z0-9._-]*)?$"));
    return re;
}
} // namespace

bool IsNetmailAddress(const QString &address)
{
    // The length is tested before toInt because toInt returns 0 for a number too large for int,
    // which would pass the range test. "2:5020/1234.56@fidonet" is accepted, "2:40000/1" is not.
    const QRegularExpressionMatch m = netmailAddressPattern().match(address.trimmed());
    if (!m.hasMatch())
        return false;
    // Zone, net and node are 16-bit fields of the header and its control lines.
    for (int i = 1; i <= 3; ++i)
        if (m.captured(i).size() > 5 || m.captured(i).toInt() > 32767)
            return false;
    // A missing point is an empty capture, which has length 0 and converts to 0, so it passes.
    return m.captured(4).size() <= 5 && m.captured(4).toInt() <= 65535;
}

QString AddressWithoutDomain(const QString &address)
{
    // A text that is no valid address comes back exactly as given, blanks included; a valid one is
    // trimmed and cut at the "@", so " 2:5020/1@fidonet " becomes "2:5020/1".
    if (!IsNetmailAddress(address))
        return address;
    const QString t = address.trimmed();
    return t.left(t.indexOf(QLatin1Char('@')) < 0 ? t.size() : t.indexOf(QLatin1Char('@')));
}

QString NetmailAddressText(const QString &address)
{
    const QString example = QStringLiteral("зона:сеть/узел или зона:сеть/узел.пойнт, например 2:5020/1234.56");
    if (address.trimmed().isEmpty())
        return QStringLiteral("Письмо уходит в NETMAIL: укажите адрес получателя.\r\nАдрес пишется как ") + example +
               QStringLiteral(".");
    return QStringLiteral("Адрес получателя \"") + address.trimmed() +
           QStringLiteral("\" неверен.\r\nАдрес пишется как ") + example + QStringLiteral(".");
}

bool CreateFlag()
{
    const QString path = Settings::Get(Settings::Semaphore);
    // No path set means no flag file is wanted, which counts as success. Otherwise opening creates
    // the file or empties an existing one, and the QFile closes it on return; false means it could
    // not be opened.
    if (path.isEmpty())
        return true;
    QFile f(ResolvePath(path));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

QString ExportHeaderBlock(const QStringList &h)
{
    const QString crlf = QStringLiteral("\r\n");
    // Entries 0 to 11 are used; value() gives an empty string for those missing, so a short list
    // leaves gaps but does not fail.
    const auto at = [&](int i) { return h.value(i); };
    return QStringLiteral("- ") + at(0) + QLatin1Char('(') + at(1) + QStringLiteral(") ") + QString(30, QLatin1Char('-')) +
           QLatin1Char(' ') + at(2) + QStringLiteral(" -") + crlf +                                            //
           QStringLiteral("Msg   : ") + at(3) + QStringLiteral(" из ") + at(4) + crlf +                        //
           QStringLiteral("From : ") + at(5) + QString(20, QLatin1Char(' ')) + at(6) + QString(6, QLatin1Char(' ')) +
           at(7) + crlf +                                                                                       //
           QStringLiteral("To      : ") + at(8) + QString(20, QLatin1Char(' ')) + at(9) +
           QString(6, QLatin1Char(' ')) + at(10) + crlf +                                                       //
           QStringLiteral("Subj   : ") + at(11) + crlf +                                                        //
           QString(79, QLatin1Char('-')) + crlf;
}

} // namespace EditorSave

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace EditorSave {

namespace {
// The text a picture stands for (a smiley's), empty when it has none.
QString PictureText(const QTextFormat &format) { return format.property(QTextFormat::ImageAltText).toString(); }
} // namespace

QString DocumentText(const QTextDocument &doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Identical pictures side by side can share one fragment, whose length counts them, so
            // the text is repeated that many times. The fragment's own text would hold only
            // placeholder characters.
            if (f.charFormat().isImageFormat())
                out += PictureText(f.charFormat()).repeated(f.length());
            else
                out += f.text();
        }
        // Line breaks stand between blocks, so the text does not gain one at its end.
        if (b.next().isValid())
            out += QLatin1String("\r\n");
    }
    return out;
}

QByteArray ToRtf(const QTextDocument &doc)
{
    // Filled while the body is written, which is why the body is built first and the table is put
    // in front of it at the end. Black is entry 1, and the first other colour becomes 2.
    QList<QColor> colours{QColor(Qt::black)};
    const auto colourIndex = [&](const QColor &c) {
        const qsizetype i = colours.indexOf(c);
        // Entry 0 of the table is the default colour.
        if (i >= 0)
            return i + 1;
        colours << c;
        return colours.size();
    };
    QByteArray body;
    const auto escape = [&](const QString &text) {
        for (const QChar ch : text) {
            const ushort u = ch.unicode();
            if (ch == QLatin1Char('\\') || ch == QLatin1Char('{') || ch == QLatin1Char('}'))
                body += '\\' + QByteArray(1, char(u));
            else if (u == QChar::ObjectReplacementCharacter)
                continue; // a picture without a text of its own
            else if (u < 0x80)
                body += char(u);
            else
                body += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    };
    // A run of text as it is shown: its own format with the display formats
    // of the colouring laid over it, a picture as the text it stands for.
    struct Run {
        QColor colour;
        bool bold = false, italic = false, underline = false;
        QString text;
        bool sameLook(const Run &o) const
        {
            return colour == o.colour && bold == o.bold && italic == o.italic && underline == o.underline;
        }
    };
    const auto write = [&](const Run &r) {
        // The first character of a block differs from the fresh Run, whose colour is invalid, so
        // an empty run arrives here and must leave no group behind.
        if (r.text.isEmpty())
            return;
        body += "{\\cf" + QByteArray::number(colourIndex(r.colour));
        if (r.bold)
            body += "\\b";
        if (r.italic)
            body += "\\i";
        if (r.underline)
            body += "\\ul";
        // This blank ends the last control word and is not shown. Without it a text "12" after
        // \cf1 would read as \cf112. The closing brace ends bold, italic and underline, so they
        // need no switching off.
        body += ' ';
        escape(r.text);
        body += '}';
    };
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Display formats, such as a syntax highlighter's, live in the block's layout and not in
        // the fragments, so they are fetched separately.
        const QList<QTextLayout::FormatRange> shown = b.layout() ? b.layout()->formats() : QList<QTextLayout::FormatRange>();
        Run run;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QString text = f.text();
            for (int i = 0; i < f.length(); ++i) {
                // Fragment positions count from the start of the document but the layout's ranges
                // from the start of the block: block 100, fragment 104 and i = 2 give 6. Where
                // ranges overlap, the later one wins because it is merged last.
                const int pos = f.position() - b.position() + i;
                QTextCharFormat fmt = f.charFormat();
                for (const QTextLayout::FormatRange &r : shown)
                    if (pos >= r.start && pos < r.start + r.length)
                        fmt.merge(r.format);
                Run look;
                // NoBrush means that no text colour was set.
                look.colour = fmt.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : fmt.foreground().color();
                look.bold = fmt.fontWeight() >= QFont::Bold;
                look.italic = fmt.fontItalic();
                look.underline = fmt.fontUnderline();
                if (!look.sameLook(run)) {
                    write(run);
                    run = look;
                }
                run.text += f.charFormat().isImageFormat() ? PictureText(f.charFormat()) : text.mid(i, 1);
            }
        }
        // The last run is still pending when the block ends and has to come before \par.
        write(run);
        if (b.next().isValid())
            body += "\\par\r\n";
    }
    // The lone ";" is the empty entry 0, which is why colourIndex counts from 1.
    QByteArray table = "{\\colortbl;";
    for (const QColor &c : colours)
        table += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                 QByteArray::number(c.blue()) + ';';
    table += '}';
    // The size \fs20 is in half points, so the text is 10 points high.
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Courier New;}}" + table + "\r\n\\f0\\fs20 " + body + "}\r\n";
}

} // namespace EditorSave
