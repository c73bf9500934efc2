/*
 * Builds a message's text around its body in two steps, header and then footer, out of
 * TemplateText pieces marked as template, value or body. InsertHeader tries vlr.tpl when the
 * setting asks for it and turns to the built-in texts when that yields nothing; m_fileMode carries
 * the outcome to InsertFooter, so the header has to be built first. The template file's macros are
 * resolved while its header is built, those of the built-in texts not before the footer exists. A
 * VbError is caught and reported in the step it breaks, and the body is kept.
 */
#include "MailTemplate.h"

#include "ComObject.h"

#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "OriginFile.h"
#include "SettingsKeys.h"
#include "TextFileLines.h"
#include "Ui.h"
#include "VbError.h"
#include "modCommon.h"
#include "modErrors.h"
#include "modMain.h"

#include <QRegularExpression>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
// Shared by all MailTemplate objects, since each opening of the editor may build a new one and the
// notice must not come back.
bool g_fallbackNoticeShown = false;

// Stored texts mark line breaks with the two characters "\n" (n in either case).
QString withLineBreaks(QString s) { return s.replace(QStringLiteral("\\n"), kCrLf, Qt::CaseInsensitive); }

// Not anchored, so it finds the group inside a longer text: "3:04:05 PM" matches as "3:04:05".
// Both the test in macroTime and the cut in hms use it, so a text the first lets through cannot
// make the second throw.
const QRegularExpression &hmsPattern()
{
    static const QRegularExpression re(QStringLiteral("\\d{1,2}:\\d{1,2}:\\d{1,2}"));
    return re;
}

// The user's time text, or our own "hh:mm:ss" when the locale's has no h:mm:ss
// group (no seconds, or other separators such as "15.04.05").
QString macroTime(const QTime &t)
{
    const QString s = Mod_UnixTime::TimeText(t);
    return s.contains(hmsPattern()) ? s : t.toString(QStringLiteral("hh:mm:ss"));
}

// The h:mm:ss group of a time text.
QString hms(const QString &timeText)
{
    const QRegularExpressionMatch m = hmsPattern().match(timeText);
    // Thrown on to the caller's catch: the template file then gives way to the built-in texts, and
    // built-in macros stay unresolved.
    if (!m.hasMatch())
        throw VbError(VbErr::InvalidArgument);
    return m.captured();
}

// Takes the same route from Unix seconds as a message's written date, so both are converted alike.
QDateTime now() { return Mod_UnixTime::UnixToDateTime(Mod_UnixTime::SecondsSince1970()); }

QString tplLine(const QString &s) { return s + kCrLf; }
} // namespace

MailTemplate::MailTemplate(TemplateContext ctx) : m_ctx(std::move(ctx))
{
    if (m_ctx.programDir.isEmpty())
        m_ctx.programDir = modCommon::ProgramDir();
    // The default looks up EchoReader at each call, not here, so a reader that is set or replaced
    // after construction is still the one asked.
    if (!m_ctx.echoDescription)
        m_ctx.echoDescription = [](qint32 n) {
            // Without a reader no area has a description.
            const com::Object reader = modCommon::EchoReader;
            return reader ? com::Call(reader, QStringLiteral("GetEchoDescriptionByNum"), {n}).toString() : QString();
        };
}

void MailTemplate::resetFallbackNoticeForTesting() { g_fallbackNoticeShown = false; }

// Removals can leave a lone CR or LF where a line was; the editor's text has CR LF.
static QString withCrLf(QString s)
{
    // Matches a CR without a following LF, or an LF without a preceding CR. Complete pairs are
    // left alone, so running it on converted text changes nothing.
    static const QRegularExpression loneEnd(QStringLiteral("\\r(?!\\n)|(?<!\\r)\\n"));
    return s.replace(loneEnd, kCrLf);
}

QString MailTemplate::Text() const { return withCrLf(m_text.toString()); }

// Positions are counted in converted text, because Text() converts as well and each lone line end
// grows by one character: "ab\ncd" has 5 characters here but 6 in the window. Measuring the raw
// text would put both marks too early.
void MailTemplate::measureHeader(const TemplateText &header)
{
    const QString text = header.toString();
    m_headerLength = withCrLf(text).size();
    const qsizetype body = header.bodyEnd();
    // -1 is passed on unchanged, so that a missing body differs from one that ends at position 0.
    m_bodyEnd = body < 0 ? -1 : withCrLf(text.left(body)).size();
}

