#pragma once
// A list whose rows carry tick boxes reads to a screen reader as a list of
// check boxes: each tickable cell has the check box role with its checked
// state, and ticking or clearing one is announced.
class QAbstractItemView;

namespace ui {

// Call right after creating the view (a list or tree view), before showing it.
void AnnounceTicksOf(QAbstractItemView *view);

} // namespace ui
