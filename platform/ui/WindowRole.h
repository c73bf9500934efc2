#pragma once
// A window built on a plain widget reads to a screen reader as a window
// (a frame), not as a filler inside something else.
class QWidget;

namespace ui {

void AnnounceAsWindow(QWidget *window);

} // namespace ui
