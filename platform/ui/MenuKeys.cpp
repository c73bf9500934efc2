#include "MenuKeys.h"

#include <QAction>
#include <QKeyEvent>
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

bool IsContextMenuKey(const QKeyEvent &k)
{
    const Qt::KeyboardModifiers mods = k.modifiers() & ~Qt::KeypadModifier;
    return (k.key() == Qt::Key_Menu && mods == Qt::NoModifier) || (k.key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

void PopupByKeys(QMenu *menu, const QPoint &global)
{
    if (!menu)
        return;
    menu->popup(global);
    HighlightFirstEntry(menu);
}

} // namespace ui
