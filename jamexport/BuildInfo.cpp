/*
 * Holds one fixed table of texts for each plug-in build and a variable naming the build in force.
 * Texts looks up either table by argument, while AppTitle follows the variable, so SetCurrentBuild
 * has to run before a phone title is wanted.
 */
#include "BuildInfo.h"

namespace jamexport {

namespace {
Build g_build = Build::Palm;
}

const BuildTexts &Texts(Build build)
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const BuildTexts palm{
        QStringLiteral("Palmexport"),
        QStringLiteral("JAM Base To PocketVLR Base Converter"),
        QStringLiteral("Jam To PocketVLR "),
        QStringLiteral("1.0.49"),
        QStringLiteral("PocketVLR Base (*.hbh)|*.hbh|All Files (*.*)|*.*|"),
        QStringLiteral(".hbh"),
        QStringLiteral("hbt"),
    };
    static const BuildTexts phone{
        QStringLiteral("Phonexport"),
        QStringLiteral("JAM Base To Mobile VLR Base Converter"),
        QStringLiteral("Jam To MobileVLR "),
        QStringLiteral("1.0.39"),
        QStringLiteral("MobileVLR Base (*.mbh)|*.mbh|All Files (*.*)|*.*|"),
        QStringLiteral(".mbh"),
        QStringLiteral("mbt"),
    };
    return build == Build::Palm ? palm : phone;
}

Build CurrentBuild() { return g_build; }
void SetCurrentBuild(Build build) { g_build = build; }
QString AppTitle() { return Texts(g_build).library; }

} // namespace jamexport
