#pragma once
// The 24 positions of the navigation toolbar: push buttons with a picture and
// a tool tip, and separators. Positions are numbered from 1.
#include <QString>

namespace NavigationButtons {

constexpr int Count = 24;

struct Button {
    int index = 0;
    const char *toolTip = nullptr; // UTF-8; null for a separator
    int picture = 0;
    const char *iconName = nullptr; // freedesktop icon name
    bool separator() const { return toolTip == nullptr; }
};

// Position i (1..24).
const Button &at(int index);

// A click acts only with a current message, except for search, new message,
// multi-area mail and the address book.
bool Acts(int index, qint32 currentMsgNum);

// Buttons whose command needs the base object of the open area.
bool NeedsBase(int index);

} // namespace NavigationButtons
