#pragma once
// Esc and Enter for a window that is not a dialog: acting on the keys no
// control of the window took for itself.
#include <QObject>
#include <functional>

class QWidget;

namespace ui {

// Esc runs `escape`; Enter or Return presses the focused push button, or
// else runs `enter` (the window's default button). Either may be empty.
void InstallWindowKeys(QWidget *window, std::function<void()> escape, std::function<void()> enter);

} // namespace ui
