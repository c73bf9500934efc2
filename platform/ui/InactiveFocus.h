#pragma once
// A go-to under way: a command that shows its target in another window (a
// search hit in the main window's list) while its own window is still the
// active one. The list's moves meanwhile are not told (its window is not
// active); once the go-to has ended, the first focus told, the list's as its
// window comes back, is told as the focus of the row it stands on.
// A marker for the reader handler (ReaderSupport.h); it swaps no hook.

namespace ui {

class QuietInactiveFocus {
public:
    QuietInactiveFocus();
    ~QuietInactiveFocus();
    QuietInactiveFocus(const QuietInactiveFocus &) = delete;
    QuietInactiveFocus &operator=(const QuietInactiveFocus &) = delete;
};

} // namespace ui
