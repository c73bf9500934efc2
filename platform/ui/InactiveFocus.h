#pragma once
// Qt's item views tell a screen reader of a focus move whenever their current
// row changes, also in a window that is not the active one, where nothing has
// the focus. While a QuietInactiveFocus lives, such focus events are dropped;
// every other event, and every focus move in the active window (a box raised
// meanwhile), is told as always.
#include <QAccessible>

namespace ui {

class QuietInactiveFocus {
public:
    QuietInactiveFocus();
    ~QuietInactiveFocus();
    QuietInactiveFocus(const QuietInactiveFocus &) = delete;
    QuietInactiveFocus &operator=(const QuietInactiveFocus &) = delete;

private:
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace ui
