#pragma once
// Paths from configuration files are written for a file system that ignores
// case and separates folders with "\". Every open of a configured path goes
// through ResolvePath.
#include <QString>

// "\" read as a folder separator; a file or folder not found under its exact
// name is looked up without regard to case, level by level. Returns the path
// that exists, or the path with "/" separators when nothing matches. The work
// grows with the path's length, never faster; a path longer than the system's
// limit is given back unresolved (its open then fails).
QString ResolvePath(const QString &configured);

// Whether a path is longer than the system allows (PATH_MAX bytes with its end),
// and the error text that refuses it.
bool PathTooLong(const QString &path);
QString PathTooLongText(const QString &path);

// Joins a folder and a name with "/".
QString JoinPath(const QString &folder, const QString &name);
