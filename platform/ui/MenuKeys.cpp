#include "MenuKeys.h"

#include <QAction>
#include <QMenu>

namespace ui {

namespace {

bool acts(const QAction *a) { return a && a->isEnabled() && a->isVisible() && !a->isSeparator(); }

} // namespace

void HighlightFirstEntry(QMenu *menu)
{
    if (!menu || !menu->isVisible())
        return;
    QAction *first = acts(menu->defaultAction()) ? menu->defaultAction() : nullptr;
    for (QAction *a : menu->actions())
        if (!first && acts(a))
            first = a;
    // Set once the menu is up: the screen reader hears the menu, then its entry.
    if (first)
        menu->setActiveAction(first);
}

void PopupByKeys(QMenu *menu, const QPoint &global)
{
    if (!menu)
        return;
    menu->popup(global);
    HighlightFirstEntry(menu);
}

} // namespace ui
