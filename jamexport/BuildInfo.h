#pragma once
// What tells the two plug-ins apart: texts, version, filter and extension.
// Both are built from one source set; each library says which one it is.
#include <QString>

namespace jamexport {

enum class Build { Palm, Phone };

struct BuildTexts {
    QString library;      // file name without extension, also the ProgID prefix
    QString about;
    QString menuPrefix;   // followed by the version
    QString version;      // major.minor.revision
    QString filter;       // save dialog filter, "|"-separated
    QString extension;    // of the index file
    QString textExtension;
};

const BuildTexts &Texts(Build build);

// The build of the library this code runs in, and its title for boxes.
Build CurrentBuild();
void SetCurrentBuild(Build build);
QString AppTitle();

} // namespace jamexport
