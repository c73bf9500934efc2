#include "MenuKeys.h"

#include "ReaderSupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <memory>

namespace ui {

namespace {

constexpr char kReturnsFocus[] = "vlrReturnsFocus";

bool acts(const QAction *a) { return a && a->isEnabled() && a->isVisible() && !a->isSeparator(); }

// Watches every object: a menu shown while a keyboard context-menu event is
// handled (it shows inside the handling, before the next turn of the event
// loop) was opened by keys.
class KeyMenuFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ContextMenu && watched->isWidgetType()
            && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
            if (!m_armed) {
                m_armed = true;
                QTimer::singleShot(0, this, [this] { m_armed = false; });
            }
        } else if (m_armed && event->type() == QEvent::Show) {
            if (auto *menu = qobject_cast<QMenu *>(watched); menu && !menu->activeAction()) {
                // Highlighted once the menu is up.
                QPointer<QMenu> shown(menu);
                QTimer::singleShot(0, menu, [shown] {
                    if (shown && !shown->activeAction())
                        HighlightFirstEntry(shown);
                });
            }
        }
        return false;
    }

private:
    bool m_armed = false;
};

} // namespace

void AnnounceFocus(QWidget *w)
{
    if (!w || !QAccessible::isActive())
        return;
    QAccessibleEvent event(w, QAccessible::Focus);
    if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->currentIndex().isValid()) {
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
        QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
        const QModelIndex current = view->currentIndex();
        QAccessibleInterface *cell = table && current.parent() == view->rootIndex() ? table->cellAt(current.row(), current.column()) : nullptr;
        const int child = cell ? list->indexOfChild(cell) : -1;
        if (child >= 0)
            event.setChild(child);
    }
    QAccessible::updateAccessibility(&event);
}

void ReturnFocusOnEscape(QMenu *menu)
{
    if (!menu || menu->property(kReturnsFocus).toBool())
        return;
    menu->setProperty(kReturnsFocus, true);
    // An entry runs after its menu has closed; the check waits for it. The
    // flag outlives a menu made for one exec().
    auto chosen = std::make_shared<bool>(false);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [chosen] { *chosen = false; });
    QObject::connect(menu, &QMenu::triggered, menu, [chosen] { *chosen = true; });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [chosen] {
        // The focus widget stays what it was while a menu is up; once the menu
        // is gone and nothing was chosen, the reader hears it again.
        QPointer<QWidget> focus = QApplication::focusWidget();
        if (!focus)
            return;
        QTimer::singleShot(0, focus, [chosen, focus] {
            if (!*chosen && focus == QApplication::focusWidget() && !QApplication::activePopupWidget()) {
                MenuClosedUnchosen();
                AnnounceFocus(focus);
            }
        });
    });
}

void HighlightFirstEntry(QMenu *menu)
{
    if (!menu || !menu->isVisible())
        return;
    ReturnFocusOnEscape(menu);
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

void HighlightMenusOpenedByKeys()
{
    static QPointer<QObject> installed;
    if (!qApp || installed)
        return;
    installed = new KeyMenuFilter(qApp);
    qApp->installEventFilter(installed);
}

void PopupByKeys(QMenu *menu, const QPoint &global)
{
    if (!menu)
        return;
    menu->popup(global);
    HighlightFirstEntry(menu);
}

} // namespace ui
