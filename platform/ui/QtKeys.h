#pragma once
// What the key path needs of Qt that Qt keeps private: its input method and
// its window-system event handler.
#include <QKeyEvent>

#include <functional>

class QWindow;

namespace ui::qtkeys {

// Qt's input method when one works (ibus, fcitx5, Qt's compose context).
QObject *InputMethod();
// Whether the input method takes the keys of the focused control now.
bool InputMethodTakesKeys();
// Gives `key` to the input method as Qt gives it a desktop key; returns whether it took it.
bool GiveToInputMethod(const QKeyEvent &key);
// Whether a key from the window system waits in Qt's queue.
bool KeysQueued();
// Runs `then` once the events now in Qt's queue from the window system are through (for `window`).
void AfterQueuedKeys(QWindow *window, std::function<void()> then);
// Whether a box blocks `window` now (Qt's own rule), and which.
bool WindowBlocked(const QWindow *window, QWindow **box = nullptr);

// Each key from the window system goes to `keep` first, before Qt's shortcut
// test, with no window when its window is gone; a key it keeps goes no further. A key for a window a box blocks then
// goes to the box (Qt would drop it).
void HandleDesktopKeys(std::function<bool(QWindow *, const QKeyEvent &)> keep);
// Each activation of a window from the window system goes to `hold` first; one
// it holds goes no further (Activate gives it again later).
void HandleActivations(std::function<bool(QWindow *)> hold);
void Activate(QWindow *window);
// The input method's calls about keys still unanswered (its D-Bus calls).
QList<QObject *> InputMethodCalls();

} // namespace ui::qtkeys
