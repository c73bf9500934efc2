#pragma once
// Roles the message lists answer besides the display texts.
#include <Qt>

namespace ListRoles {
enum : int {
    Position = Qt::UserRole + 1, // message position in the open base
    Tag,                         // MessageRowTag: letter, position, letter ("r17r")
    Icon,                        // 1 unread, 2 read, 3 moderator or own, 4 deleted
    Bold,                        // true for the bold rows
    ColorValue,                  // the row's colour as a signed 32-bit BGR value, or invalid
};
}
