#pragma once
// The X layer of the key path (its rule: TypeAhead.h, layer 1). Off X it
// only follows which windows Qt holds blocked. Installed once, after the
// application exists, before a screen reader's bridge can have started.
#include <QKeyEvent>

#include <memory>

class QWidget;
class QWindow;

namespace ui {

void InstallModalKeys();

// Keys held back or sent again that Qt has not had yet, or that a screen
// reader's bridge has not given back yet.
int KeysOnTheirWay();

// A filter of the program took for itself a key Qt delivered to a window:
// it counts as delivered.
void KeyDelivered(const QEvent *key);

// A copy of a key that the program sends on: Qt runs the shortcut test (the
// override, then the shortcuts of the window) on a key press the program
// sends, as on one the desktop sends; a copy of the desktop's own event
// would skip it.
std::unique_ptr<QKeyEvent> KeyCopy(const QKeyEvent &key);

// The program's key queue tells, through `waits`, whether keys from the
// desktop must wait before the input method gets them (its rule:
// TypeAhead.h), and KeysMayGoOn() lets them go once it no longer does.
void KeysWaitWhile(bool (*waits)());
void KeysMayGoOn();

// A key a screen reader's bridge took at a window that is gone by the
// reader's answer (a box the key before closed): the bridge gives no copy
// back, and `take` has it instead, in its turn.
void KeysWithoutWindow(void (*take)(std::unique_ptr<QKeyEvent>));

// A screen reader's bridge numbers the keys it takes, in order: how many it
// took so far, the last one it is done with (gave back, or none will come
// back of; all before it are done too), and which one `copy`, a copy it
// gives back now, is (0 for another event).
quint64 KeysTakenByReader();
quint64 KeysBackFromReader();
quint64 KeyFromReader(const QEvent *copy);

// Whether the input method had the desktop key `key` as Qt made it (the
// control focused then took one); `otherwise` for a key this layer did not
// see go on.
bool InputMethodHad(const QKeyEvent &key, bool otherwise);
// The program gave `key` to the input method: when it comes back (ibus and
// fcitx5 give back a key they had no use for, fcitx5 without its time
// stamp), it had it.
void InputMethodGiven(const QKeyEvent &key);

// Whether Qt holds `window` blocked by a box now (Qt's own rule; a popup never is).
bool WindowBlocked(const QWindow *window);

// Whether another program has the keyboard now (the user turned to it). Off X, false.
bool KeyboardElsewhere();

// Gives the keyboard to `next`, a window of the program on screen, at once,
// while a window of the program that has it goes. A desktop's window manager
// turns to the window asked for a moment after the going one is gone, and the
// keys typed in between reach no window at all; so on X the program moves the
// keyboard itself, as the holder of the focus may, and the window manager
// follows. Returns whether it did.
bool HandKeyboardTo(QWidget *next);

} // namespace ui
