#pragma once
// Keys of a window's toolbar. The toolbar is one stop of the Tab order: the
// button last reached takes the focus, Left and Right (Home, End) go from
// button to button, Space and Enter press it, and Down, Alt+Down or F4 open
// its drop-down menu. A click leaves the focus where it was.
class QToolBar;
class QWidget;

namespace ToolBarKeys {
// Call once the toolbar holds its buttons. Each button is named for a screen
// reader by its tooltip.
void Install(QToolBar *bar);
// Moves the toolbar's buttons in the Tab order to just before `next`.
void PlaceBefore(QToolBar *bar, QWidget *next);
} // namespace ToolBarKeys
