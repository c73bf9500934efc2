#pragma once
// The two boxes through which the program reports failures.
#include <QString>

namespace modErrors {

// "Error #n", "Location: ...", "Description: ..." and, when info is given,
// "Info: ..."; warning icon, system-modal, titled with the application title.
// Releases a frozen window first.
void ReportError(qint32 number, const QString &description, const QString &location, const QString &info = QString());

// A failed system call: "Error #code in location" and the system's text for
// the code (errno here). Shows nothing for code 0.
void ShowSystemError(qint32 code, const QString &location);

// The texts of both boxes, for callers that show them elsewhere.
QString ReportErrorText(qint32 number, const QString &description, const QString &location, const QString &info);
QString SystemErrorText(qint32 code, const QString &location);

} // namespace modErrors
