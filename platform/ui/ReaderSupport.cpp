#include "ReaderSupport.h"


#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace ui {

namespace {

QString withoutAmpersands(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('&'))
            text.remove(i, 1); // "&&" keeps its second '&'
    return text;
}

// A combo box as Qt reads it (the list, then the line edit of an editable
// one), except its name. Qt names it by its text alone, and its bridge hands
// a reader no value but the name: a box that cannot be typed into is named
// "label: text", so its label and its value are heard on focus and its new
// value on each change. An editable box is named by its label; its text is
// the line edit's.
class LabelledComboBox : public QAccessibleWidget {
public:
    explicit LabelledComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox)
    {
        // The list marks the current item selected, shown or not, as the
        // popup does when it opens (its current item stays the popup's).
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] { selectCurrent(box); });
        selectCurrent(box);
    }

    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QLineEdit *edit = box()->isEditable() ? box()->lineEdit() : nullptr;
        if (edit && edit->rect().contains(edit->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }
    // The line edit of an editable box never takes the focus (the box is its
    // proxy), but it is where the typing goes.
    QAccessibleInterface *focusChild() const override { return box()->isEditable() ? child(1) : nullptr; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString label = LabelOf(box());
            if (box()->isEditable() || box()->currentText().isEmpty())
                return label;
            return label.isEmpty() ? box()->currentText() : label + QStringLiteral(": ") + box()->currentText();
        }
        case QAccessible::Value:
            return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString &name) const override
    {
        if (name == showMenuAction() || name == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return QString();
    }
    void doAction(const QString &name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The label is in the name already: a reader that follows the buddy's
    // relation would say it twice.
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto all = QAccessibleWidget::relations(match);
        if (!box()->isEditable())
            all.removeIf([](const auto &r) { return r.second & QAccessible::Label; });
        return all;
    }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }

    static void selectCurrent(QComboBox *box)
    {
        if (box->isEditable() || !box->view() || !box->view()->selectionModel())
            return;
        const QModelIndex current = box->model()->index(box->currentIndex(), box->modelColumn(), box->rootModelIndex());
        if (current.isValid())
            box->view()->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        else
            box->view()->selectionModel()->clearSelection();
    }
};

QAccessibleInterface *comboInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String("QComboBox") || !object || !object->isWidgetType())
        return nullptr;
    return new LabelledComboBox(static_cast<QComboBox *>(object));
}

// The buttons one checked button of a group excludes: its button group, or
// the auto-exclusive buttons beside it; empty when it excludes none.
QList<QAbstractButton *> exclusiveGroupOf(QAbstractButton *button)
{
    if (QButtonGroup *group = button->group())
        return group->exclusive() ? group->buttons() : QList<QAbstractButton *>();
    QList<QAbstractButton *> members;
    if (!button->autoExclusive() || !button->parentWidget())
        return members;
    for (QAbstractButton *b : button->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
        if (b->autoExclusive() && !b->group() && b->isCheckable())
            members << b;
    return members;
}

// Qt keeps one button of a group in the Tab chain: the one that last had the
// focus, or all of them before any had it. The checked one is made that
// button, unless the focus is inside the group (then arrows rule, as ever).
void enterGroupsOnChecked(QWidget *window)
{
    for (QAbstractButton *checked : window->findChildren<QAbstractButton *>()) {
        if (!checked->isCheckable() || !checked->isChecked() || !checked->isEnabled()
            || !checked->isVisibleTo(window))
            continue;
        const QList<QAbstractButton *> group = exclusiveGroupOf(checked);
        if (group.size() < 2)
            continue;
        if (std::any_of(group.begin(), group.end(), [](QAbstractButton *b) { return b->hasFocus(); }))
            continue;
        for (QAbstractButton *b : group) {
            const int policy = b->focusPolicy();
            b->setFocusPolicy(Qt::FocusPolicy(b == checked ? policy | Qt::TabFocus : policy & ~Qt::TabFocus));
        }
    }
}

constexpr char kShownToReaders[] = "vlrShownToReaders";

class ReaderSupport : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
                enterGroupsOnChecked(w->window());
            break;
        }
        case QEvent::Show:
            if (w->isWindow() && !w->property(kShownToReaders).toBool())
                w->setProperty(kShownToReaders, true);
            break;
        case QEvent::WindowTitleChange:
            // A window never shown is met under the title it has then; one
            // shown before is known to a reader under its old one.
            if (w->isWindow() && w->property(kShownToReaders).toBool() && w->accessibleName().isEmpty()) {
                QAccessibleEvent changed(w, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&changed);
            }
            break;
        default:
            break;
        }
        return false;
    }
};

// What the commands have told the handler.
struct Told {
    int building = 0; // SilentSetups alive
    int paused = 0;   // SilentSetup::Pauses alive
    struct Closing {
        int markers = 0;
        bool focusDropped = false;
    };
    QHash<const QWidget *, Closing> closing;
    int goTo = 0;           // GoingTo markers alive
    bool goToEnded = false; // a go-to ended, and no focus was told since
};

Told &told()
{
    static Told t;
    return t;
}

void decide(QAccessibleEvent *event);

// On to Qt's bridge.
void toBridge(QAccessibleEvent *event)
{
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(decide);
}

// The widget an event is about: its object, else the nearest widget above
// the object-less interface it names (a row of a list, a tab of a strip).
QWidget *widgetOf(QAccessibleEvent *event)
{
    if (QObject *object = event->object())
        return object->isWidgetType() ? static_cast<QWidget *>(object) : nullptr;
    QAccessibleInterface *iface = event->accessibleInterface();
    for (int up = 0; iface && up < 8; ++up, iface = iface->parent())
        if (QObject *object = iface->object())
            return object->isWidgetType() ? static_cast<QWidget *>(object) : nullptr;
    return nullptr;
}

