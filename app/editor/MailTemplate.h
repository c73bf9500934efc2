#pragma once
// Builds the text of a new message, reply, forward or change around its body:
// the header from the user's templates, then the footer (signature, tagline or
// now-playing line, tearline, origin). Two template modes: the built-in texts
// of Options\Template, or the template file vlr.tpl of the program folder
// (Options\Template\GoldedTemplate "1").
//
// Macros are resolved only in text that comes from a template; the body, the
// values put in for macros, the now-playing line and the origin are kept as
// written. A template file that cannot be read, or that would lose a non-empty
// body, gives way to the built-in texts for the whole message (said once per run).
//
// The editor window, per opening: fill a TemplateContext from its boxes and the
// area selected in the main window; take the body (EditorRules::OpeningBody; a
// body under 4 characters is dropped); then InsertHeader(body), InsertFooter(),
// and put Text() into the text box; OriginAddress() is the address the origin
// line carries.
#include "TemplateContext.h"
#include "TemplateText.h"

#include <QString>
#include <optional>

class MailTemplate {
public:
    explicit MailTemplate(TemplateContext ctx);

    // The text becomes the header built around the body.
    void InsertHeader(const QString &body);
    // Appends the footer; in the built-in mode then resolves the macros.
    void InsertFooter();

    // The message text, CR LF line ends.
    QString Text() const;
    // Where the header that InsertHeader built ends in Text(), macros resolved
    // as the footer resolved them, and where its body ends (-1: no body).
    qsizetype HeaderLength() const { return m_headerLength; }
    qsizetype BodyEnd() const { return m_bodyEnd; }
    // The own address written into the origin line (set by InsertFooter).
    QString OriginAddress() const { return m_originAddress; }
    // True when the template file is in use for this message.
    bool UsesTemplateFile() const { return m_fileMode; }

    // The built-in header around the body, macros unresolved.
    TemplateText ParseTemplate(const QString &body);
    // The template file's header around the body, everything resolved;
    // nullopt when the file cannot be read or has no place for the body.
    std::optional<TemplateText> ParseTemplate_Golded(const QString &body);
    // Resolves the built-in mode's macros; on a failure the text stays as it was.
    bool ParseTemplateMacros(TemplateText &text);

    // The fallback notice is shown once per run; tests start afresh.
    static void resetFallbackNoticeForTesting();

private:
    enum class FileProblem { Unreadable, NoPlaceForBody };
    void noticeFallback(FileProblem problem);
    // Resolves the macros in each text with the same values; throws on a failure.
    void resolveMacros(const QList<TemplateText *> &texts);
    // Notes where the header and its body end in Text().
    void measureHeader(const TemplateText &header);
    TemplateText footer();
    TemplateText footer_Golded();
    QString areaDescription() const;
    QString ownAddress() const;
    // Date and time text of the message worked on, read before its header is reloaded.
    struct MessageTime {
        QString date, time;
    };
    MessageTime messageTime(bool fileMode) const;

    TemplateContext m_ctx;
    TemplateText m_text;
    QString m_originAddress;
    qsizetype m_headerLength = 0, m_bodyEnd = -1;
    bool m_fileMode = false;
};
