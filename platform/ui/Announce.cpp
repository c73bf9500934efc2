/*
 * Keeps one child widget per window and passes each message through its accessible name. The first
 * call registers a factory that gives that widget, recognised by object name and property
 * together, a notification role; reading back looks up the same child.
 */
#include "Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {

constexpr char kAnnouncer[] = "vlrAnnouncement";

class NotificationAccessible : public QAccessibleWidget {
public:
    explicit NotificationAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Notification) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;
        return s;
    }
};

QAccessibleInterface *notificationInterface(const QString &, QObject *object)
{
    // Qt offers the factory other objects too; null leaves them to the next factory.
    if (!object || !object->isWidgetType() || object->objectName() != QLatin1String(kAnnouncer)
        || !object->property(kAnnouncer).toBool())
        return nullptr;
    return new NotificationAccessible(static_cast<QWidget *>(object));
}

QWidget *announcerOf(const QWidget *window)
{
    // Direct children only, so the announcer of a nested dialog is not taken for this window's.
    return window ? window->findChild<QWidget *>(QLatin1String(kAnnouncer), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void Announce(QWidget *window, const QString &text)
{
    if (!window)
        return;
    static const bool installed = [] {
        QAccessible::installFactory(notificationInterface);
        return true;
    }();
    (void)installed;
    QWidget *a = announcerOf(window);
    if (!a) {
        a = new QWidget(window);
        a->setObjectName(QLatin1String(kAnnouncer));
        a->setProperty(kAnnouncer, true);
        a->setFocusPolicy(Qt::NoFocus);
        a->setAttribute(Qt::WA_TransparentForMouseEvents);
        a->setGeometry(0, 0, 1, 1);
        a->hide();
    }
    // show() does nothing on a widget already visible, so a second message, even with the same
    // text, needs this hide first.
    a->hide();
    a->setAccessibleName(text);
    a->show();
}

QString LastAnnouncement(const QWidget *window)
{
    const QWidget *a = announcerOf(window);
    return a ? a->accessibleName() : QString();
}

} // namespace ui