// A window's active state as Qt tells it (whether QApplication counts it
// active) set against the window system's focus.
bool staleActivation(QAccessibleEvent *event, const QWidget *widget)
{
    if (event->type() != QAccessible::StateChanged || !widget || !widget->isWindow()
        || !static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().active)
        return false;
    const QWindow *focus = QGuiApplication::focusWindow();
    const bool focused = focus && focus == widget->windowHandle();
    return widget->isActiveWindow() != focused;
}

// A focus on a control of items told as a focus on the item it stands on,
// as the control tells it when it moves: the page tab of a strip, and, once
// a go-to has ended, the current row of a list (whose move was made while
// its window was not active, and so not told).
bool toldAsItem(QWidget *widget, bool afterGoTo)
{
    if (auto *bar = qobject_cast<QTabBar *>(widget); bar && bar->currentIndex() >= 0) {
        QAccessibleEvent tab(bar, QAccessible::Focus);
        tab.setChild(bar->currentIndex());
        toBridge(&tab);
        return true;
    }
    if (!afterGoTo || !qobject_cast<QAbstractItemView *>(widget))
        return false;
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(widget);
    QAccessibleInterface *row = view ? view->focusChild() : nullptr;
    if (!row || row == view)
        return false;
    QAccessibleEvent current(row, QAccessible::Focus);
    toBridge(&current);
    return true;
}

void decide(QAccessibleEvent *event)
{
    if (!QAccessible::isActive())
        return;
    // Qt has brought a table's children up to date before asking here, and
    // this bridge tells a reader nothing of it: passed on, it would be done twice.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    Told &t = told();
    QWidget *widget = widgetOf(event);
    if (staleActivation(event, widget))
        return;
    if (t.building > 0 && t.paused == 0)
        return;
    if (widget && !t.closing.isEmpty()) {
        const auto it = t.closing.find(widget->window());
        if (it != t.closing.end() && event->type() != QAccessible::ObjectHide
            && event->type() != QAccessible::ObjectDestroyed) {
            if (event->type() == QAccessible::Focus)
                it->focusDropped = true;
            return;
        }
    }
    if (event->type() == QAccessible::Focus) {
        if (widget && !widget->isActiveWindow())
            return;
        const bool afterGoTo = std::exchange(told().goToEnded, false);
        if (widget && event->child() < 0 && toldAsItem(widget, afterGoTo))
            return;
    }
    toBridge(event);
}

} // namespace

bool ShownToReaders(const QWidget *window) { return window && window->property(kShownToReaders).toBool(); }

QString LabelOf(const QWidget *control)
{
    if (!control)
        return QString();
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    if (QWidget *window = control->window())
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->buddy() == control && !label->text().isEmpty())
                return withoutAmpersands(label->text());
    return control->toolTip();
}

void InstallReaderSupport()
{
    static ReaderSupport *support = nullptr;
    if (support || !qApp)
        return;
    // Factories installed later are asked first: this one comes after Qt's own.
    QAccessible::installFactory(comboInterface);
    support = new ReaderSupport(qApp);
    qApp->installEventFilter(support);
    QAccessible::installUpdateHandler(decide);
}

SilentSetup::SilentSetup() { ++told().building; }

SilentSetup::~SilentSetup() { --told().building; }

SilentSetup::Pause::Pause() { ++told().paused; }

SilentSetup::Pause::~Pause() { --told().paused; }

GoingTo::GoingTo() { ++told().goTo; }

GoingTo::~GoingTo()
{
    if (--told().goTo == 0)
        told().goToEnded = true;
}

WindowClosing::WindowClosing(QWidget *window) : m_key(window ? window->window() : nullptr), m_window(window ? window->window() : nullptr)
{
    if (m_key)
        ++told().closing[m_key].markers;
}

WindowClosing::~WindowClosing()
{
    Told &t = told();
    const auto it = t.closing.find(m_key);
    if (!m_key || it == t.closing.end() || --it->markers > 0)
        return;
    const bool focusDropped = it->focusDropped;
    t.closing.erase(it);
    // It stays: the focus it took while it asked is told now.
    QWidget *focus = QApplication::focusWidget();
    if (focusDropped && m_window && m_window->isVisible() && m_window->isActiveWindow() && focus && focus->window() == m_window) {
        QAccessibleEvent focused(focus, QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
    }
}

void TurnPage(QStackedWidget *pages, int index)
{
    QWidget *next = pages ? pages->widget(index) : nullptr;
    QWidget *old = pages ? pages->currentWidget() : nullptr;
    QWidget *focus = QApplication::focusWidget();
    if (next && old && next != old && focus && old->isAncestorOf(focus) && pages->isVisible()) {
        // The control that last had the focus in the new page, else its
        // first control in the Tab chain, else the page.
        QWidget *target = next->focusWidget();
        if (!target || !target->isEnabled() || !target->isVisibleTo(next)) {
            target = nullptr;
            for (QWidget *w = focus->nextInFocusChain(); w != focus; w = w->nextInFocusChain())
                if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled()
                    && next->isAncestorOf(w) && w->isVisibleTo(next)) {
                    target = w;
                    break;
                }
        }
        next->raise();
        next->show();
        (target ? target : next)->setFocus(Qt::OtherFocusReason);
    }
    if (pages)
        pages->setCurrentIndex(index);
}

} // namespace ui

