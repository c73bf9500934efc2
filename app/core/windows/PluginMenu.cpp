/*
 * Keeps a sparse, index-ordered set of menu entries and reports a chosen one by its index. Each
 * entry pairs a QAction, which the menu shows, with a MenuEntry, through which callers change it.
 * Both are children of this object, and the map only finds them. Entry 0 is made by the
 * constructor and must stay, since load() copies from it.
 */
#include "PluginMenu.h"

#include "ComObject.h"

#include <memory>

PluginMenu::PluginMenu(QMenu *menu, QObject *parent) : QObject(parent), m_menu(menu)
{
    setObjectName(QStringLiteral("mnuPlugins"));
    auto *a = new QAction(this);
    if (m_menu)
        m_menu->addAction(a);
    connect(a, &QAction::triggered, this, [this] { emit clicked(0); });
    m_entries.insert(0, new MenuEntry(a, this));
}

PluginMenu::~PluginMenu() = default;

QObject *PluginMenu::item(int index)
{
    MenuEntry *e = m_entries.value(index);
    if (!e)
        com::RaiseError(this, 340, QStringLiteral("Control array element '%1' doesn't exist").arg(index));
    return e;
}

void PluginMenu::load(int index)
{
    if (m_entries.contains(index)) {
        com::RaiseError(this, 360, QStringLiteral("Object already loaded"));
        return;
    }
    if (index < 0) {
        com::RaiseError(this, 9, QStringLiteral("Subscript out of range"));
        return;
    }
    QAction *first = m_entries.value(0)->action();
    auto *a = new QAction(first->text(), this);
    a->setEnabled(first->isEnabled());
    if (m_menu) {
        // Keep the entries in index order.
        auto next = m_entries.upperBound(index);
        // With 0, 2 and 5 loaded, entry 3 goes before 5. A null position appends at the end.
        m_menu->insertAction(next == m_entries.end() ? nullptr : (*next)->action(), a);
    }
    connect(a, &QAction::triggered, this, [this, index] { emit clicked(index); });
    m_entries.insert(index, new MenuEntry(a, this));
}

void PluginMenu::unload(int index)
{
    // Entry 0 is refused like an unknown index, so load() can always read its action.
    if (index == 0 || !m_entries.contains(index)) {
        com::RaiseError(this, 340, QStringLiteral("Control array element '%1' doesn't exist").arg(index));
        return;
    }
    std::unique_ptr<MenuEntry> e(m_entries.take(index));
    // Deleting the action also takes it out of the menu.
    std::unique_ptr<QAction> action(e->action());
}

// Gaps are counted too: 0, 1 and 5 give 6.
int PluginMenu::count() const { return m_entries.isEmpty() ? 0 : m_entries.lastKey() + 1; }

QStringList PluginMenu::captions() const
{
    QStringList l;
    for (MenuEntry *e : m_entries)
        l << e->Caption();
    return l;
}
