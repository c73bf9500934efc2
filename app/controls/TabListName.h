#pragma once
// A tab strip named in the accessibility tree by a name of its own. Qt names a
// tab list after the tab it shows, and no event tells a screen reader when
// that changes: it goes on reading the first tab's name for the list.
#include <QString>

class QTabBar;

namespace TabListName {

// Gives the strip its name; call it before its first tab is added (a screen
// reader already running meets the strip from then on). Its tabs stay page
// tabs named by their captions, each selected by its press action.
void set(QTabBar *bar, const QString &name);

} // namespace TabListName
