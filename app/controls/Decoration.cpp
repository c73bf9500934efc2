/*
 * Gives Qt's accessibility layer its own interface for widgets that carry a marker property. mark
 * and markWhileEmpty register the factory once and store the kind on the widget; when Qt later
 * asks for the widget's interface, the factory reads that property and builds a
 * DecorationAccessible. Qt caches the interface, so the property has to be in place before the
 * first query.
 */
#include "Decoration.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace {

const char kProperty[] = "vlrDecoration";
// The values start at 1 because an unset property reads as 0, which must match no kind.
enum Kind { Always = 1, WhileEmpty = 2 };

// Asked once, when the interface is built: a label that gets its picture later keeps StaticText.
QAccessible::Role roleOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->pixmap().isNull() ? QAccessible::StaticText : QAccessible::Graphic;
    return QAccessible::Separator;
}

// Reported as not shown (a status label: while it is empty), with nothing
// inside: screen readers skip it.
class DecorationAccessible : public QAccessibleWidget {
public:
    DecorationAccessible(QWidget *w, Kind kind) : QAccessibleWidget(w, roleOf(w)), m_kind(kind) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            if (auto *l = qobject_cast<QLabel *>(widget()))
                return widget()->accessibleName().isEmpty() ? l->text() : widget()->accessibleName();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto *l = qobject_cast<QLabel *>(widget());
        // The text is looked at on each query, so a status label comes and goes without a new
        // interface.
        if (m_kind == Always || !l || l->text().isEmpty())
            s.invisible = true;
        s.focusable = false;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

private:
    Kind m_kind;
};

QAccessibleInterface *decorationAccessible(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const int kind = object->property(kProperty).toInt();
    // nullptr leaves an unmarked widget to the other factories.
    if (kind != Always && kind != WhileEmpty)
        return nullptr;
    return new DecorationAccessible(static_cast<QWidget *>(object), Kind(kind));
}

void install(QWidget *w, Kind kind)
{
    static const bool installed = (QAccessible::installFactory(decorationAccessible), true);
    Q_UNUSED(installed);
    w->setProperty(kProperty, int(kind));
}

} // namespace

namespace Decoration {

void mark(QWidget *w) { install(w, Always); }

void markWhileEmpty(QLabel *label) { install(label, WhileEmpty); }

} // namespace Decoration
