#pragma once
// A failure with a run-time error number and description. Thrown inside a
// procedure and caught at its boundary, where ReportError shows it; it never
// leaves a member that the windows or another library call.
#include <QString>
#include <exception>

struct VbError : std::exception {
    qint32 number = 0;
    QString description;

    VbError(qint32 n, QString d = QString()) : number(n), description(d.isEmpty() ? standardDescription(n) : std::move(d)) {}
    const char *what() const noexcept override { return "VbError"; }

    // The run-time library's wording for the numbers the program uses.
    static QString standardDescription(qint32 n);
};

// Error numbers the program tests or names.
namespace VbErr {
constexpr qint32 InvalidArgument = 5, Overflow = 6, OutOfMemory = 7, SubscriptOutOfRange = 9, TypeMismatch = 13,
                 FileNotFound = 53, PathFileAccess = 75, PathNotFound = 76, ObjectNotSet = 91, AlreadyLoaded = 360,
                 CantCreateObject = 429, NoSuchMember = 438, InvalidPicture = 480;
constexpr qint32 ModuleNotFound = qint32(0x8007007E);
} // namespace VbErr
