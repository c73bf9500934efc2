#pragma once
// The origin line: " * Origin: ", a text from the user's list Origin.txt in
// the program folder, and the user's address in parentheses.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Origins {

// The text when the list gives none.
inline const QString kFallbackOrigin = QStringLiteral("...CONNECT 220 Вольт/MNP5/V42Bis =:-E");
// What the picker shows when the list cannot be read.
inline const QString kNoOrigin = QStringLiteral("No Origin!");
// FidoNet origin lines are at most this long.
constexpr qsizetype kMaxOriginLine = 79;

// The texts of the list, blank lines left out; nullopt when the file cannot be read.
std::optional<QStringList> ReadOrigins(const QString &programDir);

// One text of the list: k = r * (n - 1) rounded half to even, r from the random
// source in [0, 1); the first and the last text come half as often as the
// others. The fallback text for an empty list.
QString PickOrigin(const QStringList &origins, const std::function<double()> &random);

// A text drawn from the list of the folder (the fallback when it gives none).
// An empty random source uses the system's generator.
QString OriginText(const QString &programDir, const std::function<double()> &random);

// " * Origin: ", the text, " (", the address, ")"; the text is shortened from
// its end so that the line is at most 79 characters.
QString OriginLine(const QString &origin, const QString &address);

// The editor's Origin: in the last origin line of the text (" Origin:", its
// text, a blank and the bracketed address), the text becomes a blank, the new
// text and a blank; the line is then cut to 79 characters as above. Only that
// line changes. Nothing changes when there is no origin line or it has no text.
QString ReplaceOrigin(const QString &messageText, const QString &newOrigin);

} // namespace Origins
