#pragma once
// Pictures and lines that only decorate a window: a screen reader passes over
// them, as it does over what is not shown.
class QWidget;

namespace Decoration {

// Marks a widget as decoration; call it before the widget is first shown.
void mark(QWidget *w);

} // namespace Decoration
