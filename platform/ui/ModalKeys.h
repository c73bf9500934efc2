#pragma once
// No key the X desktop sends is lost between the program's windows. Qt drops
// a key whose window a box blocks, or that has closed or gone, by the time it
// hands the key on; a desktop turns to a box or to the window that comes back
// a moment after the change, and keys typed meanwhile (Return typed ahead for
// "Сообщение сохранено.", the next reply's F4) went that way. Such keys are
// held, in order, until a window that takes them has the focus, and reach it
// one at a time. Elsewhere than on X this does nothing. Called once, after the
// application exists.
class QWidget;
class QWindow;

namespace ui {

void InstallModalKeys();

// Keys held back or sent again that Qt has not had yet.
int KeysOnTheirWay();

// A filter of the program took a key Qt handed to a window for itself: it
// counts as handed on.
void KeyHandedOn();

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
