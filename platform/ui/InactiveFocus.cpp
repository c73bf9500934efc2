/*
 * While a guard object lives, swallows accessibility focus events of widgets outside the active
 * window and passes the rest to the handler installed before.
 */
#include "InactiveFocus.h"

#include <QApplication>
#include <QWidget>

namespace ui {

namespace {

QAccessible::UpdateHandler g_next = nullptr;

void dropInactiveFocus(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus) {
        QObject *object = event->object();
        const QWidget *widget = object && object->isWidgetType() ? static_cast<QWidget *>(object) : nullptr;
        if (widget && widget->window() != QApplication::activeWindow())
            return;
    }
    // On to the handler before this one (none: Qt's own bridge).
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(g_next);
    // With this handler still installed, the call would re-enter it without end.
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

QuietInactiveFocus::QuietInactiveFocus() : m_previous(QAccessible::installUpdateHandler(dropInactiveFocus))
{
    // A nested guard finds this handler already in place; stored as the next one, it would call
    // itself.
    if (m_previous != dropInactiveFocus)
        g_next = m_previous;
}

QuietInactiveFocus::~QuietInactiveFocus()
{
    QAccessible::installUpdateHandler(m_previous);
}

} // namespace ui
