#pragma once
// Keys the desktop sends to a window of the program that a box blocks go to
// the box. A desktop turns to a box a moment after it is shown, and the keys
// typed meanwhile are still sent to the window behind it; Qt drops every key
// of a blocked window, so Return typed ahead for "Сообщение сохранено." or the
// next reply's F4 would be lost without a trace. Only the X desktop sends them
// so; elsewhere this does nothing. Called once, after the application exists.
namespace ui {

void InstallModalKeys();

} // namespace ui
