/*
 * Marks a widget with a dynamic property that an accessibility factory looks for, so Qt reports it
 * with the Window role.
 */
#include "WindowRole.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {

constexpr char kAnnounced[] = "vlrAnnouncedAsWindow";

QAccessibleInterface *windowInterface(const QString &, QObject *object)
{
    // Null for an unmarked object lets Qt try other factories.
    if (!object || !object->isWidgetType() || !object->property(kAnnounced).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
}

} // namespace

void AnnounceAsWindow(QWidget *window)
{
    // Registers the factory once per process.
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    (void)installed;
    window->setProperty(kAnnounced, true);
}

} // namespace ui
