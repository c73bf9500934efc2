#pragma once
// The controls of a window as a screen reader meets them.
#include <QAccessible>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace testsupport {

struct AccessibleControls {
    int count = 0;        // visible controls a user can reach
    QStringList unnamed;  // class and object name of each one without a name
};

inline AccessibleControls accessibleControls(QWidget *window)
{
    AccessibleControls r;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *a) {
        if (!a || a->state().invisible)
            return;
        switch (a->role()) {
        case QAccessible::Button: case QAccessible::CheckBox: case QAccessible::RadioButton: case QAccessible::ComboBox:
        case QAccessible::EditableText: case QAccessible::List: case QAccessible::Tree: case QAccessible::Table:
        case QAccessible::ButtonMenu: case QAccessible::ButtonDropDown: case QAccessible::PageTab:
        case QAccessible::SpinBox: case QAccessible::Slider:
            ++r.count;
            if (a->text(QAccessible::Name).trimmed().isEmpty())
                r.unnamed << QString::fromLatin1(a->object() ? a->object()->metaObject()->className() : "?")
                                 + QLatin1Char(' ') + (a->object() ? a->object()->objectName() : QString());
            break;
        default:
            break;
        }
        for (int i = 0; i < a->childCount(); ++i)
            walk(a->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return r;
}

} // namespace testsupport
