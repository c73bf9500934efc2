#pragma once
// What the key path needs of Qt that Qt keeps private: its input method and
// its queue of keys from the window system.
#include <QKeyEvent>

#include <memory>

class QWindow;

namespace ui::qtkeys {

// Qt's input method when one works (ibus, fcitx5, Qt's compose context).
QObject *InputMethod();
// Whether the input method takes the keys of the focused control now.
bool InputMethodTakesKeys();
// Gives `key` to the input method as Qt gives it a desktop key; returns whether it took it.
bool GiveToInputMethod(const QKeyEvent &key);

// Whether Qt has a key from the window system queued.
bool KeyQueued();
// Takes the first key Qt has queued when it is for `window`: into `key`, or (none) delivered now.
bool TakeQueuedKey(const QWindow *window, std::unique_ptr<QKeyEvent> *key);

// A key sent to a window a box blocks goes to the box while an input method works (Qt would drop it).
void KeysOfBlockedWindowsToTheirBox();

} // namespace ui::qtkeys
