/*
 * Presents a plain widget to a screen reader as a progress bar. The percentage lives in a dynamic
 * property of the widget, which also marks it for the factory, so the interface holds no value of
 * its own. AnnounceAsProgressBar must come first; SetProgressPercent then stores each new value
 * and sends the change event.
 */
#include "ProgressRole.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {

constexpr char kProgress[] = "vlrProgressPercent";

class ProgressInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressInterface(QWidget *w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The value interface is a second base with its own address, so it is cast before it
        // becomes void*.
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(ProgressPercent(widget())) + QLatin1Char('%');
        return QAccessibleWidget::text(t);
    }
    // The fill inside is drawing, not a control of its own.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QVariant currentValue() const override { return ProgressPercent(widget()); }
    // A reader can't move the bar; the value changes through SetProgressPercent.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }
};

QAccessibleInterface *progressInterface(const QString &, QObject *object)
{
    // Tests that the property exists, not its value: a bar at 0 is marked too.
    if (!object || !object->isWidgetType() || !object->property(kProgress).isValid())
        return nullptr;
    return new ProgressInterface(static_cast<QWidget *>(object));
}

} // namespace

void AnnounceAsProgressBar(QWidget *bar, const QString &name)
{
    static const bool installed = [] {
        QAccessible::installFactory(progressInterface);
        return true;
    }();
    (void)installed;
    // The mark goes before the name, because setting a name can make Qt create the interface, and
    // the factory must see the mark by then.
    bar->setProperty(kProgress, 0);
    bar->setAccessibleName(name);
}

void SetProgressPercent(QWidget *bar, int percent)
{
    // Out of range values go to the nearest end: -5 becomes 0 and 130 becomes 100.
    percent = qBound(0, percent, 100);
    // An unchanged value sends no event, so frequent calls with the same percentage don't make a
    // reader repeat it.
    if (bar->property(kProgress).toInt() == percent)
        return;
    // Stored before the event goes out: a listener that asks back reads the property and must find
    // the new value.
    bar->setProperty(kProgress, percent);
    QAccessibleValueChangeEvent event(bar, percent);
    QAccessible::updateAccessibility(&event);
}

// A widget without the property gives 0.
int ProgressPercent(const QWidget *bar) { return bar->property(kProgress).toInt(); }

} // namespace ui
