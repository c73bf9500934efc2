#pragma once
// Paths from configuration files are written for a file system that ignores
// case and separates folders with "\". Every open of a configured path goes
// through ResolvePath.
#include <QString>

// "\" read as a folder separator; a file or folder not found under its exact
// name is looked up without regard to case, level by level. Returns the path
// that exists, or the path with "/" separators when nothing matches.
QString ResolvePath(const QString &configured);

// Joins a folder and a name with "/".
QString JoinPath(const QString &folder, const QString &name);
