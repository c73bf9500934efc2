#pragma once
// Quoting of a reply in the FidoNet manner: each line gets a blank, the quoted
// person's initials and ">"; lines that were quotes already get one ">" more.
#include "TemplateContext.h"

#include <QString>
#include <QStringList>

// The first characters of the successive matches of "(.)(\w+)(.)" in the name
// (\w: ASCII letters, digits, "_"). "Ivan Petrov" gives "IP"; a name without
// ASCII letters gives none.
QString Initials(const QString &name);

// The quoted text of the lines of the message replied to (EditorBase's message
// EditorMsgNum), each output line ended by CR LF; the lines are rewritten with
// their deepened quote marks. Empty and control lines are left out. In mode 2
// the addressee is quoted, otherwise the sender. Failures are shown with
// ReportError and give an empty text.
QString Citat(QStringList &Lines, const TemplateContext &ctx);
