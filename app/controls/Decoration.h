#pragma once
// Pictures, lines and shadows that only decorate a window, and status labels
// while they show nothing: a screen reader passes over them, as it does over
// what is not shown.
class QLabel;
class QWidget;

namespace Decoration {

// Marks a widget as decoration; call it before the widget's text or picture
// is set (a screen reader already running meets it from then on).
void mark(QWidget *w);
// A label that reads as not shown while its text is empty, and by its text
// when it has one.
void markWhileEmpty(QLabel *label);

} // namespace Decoration
