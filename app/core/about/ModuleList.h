#pragma once
// The list of working modules shown in the about box.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

// Gives one module's About text; throws (VbError or any std::exception) when it fails.
using AboutSource = std::function<QString()>;

struct ModuleSources {
    AboutSource echoReader;     // the echo-area reader
    QList<AboutSource> plugins; // in menu order
    AboutSource addressBook;
};

// "1. " and the reader's text, then "2. ", "3. "... for the plug-ins, and the
// address book last; lines end in CR LF, the last one without. A module whose
// About fails (or that is not set) is left out; the others keep their numbers.
QString BuildModuleList(const ModuleSources &sources);

// Reads About of an object late-bound: its property, else an invokable
// member; VbError 91 when the object is gone, 438 when it has no About.
AboutSource AboutSourceOf(QObject *object);
