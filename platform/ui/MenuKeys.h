#pragma once
// A menu opened by a key starts on an entry, so a screen reader reads one at
// once and Enter runs it; a menu opened by the mouse starts on none. Closed
// with Escape, it tells the reader where the focus is again.
class QKeyEvent;
class QMenu;
class QPoint;
class QWidget;

namespace ui {

// Shows `menu` at `global` (a point on the screen) with its default entry
// highlighted, or its first that acts when the default is missing or off.
void PopupByKeys(QMenu *menu, const QPoint &global);
// The same for a menu already shown.
void HighlightFirstEntry(QMenu *menu);
// The menu key or Shift+F10 (from the keypad too): the keyboard's right click.
bool IsContextMenuKey(const QKeyEvent &k);
// Once `menu` closes with no entry chosen (Escape), the control that has the
// focus (in a list, its current row) is announced as focused again: the
// focus never left it, so Qt tells the reader nothing. PopupByKeys and
// HighlightFirstEntry do this already.
void ReturnFocusOnEscape(QMenu *menu);
// Announces `w` (in a list, its current row) as focused.
void AnnounceFocus(QWidget *w);
// For the whole program: a menu shown while the keyboard's context-menu
// request (the menu key, Shift+F10) is handled starts on an entry; Qt's own
// menus of text boxes included. Once for the application.
void HighlightMenusOpenedByKeys();

} // namespace ui
