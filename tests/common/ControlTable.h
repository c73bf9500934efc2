#pragma once
// A window's controls as a screen reader reads them, row by row: role, name,
// value and the states that matter, compared with what a test expects.
#include <QAccessible>
#include <QMetaEnum>
#include <QString>
#include <QWidget>
#include <optional>

namespace testsupport {

struct ReadAs {
    const char *object;                 // objectName of the control
    QAccessible::Role role;
    QString name;
    std::optional<QString> value = {};  // unchecked when not given
    std::optional<bool> checked = {};   // unchecked when not given
};

// "" when the control reads as expected, else what it reads as.
inline QString readAsMismatch(QWidget *window, const ReadAs &row)
{
    auto *w = window->findChild<QWidget *>(QString::fromLatin1(row.object));
    QAccessibleInterface *a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    if (!a)
        return QString::fromLatin1(row.object) + QLatin1String(": not found");
    const QString name = a->text(QAccessible::Name), value = a->text(QAccessible::Value);
    const bool checked = a->state().checked;
    if (a->role() == row.role && name == row.name && (!row.value || *row.value == value)
        && (!row.checked || *row.checked == checked))
        return QString();
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    return QString::fromLatin1(row.object) + QLatin1String(": ") + QString::fromLatin1(roles.valueToKey(a->role()))
         + QLatin1String(" \"") + name + QLatin1String("\" value \"") + value + QLatin1String("\"")
         + (a->state().checked ? QLatin1String(" checked") : QLatin1String(""));
}

} // namespace testsupport
