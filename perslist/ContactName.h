#pragma once
// A contact's name in the three boxes of the contact dialog and back.
#include <QString>

namespace ContactName {

struct Parts {
    QString first, middle, last;
    bool operator==(const Parts &) const = default;
};

// Trimmed, then cut at every single blank: one word is the first name, two
// are first and last name, three or more give first, middle and last name
// from the first three words. Two blanks in a row make an empty word.
Parts split(const QString &name);
// First, middle and last name joined with blanks; no middle name, no blank for it.
QString join(const Parts &parts);

} // namespace ContactName
