#include "Decoration.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace {

const char kProperty[] = "vlrDecoration";

// Reported as not shown, with nothing inside: screen readers skip it.
class DecorationAccessible : public QAccessibleWidget {
public:
    explicit DecorationAccessible(QWidget *w)
        : QAccessibleWidget(w, qobject_cast<QLabel *>(w) ? QAccessible::Graphic : QAccessible::Separator)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

QAccessibleInterface *decorationAccessible(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && object->property(kProperty).toBool())
        return new DecorationAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

namespace Decoration {

void mark(QWidget *w)
{
    static const bool installed = (QAccessible::installFactory(decorationAccessible), true);
    Q_UNUSED(installed);
    w->setProperty(kProperty, true);
}

} // namespace Decoration
