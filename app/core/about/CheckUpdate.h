#pragma once
// The update check of the main program: fetches the newest build's
// description from the update server and, on request, its archive.
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace modCommon {

// Runs the check against the server named in Options\UpdateServer; every
// outcome is a message box, but for "Отмена" in a download's progress window.
// Files go to UserDataDir() + "/tmp", which each check empties first.
// Nothing downloaded is unpacked or started.
void CheckUpdate();

// Largest replies taken from the server: a download past its limit fails
// and leaves nothing behind.
inline constexpr qint64 kMaxUpdateDescriptionBytes = 64 * 1024;
inline constexpr qint64 kMaxUpdateArchiveBytes = 8 * 1024 * 1024;

// A download that receives nothing for this long fails ("no data for N s").
inline int UpdateStallMs = 30000;

// Folder that holds update.txt and the archive.
QString UpdateTmpDir();

// "major.minor.revision" as three numbers; nullopt for any other text.
std::optional<std::array<qint64, 3>> ParseBuildNumber(const QString &text);
// Lines of a text with LF, CR LF or CR line ends; a final line end adds no empty line.
QStringList SplitTextLines(const QString &text);

} // namespace modCommon
