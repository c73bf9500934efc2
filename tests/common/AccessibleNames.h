#pragma once
// The controls of a window as a screen reader meets them.
#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QStringList>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <functional>
#include <string>

namespace testsupport {

// The text field of an editable combo box: a reader reads its text as the
// box's value, the box's label names both (a name of its own would be heard
// as the value of an empty box).
inline bool entryOfComboBox(QAccessibleInterface *a)
{
    QAccessibleInterface *parent = a && a->role() == QAccessible::EditableText ? a->parent() : nullptr;
    return parent && parent->role() == QAccessible::ComboBox;
}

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
            if (a->text(QAccessible::Name).trimmed().isEmpty() && !entryOfComboBox(a))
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

// What a screen reader reads wrong in a window, one line per object shown
// ("StaticText QLabel lblX"): an object whose role needs a name and has none
// (a control, a label, a picture, a progress bar, a link, a column header, a
// toolbar, a status bar), and
// a tab list named like one of its tabs. Objects reported invisible are left
// out, with all they hold: a screen reader does not show them. Of a list only
// its first rows are walked: the rows' names are the model's.
inline QStringList unreadObjects(QWidget *window)
{
    QStringList faults;
    const auto describe = [](QAccessibleInterface *a) {
        const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
        QString s = QString::fromLatin1(roles.valueToKey(a->role()));
        if (QObject *o = a->object())
            s += QLatin1Char(' ') + QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName();
        return s;
    };
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *a, int depth) {
        if (!a || a->state().invisible || depth > 40)
            return;
        const QString name = a->text(QAccessible::Name).trimmed();
        switch (a->role()) {
        case QAccessible::Button: case QAccessible::CheckBox: case QAccessible::RadioButton: case QAccessible::ComboBox:
        case QAccessible::EditableText: case QAccessible::List: case QAccessible::Tree: case QAccessible::Table:
        case QAccessible::ButtonMenu: case QAccessible::ButtonDropDown: case QAccessible::PageTab:
        case QAccessible::SpinBox: case QAccessible::Slider: case QAccessible::ProgressBar: case QAccessible::StaticText:
        case QAccessible::Graphic: case QAccessible::ColumnHeader: case QAccessible::Link: case QAccessible::PageTabList:
        case QAccessible::ToolBar: case QAccessible::StatusBar:
            if (name.isEmpty() && !entryOfComboBox(a))
                faults << describe(a) + QLatin1String(": no name");
            break;
        default:
            break;
        }
        if (entryOfComboBox(a) && !name.isEmpty())
            faults << describe(a) + QLatin1String(": named like its box, heard twice: ") + name;
        if (a->role() == QAccessible::PageTabList && !name.isEmpty())
            for (int i = 0; i < a->childCount(); ++i)
                if (QAccessibleInterface *tab = a->child(i); tab && tab->role() == QAccessible::PageTab
                                                             && tab->text(QAccessible::Name).trimmed() == name)
                    faults << describe(a) + QLatin1String(": named like its tab ") + name;
        const bool rows = a->role() == QAccessible::List || a->role() == QAccessible::Tree || a->role() == QAccessible::Table;
        const int count = rows ? std::min(a->childCount(), 64) : a->childCount();
        for (int i = 0; i < count; ++i)
            walk(a->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window), 0);
    return faults;
}

// The same, one line each, for a test's message; empty when all reads well.
inline std::string unreadReport(QWidget *window)
{
    return unreadObjects(window).join(QLatin1Char('\n')).toStdString();
}

// An object as a screen reader meets it: "Role 'name'" and the states it
// speaks of (hidden, read-only or editable for a text entry, checkable, checked).
inline QString readerView(QWidget *w)
{
    QAccessibleInterface *a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    if (!a)
        return QStringLiteral("none");
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const QAccessible::State st = a->state();
    QString s = QString::fromLatin1(roles.valueToKey(a->role())) + QStringLiteral(" '") + a->text(QAccessible::Name) + QLatin1Char('\'');
    // Whether text can be typed is said of the roles that take typing.
    const bool typing = a->role() == QAccessible::EditableText || a->role() == QAccessible::ComboBox
                        || a->role() == QAccessible::SpinBox;
    const std::pair<bool, const char *> flags[] = {{bool(st.invisible), "hidden"}, {typing && st.readOnly, "read-only"},
                                                   {typing && st.editable, "editable"}, {bool(st.checkable), "checkable"},
                                                   {bool(st.checked), "checked"}};
    for (const auto &f : flags)
        if (f.first)
            s += QLatin1Char(' ') + QLatin1String(f.second);
    return s;
}

// The role a screen reader announces for a window: a frame or a dialog, never
// a filler or a bare client area.
inline bool announcedAsWindow(QWidget *window)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(window);
    return a && (a->role() == QAccessible::Window || a->role() == QAccessible::Dialog)
        && !a->text(QAccessible::Name).trimmed().isEmpty();
}

// The entry of an open menu that a screen reader reads as the focused one;
// empty when none is.
inline QString highlightedEntry(QMenu *menu)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; a && i < a->childCount(); ++i)
        if (QAccessibleInterface *entry = a->child(i); entry && entry->state().focused)
            return entry->text(QAccessible::Name);
    return QString();
}

// The Alt+letter a caption gives, upper case; a null character without one.
inline QChar mnemonicOf(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return QChar();
}

// Mnemonics that two or more controls of the window share, one line each
// ("О: П&оле, Пр&осмотреть"). The controls shown now count: buttons, group
// boxes, labels with a buddy, tabs and the menu bar's titles; the entries of
// each menu of the window are a scope of their own.
inline QStringList sharedMnemonics(QWidget *window)
{
    QStringList clashes;
    const auto report = [&clashes](const QString &scope, const QMap<QChar, QStringList> &byKey) {
        for (auto it = byKey.begin(); it != byKey.end(); ++it)
            if (it.value().size() > 1)
                clashes << scope + QLatin1String(": ") + QString(it.key()) + QLatin1String(": ")
                               + it.value().join(QLatin1String(", "));
    };
    QMap<QChar, QStringList> inWindow;
    const auto note = [&inWindow](const QString &caption) {
        const QChar key = mnemonicOf(caption);
        if (!key.isNull())
            inWindow[key] << caption;
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            note(b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            note(g->title());
        else if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy())
            note(l->text());
        else if (auto *t = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                note(t->tabText(i));
    }
    if (auto *main = qobject_cast<QMainWindow *>(window); main && main->menuWidget())
        for (QAction *a : main->menuBar()->actions())
            if (a->isVisible())
                note(a->text());
    report(window->objectName(), inWindow);
    for (QMenu *m : window->findChildren<QMenu *>()) {
        QMap<QChar, QStringList> inMenu;
        for (QAction *a : m->actions()) {
            const QChar key = a->isSeparator() || !a->isVisible() ? QChar() : mnemonicOf(a->text());
            if (!key.isNull())
                inMenu[key] << a->text();
        }
        report(window->objectName() + QLatin1Char('/') + m->objectName(), inMenu);
    }
    return clashes;
}

} // namespace testsupport
