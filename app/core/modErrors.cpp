/*
 * Formats and shows two kinds of failure: program errors with a number, place and description, and
 * system errors looked up by their errno code. Each box function gets its text from a separate
 * builder, so the wording stays the same when a caller shows that text elsewhere.
 */
#include "modErrors.h"

#include "Ui.h"

#include <cstring>
#include <string.h>

namespace modErrors {

QString ReportErrorText(qint32 number, const QString &description, const QString &location, const QString &info)
{
    QString text = QStringLiteral("Error #") + QString::number(number) + QStringLiteral("\r\nLocation: ") + location
        + QStringLiteral("\r\nDescription: ") + description;
    if (!info.isEmpty())
        text += QStringLiteral("\r\nInfo: ") + info;
    return text;
}

void ReportError(qint32 number, const QString &description, const QString &location, const QString &info)
{
    // Must come before the box: a window still frozen would not repaint while the modal box is
    // open.
    ui::LockWindowUpdate(nullptr);
    ui::MsgBox(ReportErrorText(number, description, location, info), ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);
}

namespace {
// The system's text for an error code; empty when it has none.
QString systemText(qint32 code)
{
    if (code <= 0)
        return QString();
    char buf[200] = {};
    // GNU strerror_r returns the text, which may not be buf.
    const char *s = strerror_r(code, buf, sizeof buf);
    const QString text = QString::fromLocal8Bit(s ? s : "");
    // The C library answers an unknown code with a generic text; dropping it lets SystemErrorText
    // put its own sentence there.
    if (text.startsWith(QLatin1String("Unknown error")))
        return QString();
    return text;
}
} // namespace

QString SystemErrorText(qint32 code, const QString &location)
{
    // Code 2 in "X" gives "Error #2 in X" and the system's text for ENOENT; zero and negative
    // codes get the fallback sentence.
    QString desc = systemText(code);
    if (desc.isEmpty())
        desc = QStringLiteral("There is no error description for this code.");
    return QStringLiteral("Error #") + QString::number(code) + QStringLiteral(" in ") + location
        + QStringLiteral("\r\nDescription: ") + desc;
}

void ShowSystemError(qint32 code, const QString &location)
{
    if (code == 0)
        return;
    ui::MsgBox(SystemErrorText(code, location), ui::vbOKOnly | ui::vbCritical | ui::vbSystemModal);
}

} // namespace modErrors
