/*
 * Maps a run-time error number to a fixed English text, with one fallback for numbers the switch
 * does not list, so a caller gets a non-empty description whatever it passes.
 */
#include "VbError.h"

QString VbError::standardDescription(qint32 n)
{
    switch (n) {
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 6: return QStringLiteral("Overflow");
    case 7: return QStringLiteral("Out of memory");
    case 9: return QStringLiteral("Subscript out of range");
    case 11: return QStringLiteral("Division by zero");
    case 13: return QStringLiteral("Type mismatch");
    case 52: return QStringLiteral("Bad file name or number");
    case 53: return QStringLiteral("File not found");
    case 57: return QStringLiteral("Device I/O error");
    case 61: return QStringLiteral("Disk full");
    case 62: return QStringLiteral("Input past end of file");
    case 63: return QStringLiteral("Bad record number");
    case 70: return QStringLiteral("Permission denied");
    case 75: return QStringLiteral("Path/File access error");
    case 76: return QStringLiteral("Path not found");
    case 91: return QStringLiteral("Object variable or With block variable not set");
    case 360: return QStringLiteral("Object already loaded");
    case 429: return QStringLiteral("ActiveX component can't create object");
    case 438: return QStringLiteral("Object doesn't support this property or method");
    case 480: return QStringLiteral("Can't create AutoRedraw image");
    // The cast is needed because 0x8007007E does not fit a signed 32-bit value; it becomes
    // -2147024770, the number that VbErr::ModuleNotFound holds.
    case qint32(0x8007007E): return QStringLiteral("The specified module could not be found.");
    // Numbers such as 450 and 383 end up here, so code that wants a specific text for them must
    // supply it, as fail() does in the late binding.
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}
