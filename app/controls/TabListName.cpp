/*
 * Replaces Qt's accessibility interface for tab bars that carry a name property; other bars are
 * left to Qt. set registers the factory and stores the name, the factory builds a
 * TabListAccessible, and that one makes a TabAccessible when a child is first asked for. Tabs are
 * known by index and hold no text of their own: caption, state and position are read from the bar
 * at each query. The list owns its tab interfaces through their registered ids and deletes them
 * with itself.
 */
#include "TabListName.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTabBar>
#include <map>

namespace {

const char kProperty[] = "vlrTabListName";

QString withoutMnemonic(QString text)
{
    // The ++i after a removal steps over the next character, so "Save && &Exit" becomes "Save &
    // Exit": the pair loses one sign and the lone one goes.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('&'))
            text.remove(i, 1); // "&&" keeps its second '&'
    return text;
}

// One tab of the strip: a page tab, selected by its press action.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabAccessible(QTabBar *bar, int index) : m_bar(bar), m_index(index) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    // The bar may be gone or have fewer tabs than when this was made. text, rect, state and
    // doAction check here before they touch it.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    // A tab is no QObject, which is why the list registers this interface by hand.
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (t) {
        case QAccessible::Name: {
            const QString name = m_bar->accessibleTabName(m_index);
            return name.isEmpty() ? withoutMnemonic(m_bar->tabText(m_index)) : name;
        }
        case QAccessible::Description: return m_bar->tabToolTip(m_index);
        default: return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QRect r = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_bar->currentIndex() == m_index;
        // Focus belongs to the bar as a whole and is reported on the selected tab.
        s.focused = s.selected && m_bar->hasFocus();
        s.disabled = !m_bar->isTabEnabled(m_index);
        // A tab scrolled out of the strip counts as invisible too: its rectangle no longer meets
        // the bar's.
        s.invisible = !m_bar->isVisible() || !m_bar->isTabVisible(m_index)
                      || !m_bar->rect().intersects(m_bar->tabRect(m_index));
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid() && m_bar->isTabEnabled(m_index))
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

// The strip: a page tab list named by its own name, its tabs as children.
class TabListAccessible : public QAccessibleWidget {
public:
    explicit TabListAccessible(QTabBar *bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TabListAccessible() override
    {
        // Registered interfaces stay in Qt's cache until deleted by id; they have no object whose
        // end would remove them.
        for (const auto &[index, id] : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->property(kProperty).toString();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return bar()->count(); }
    QAccessibleInterface *child(int index) const override
    {
        // Checked before the lookup, as m_tabs can still hold entries for tabs since removed.
        if (index < 0 || index >= bar()->count())
            return nullptr;
        // The same index gives back the same interface, so indexOfChild can compare pointers.
        if (const auto it = m_tabs.find(index); it != m_tabs.end())
            return QAccessible::accessibleInterface(it->second);
        auto *tab = new TabAccessible(bar(), index);
        m_tabs[index] = QAccessible::registerAccessibleInterface(tab);
        return tab;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (const auto &[index, id] : m_tabs)
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint p = bar()->mapFromGlobal(QPoint(x, y));
        const int index = bar()->tabAt(p);
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        return bar()->hasFocus() && bar()->currentIndex() >= 0 ? child(bar()->currentIndex()) : nullptr;
    }

private:
    QTabBar *bar() const { return static_cast<QTabBar *>(widget()); }
    mutable std::map<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface *tabListAccessible(const QString &className, QObject *object)
{
    // Qt calls a factory with the class name and then with those of the base classes, so a
    // subclass of QTabBar gets here as well.
    if (className == QLatin1String("QTabBar") && object && object->isWidgetType() && object->property(kProperty).isValid())
        return new TabListAccessible(static_cast<QTabBar *>(object));
    return nullptr;
}

} // namespace

namespace TabListName {

void set(QTabBar *bar, const QString &name)
{
    static const bool installed = (QAccessible::installFactory(tabListAccessible), true);
    Q_UNUSED(installed);
    // The property comes first: setAccessibleName sends a name change, on which Qt may build the
    // interface, and the factory passes over a bar without the property.
    bar->setProperty(kProperty, name);
    bar->setAccessibleName(name);
}

} // namespace TabListName
