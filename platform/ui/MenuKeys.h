#pragma once
// A menu opened by a key starts on an entry, so a screen reader reads one at
// once and Enter runs it; a menu opened by the mouse starts on none.
class QKeyEvent;
class QMenu;
class QPoint;

namespace ui {

// Shows `menu` at `global` (a point on the screen) with its default entry
// highlighted, or its first that acts when the default is missing or off.
void PopupByKeys(QMenu *menu, const QPoint &global);
// The same for a menu already shown.
void HighlightFirstEntry(QMenu *menu);
// The menu key or Shift+F10 (from the keypad too): the keyboard's right click.
bool IsContextMenuKey(const QKeyEvent &k);

} // namespace ui