void MailTemplate::noticeFallback(FileProblem problem)
{
    if (g_fallbackNoticeShown)
        return;
    // Set before the box opens, so a call that arrives while it is still showing returns at once.
    g_fallbackNoticeShown = true;
    const QString what = problem == FileProblem::Unreadable
                             ? QStringLiteral("Файл шаблона vlr.tpl не удалось прочитать.")
                             : QStringLiteral("В файле шаблона vlr.tpl нет места для текста письма в этом режиме.");
    ui::MsgBox(what + kCrLf + QStringLiteral("Письмо построено по встроенному шаблону."), ui::vbOKOnly | ui::vbExclamation);
}

QString MailTemplate::areaDescription() const
{
    if (m_ctx.echoName.toLower() == QLatin1String("netmail"))
        return QStringLiteral("NetMail Area");
    bool ok = false;
    // The key is one leading character and then the area's number: "a12" gives 12. An empty key or
    // one without a number gives an empty description.
    const qint32 n = m_ctx.echoKey.mid(1).toInt(&ok);
    return ok ? m_ctx.echoDescription(n) : QString();
}

QString MailTemplate::ownAddress() const
{
    // Takes the first zone:net/node with an optional point out of the box's text, so
    // "2:5020/100.5@fidonet" gives "2:5020/100.5".
    static const QRegularExpression address(QStringLiteral("\\d+:\\d+/\\d+\\.{0,1}\\d*"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = address.match(m_ctx.cboAddress);
    // Both footers ask for the address before they build anything, so without one no part of a
    // footer is added and the header stays as it is.
    if (!m.hasMatch())
        throw VbError(VbErr::InvalidArgument);
    return m.captured();
}

MailTemplate::MessageTime MailTemplate::messageTime(bool fileMode) const
{
    const qint32 written = m_ctx.EditorBase ? m_ctx.EditorBase->DateWritten() : 0;
    // A missing base, a zero stamp and a negative one all end up here. Either time form below
    // holds an h:mm:ss group, which the callers' hms() depends on.
    if (written <= 0) {
        // No date: today as month, day and year, and the time now.
        const QDateTime t = now();
        return {t.toString(QStringLiteral("MM-dd-yyyy")),
                fileMode ? t.toString(QStringLiteral("hh:mm:ss")) : macroTime(t.time())};
    }
    // Date and time are written separately, so the date never carries the time
    // and a message of midnight still has one.
    const QDateTime t = Mod_UnixTime::UnixToDateTime(written);
    return {Mod_UnixTime::DateText(t.date()), macroTime(t.time())};
}

void MailTemplate::InsertHeader(const QString &body)
{
    try {
        m_fileMode = Settings::Get(Settings::GoldedTemplate) == QLatin1String("1");
        if (m_fileMode) {
            if (std::optional<TemplateText> t = ParseTemplate_Golded(body)) {
                m_text = *t;
                measureHeader(m_text);
                return;
            }
            // InsertFooter must follow the header actually built: left true, it would add the
            // template file's footer and never resolve the built-in header's macros.
            m_fileMode = false;
        }
        m_text = ParseTemplate(body);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::InsertHeader"));
        m_text = TemplateText();
        m_text.append(body, TemplateText::Kind::Body);
    }
    // Final for the template file. For the built-in texts the macros are still unresolved, so
    // InsertFooter measures again; if resolving fails there, these numbers stand and fit the
    // unresolved text.
    measureHeader(m_text);
}

TemplateText MailTemplate::ParseTemplate(const QString &body)
{
    TemplateText t;
    try {
        // Two line ends follow every setting's text, one to close its last line and one for a
        // blank line; an empty setting still adds both.
        const auto text = [](const SettingKey &k) { return withLineBreaks(Settings::Get(k)) + kCrLf + kCrLf; };
        t.append(text(Settings::Greeting), TemplateText::Kind::Template);
        switch (m_ctx.EditorMode) {
        case EditorModes::Reply:
        case EditorModes::ReplyToAddressee:
        case EditorModes::ReplyInOtherArea:
        case EditorModes::Change:
            t.append(text(m_ctx.EditorMode == EditorModes::ReplyInOtherArea ? Settings::Moved
                          : m_ctx.EditorMode == EditorModes::Change         ? Settings::Changed
                                                                            : Settings::Quote),
                     TemplateText::Kind::Template);
            // Marked as body, so a quoted "@CName" or similar in the user's text is not taken for
            // a macro later.
            t.append(body, TemplateText::Kind::Body);
            t.append(kCrLf, TemplateText::Kind::Template);
            break;
        case EditorModes::Forward: {
            // One asterisk and 69 dashes, 70 characters in all.
            const QString rule = QStringLiteral("*") + QString(69, QLatin1Char('-'));
            t.append(tplLine(rule) + tplLine(QStringLiteral("* Forwarded by @CName (@CAddr)")) +
                         tplLine(QStringLiteral("* Area : @OEcho (@ODesc)")) +
                         tplLine(QStringLiteral("* From : @OName, @OAddr (@ODate)")) +
                         tplLine(QStringLiteral("* To   : @DName")) + tplLine(QStringLiteral("* Subj : @Subject")) +
                         tplLine(rule),
                     TemplateText::Kind::Template);
            t.append(body, TemplateText::Kind::Body);
            break;
        }
        default:
            t.append(kCrLf + kCrLf, TemplateText::Kind::Template);
            t.append(body, TemplateText::Kind::Body);
            break;
        }
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::ParseTemplate"));
        t = TemplateText();
        t.append(body, TemplateText::Kind::Body);
    }
    return t;
}

bool MailTemplate::ParseTemplateMacros(TemplateText &text)
{
    // Works on a copy, because resolveMacros can throw after some macros have already been
    // replaced.
    TemplateText t = text;
    try {
        resolveMacros({&t});
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::ParseTemplateMacros"));
        return false;
    }
    text = t;
    return true;
}

// Each value is computed once and put into every text given, so header and footer cannot disagree
// on a date or name. The order of the steps matters where a macro is listed twice or the base is
// reloaded in between.
void MailTemplate::resolveMacros(const QList<TemplateText *> &texts)
{
    const auto R = [&texts](const char *macro, const QString &value) {
        for (TemplateText *t : texts)
            t->replace(TemplatePattern(QString::fromLatin1(macro)), value);
    };
    MessageBase *base = m_ctx.EditorBase;
    R("@ODesc", areaDescription());
    R("@OEcho", m_ctx.echoName);
    // In a forward @CAddr is the address chosen in the window. This has to run before the general
    // @CAddr step below, which then finds none left; in other modes that step puts in the main
    // address.
    if (m_ctx.EditorMode == EditorModes::Forward) {
        R("@CAddr", m_ctx.cboAddress);
        R("@OAddr", base ? base->FromAddr() : QString());
    }
    R("@CName", Settings::Get(Settings::UserName0Editor));
    R("@CAddr", Settings::Get(Settings::MainAddress));
    R("@TFName", m_ctx.txtTo);
    const MessageTime mt = messageTime(false);
    R("@ODate", mt.date);
    // Sits between the two kinds of reads on purpose: the date is taken from the base before the
    // reload, the sender and addressee names after it.
    if (base)
        base->GetHeadesByNum(m_ctx.EditorMsgNum);
    R("@OTime", hms(mt.time));
    R("@OName", base ? base->From() : QString());
    R("@DName", base ? base->rTo() : QString());
    R("@Subject", m_ctx.txtSubj);
}

std::optional<TemplateText> MailTemplate::ParseTemplate_Golded(const QString &body)
{
    const std::optional<QStringList> lines = ReadTextFileLines(m_ctx.programDir + QStringLiteral("/vlr.tpl"));
    if (!lines) {
        noticeFallback(FileProblem::Unreadable);
        return std::nullopt;
    }
    QString source;
    // Only a semicolon in the very first column makes a line a comment; after a blank it is
    // ordinary template text.
    for (const QString &l : *lines)
        if (!l.startsWith(QLatin1Char(';')))
            source += l + kCrLf;

    TemplateText t(source);
    // Adds up the replacements that put the body in. Still zero at the end, the template had no
    // place for it in this mode.
    int placed = 0;
    try {
        const auto R = [&t](const char *pattern, const QString &value) {
            return t.replace(TemplatePattern(QString::fromLatin1(pattern)), value);
        };
        // Line ends put in by the steps stay template text; the body does not.
        const auto lineEnd = [](const QString &ends, const QString &body = QString()) {
            // The two kinds matter to the later steps: their patterns can match the line ends put
            // in here, but cannot cut lines or blank lines out of the body.
            TemplateText v;
            v.append(ends, TemplateText::Kind::Template);
            v.append(body, TemplateText::Kind::Body);
            return v;
        };
        const auto RT = [&t](const char *pattern, const TemplateText &value) {
            return t.replace(TemplatePattern(QString::fromLatin1(pattern)), value);
        };
        MessageBase *base = m_ctx.EditorBase;
        const qint32 mode = m_ctx.EditorMode;
        const QDateTime current = now();
        const QString currentDate = Mod_UnixTime::DateText(current.date());
        const QString currentDateTime = currentDate + QLatin1Char(' ') + macroTime(current.time());

        // The pair goes before the single macros. The " @CTime" step takes the blank in front
        // along with it, so resolving the halves one by one would join date and time.
        R("@CDate @CTime", currentDateTime);
        R("@CDate", currentDate);
        R(" @CTime", hms(currentDateTime));
        R("@TFName", m_ctx.txtTo);
        R("@Subject", m_ctx.txtSubj);
        R("@OEcho", m_ctx.echoName);
        const MessageTime mt = messageTime(true);
        R("@ODate", mt.date);
        if (base)
            base->GetHeadesByNum(m_ctx.EditorMsgNum);
        R("@OTime", hms(mt.time));
        R("@OName", base ? base->From() : QString());
        R("@DName", base ? base->rTo() : QString());

        if (mode == EditorModes::ReplyNoQuote) {
            // Has to come before the bare @Reply is removed: that would leave a plain @Position,
            // which the last step of this branch deletes, and the body would have no place.
            placed += RT("@Reply@Position", lineEnd(QString(), body));
            R("@Reply", QString());
            // The line feed in front of a @Position line stays with the line
            // before: joined to the next line, it would go with a later removal.
            RT("\\n@Position[^\\n]*\\n", lineEnd(QStringLiteral("\n")));
        } else {
            // In the modes a tag is not meant for, everything from the tag to the end of its line
            // goes, line feed included. The same holds for the other tags below.
            R("@Reply[^\\n]*\\n", QString());
        }
        if (mode == EditorModes::Reply || mode == EditorModes::ReplyToAddressee) {
            // As with @Reply, the joined tag is handled before the bare one, but here the body
            // starts on a new line.
            placed += RT("@Quoted@Position", lineEnd(kCrLf, body));
            R("@Quoted", QString());
            RT("\\n@Position[^\\n]*\\n", lineEnd(QStringLiteral("\n")));
        } else {
            R("@Quoted[^\\n]*\\n", QString());
        }
        if (mode == EditorModes::Forward) {
            R("@Forward", QString());
            // A forward puts the body at @Message; a @Position line is turned into an empty line
            // instead.
            placed += RT("@Message", lineEnd(QString(), body));
            RT("\\n@Position[^\\n]*\\n", lineEnd(QStringLiteral("\n") + kCrLf));
            R("@OAddr", base ? base->FromAddr() : QString());
        } else {
            R("@Forward[^\\n]*\\n", QString());
            R("@Message[^\\n]*\\n", QString());
        }
        if (mode == EditorModes::ReplyInOtherArea) {
            R("@Moved", QString());
            // @Moved is already gone, so a line "@Moved@Position" matches here just like a plain
            // "@Position" line. The pattern includes the line feed before it, which is put back,
            // followed by a blank line.
            placed += RT("\\n@Position", lineEnd(QStringLiteral("\n") + kCrLf, body));
        } else {
            R("@Moved[^\\n]*\\n", QString());
        }
        if (mode == EditorModes::Change) {
            R("@Changed", QString());
            // A change takes name and address from the settings. These steps must stay ahead of
            // the general @CName and @CAddr steps below, which use the window's boxes for what is
            // left.
            R("@CName", Settings::Get(Settings::UserName0Editor));
            R("@CAddr", Settings::Get(Settings::MainAddress));
            placed += RT("\\n@Position", lineEnd(QStringLiteral("\n") + kCrLf, body));
        } else {
            R("@Changed[^\\n]*\\n", QString());
        }
        R("@ODesc", areaDescription());
        R("@CName", m_ctx.txtFrom);
        R("@CAddr", m_ctx.cboAddress);
        R("@Comment[^\\n]*\\n", QString());
        // "@Quote" also matches the start of "@Quoted", so this may run only after the @Quoted
        // steps; earlier it would delete the quoted lines and the body's place with them.
        R("@Quote[^\\n]*\\n", QString());
        R("@LoadLanguage[^\\n]*\\n", QString());
        RT("@Position", lineEnd(kCrLf));
        // Matches two line feeds side by side. An ordinary blank line is CR LF CR LF, has a CR
        // between them and stays.
        RT("\\n\\n", lineEnd(kCrLf));
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::ParseTemplate_Golded"));
        return std::nullopt;
    }
    // An empty body cannot be lost, so a template without a place for it is still accepted.
    if (placed == 0 && !body.isEmpty()) {
        noticeFallback(FileProblem::NoPlaceForBody);
        return std::nullopt;
    }
    return t;
}

TemplateText MailTemplate::footer()
{
    const QString address = ownAddress();
    m_originAddress = address;
    TemplateText f;
    f.append(withLineBreaks(Settings::Get(Settings::Signature)) + kCrLf, TemplateText::Kind::Template);
    const QString np = modCommon::getNP();
    if (!np.isEmpty()) {
        f.append(QStringLiteral("... "), TemplateText::Kind::Template);
        // The now-playing text is a value, so an "@" word in a title stays as it is; the tagline
        // setting in the other branch is template text and its macros are resolved.
        f.append(np, TemplateText::Kind::Value);
        f.append(kCrLf, TemplateText::Kind::Template);
    } else if (const QString tag = Settings::Get(Settings::TagLine); !tag.isEmpty()) {
        f.append(QStringLiteral("... ") + tag + kCrLf, TemplateText::Kind::Template);
    }
    const QString origin = Origins::OriginText(m_ctx.programDir, m_ctx.random);
    if (const QString tear = Settings::Get(Settings::TirLine); !tear.isEmpty()) {
        f.append(QStringLiteral("--- ") + tear + kCrLf, TemplateText::Kind::Template);
    } else {
        f.append(QStringLiteral("--- "), TemplateText::Kind::Template);
        f.append(ui::appTitle(), TemplateText::Kind::Value);
        f.append(kCrLf, TemplateText::Kind::Template);
    }
    f.append(Origins::OriginLine(origin, address), TemplateText::Kind::Value);
    return f;
}

// Shorter than the built-in footer: it reads no signature, tagline or tearline setting. The macros
// of this mode are resolved before it is called, so its text is added as plain values.
TemplateText MailTemplate::footer_Golded()
{
    const QString address = ownAddress();
    m_originAddress = address;
    TemplateText f;
    if (const QString np = modCommon::getNP(); !np.isEmpty())
        f.append(QStringLiteral("... ") + np + kCrLf, TemplateText::Kind::Value);
    const QString origin = Origins::OriginText(m_ctx.programDir, m_ctx.random);
    f.append(QStringLiteral("--- ") + ui::appTitle() + kCrLf + Origins::OriginLine(origin, address), TemplateText::Kind::Value);
    return f;
}

void MailTemplate::InsertFooter()
{
    if (m_fileMode) {
        try {
            m_text.append(footer_Golded());
        } catch (const VbError &e) {
            modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::InsertFooter_Golded"));
        }
        return;
    }
    try {
        // Header and footer are resolved apart (no macro spans the line end
        // between them), so that the header's length in the text is known.
        TemplateText header = m_text, tail = footer();
        // The unresolved text is stored first. If resolving throws, the message still has its
        // header, body and footer, with the macros left readable in it.
        m_text.append(tail);
        try {
            resolveMacros({&header, &tail});
        } catch (const VbError &e) {
            modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::ParseTemplateMacros"));
            return;
        }
        m_text = header;
        m_text.append(tail);
        // Measures the resolved header alone, without the tail, so HeaderLength() is where the
        // footer begins. Macro values change the length, which makes the earlier numbers out of
        // date.
        measureHeader(header);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::InsertFooter"));
    }
}
