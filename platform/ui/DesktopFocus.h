#pragma once
// Which window has the keyboard, as Qt and the X desktop see it. Off X it
// only follows which windows Qt has blocked. Installed once, after the
// application exists.
#include <cstdint>

class QWidget;
class QWindow;
struct xcb_connection_t;

namespace ui {

void InstallDesktopFocus();

// Whether Qt has `window` blocked by a box now (Qt's own rule; a popup never is).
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

// The X server the program talks to (none off X), and the program's window with an X id.
xcb_connection_t *XConnection();
QWindow *WindowOfX(uint32_t id);

} // namespace ui
