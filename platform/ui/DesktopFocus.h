#pragma once
// Which window has the keyboard, as the X desktop sees it (off X, nothing).
// Installed once, after the application exists.
#include <cstdint>

class QWidget;
class QWindow;
struct xcb_connection_t;

namespace ui {

void InstallDesktopFocus();

// Whether another program has the keyboard now (the user turned to it). Off X, false.
bool KeyboardElsewhere();

// The X time of the key the program handles now (Qt's compose context makes
// its text while Qt handles that key, before the keys typed earlier reach the program).
uint32_t KeyTimeNow();

// The program's window that has the X input focus now, if any.
QWindow *KeyboardHolder();

// Gives the keyboard to `next`, a window of the program on screen, at once, as
// a window of the program that has it goes: a window manager turns to the one
// asked for only after the going one is gone, and keys typed in between would
// reach no window. So the program moves the keyboard itself, as the holder of the
// focus may on X, and the window manager follows. Returns whether it did.
// Once `from` is off screen, it gives it to `next` again.
bool HandKeyboardTo(const QWidget *from, QWidget *next);

// The X server the program talks to (none off X).
xcb_connection_t *XConnection();

} // namespace ui
