#include "ReaderSupport.h"


#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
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
// "label: text", so its label and its value are heard on focus. It has a
// value (its item's index), whose change a reader follows by reading the
// focused box again, name and all; a name's change alone it takes for noise.
// An editable box is named by its label; its text is the line edit's, which
// a reader reads as the box's value (heard as it changes).
class LabelledComboBox : public QAccessibleWidget, public QAccessibleValueInterface {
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

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface && !box()->isEditable())
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return box()->currentIndex(); }
    void setCurrentValue(const QVariant &value) override
    {
        const int index = value.toInt();
        if (index >= 0 && index < box()->count())
            box()->setCurrentIndex(index);
    }
    QVariant maximumValue() const override { return std::max(0, box()->count() - 1); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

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

// A combo box whose value is its item, named with it.
bool choiceBox(const QWidget *widget)
{
    const auto *box = qobject_cast<const QComboBox *>(widget);
    return box && !box->isEditable();
}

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

void windowShown(QWidget *window);
void controlArriving(QWidget *control);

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
        case QEvent::FocusIn:
            controlArriving(w);
            break;
        case QEvent::Show:
            if (w->isWindow() && !w->property(kShownToReaders).toBool())
                w->setProperty(kShownToReaders, true);
            if (w->isWindow())
                windowShown(w);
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
    int quietMoves = 0;     // QuietFocusMoves alive
    // The control taking the focus, from its focus-in until its focus is told.
    QPointer<QWidget> arriving;
    // A window's active state as a reader was told it last.
    struct Turn {
        QPointer<const QWidget> window;
        bool active = false;
    };
    QHash<const QWidget *, Turn> toldActive;
    // From the moment a menu closes until the program waits for the user
    // again: the focus of the window under the menu, held.
    struct AfterMenu {
        bool on = false;
        QPointer<QWidget> window;     // the window under the menu
        bool windowShown = false;     // a window of the program came up meanwhile
        QPointer<QWidget> focus;      // the last focus held, and its item
        int child = -1;
        bool held = false;
    } afterMenu;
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

bool isMenu(const QWidget *widget) { return qobject_cast<const QMenu *>(widget) || qobject_cast<const QMenuBar *>(widget); }

// A window's turn: its active state changed.
bool windowTurn(QAccessibleEvent *event, const QWidget *widget)
{
    return event->type() == QAccessible::StateChanged && widget && widget->isWindow()
           && static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().active;
}

// A window's active state as Qt tells it (whether QApplication counts it
// active) set against the window system's focus.
bool staleActivation(QAccessibleEvent *event, const QWidget *widget)
{
    if (!windowTurn(event, widget))
        return false;
    // An open popup menu counts as the active window: the window under it
    // stays as a reader was told it.
    if (QWidget *popup = QApplication::activePopupWidget(); popup && popup != widget && isMenu(popup))
        return true;
    const QWindow *focus = QGuiApplication::focusWindow();
    const bool focused = focus && focus == widget->windowHandle();
    return widget->isActiveWindow() != focused;
}

// A focus on a control of items told as a focus on the item it stands on,
// as the control tells it when it moves: the page tab of a strip, the
// current row of a list. A reader told only of the list says its name and
// nothing of where the user is; nothing moves for it.
bool toldAsItem(QWidget *widget)
{
    if (auto *bar = qobject_cast<QTabBar *>(widget); bar && bar->currentIndex() >= 0) {
        QAccessibleEvent tab(bar, QAccessible::Focus);
        tab.setChild(bar->currentIndex());
        toBridge(&tab);
        return true;
    }
    if (!qobject_cast<QAbstractItemView *>(widget))
        return false;
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(widget);
    QAccessibleInterface *row = view ? view->focusChild() : nullptr;
    if (!row || row == view)
        return false;
    QAccessibleEvent current(row, QAccessible::Focus);
    toBridge(&current);
    return true;
}

// A window's turn told again as it was told last: the half of a pair a reader
// has heard already (a window told inactive twice). A window that went is
// inactive to a reader.
bool toldAlready(QAccessibleEvent *event, const QWidget *widget)
{
    if (!windowTurn(event, widget) || isMenu(widget))
        return false;
    QAccessibleInterface *iface = event->accessibleInterface();
    if (!iface)
        return false;
    Told &t = told();
    const bool active = iface->state().active;
    const auto it = t.toldActive.constFind(widget);
    if (it != t.toldActive.constEnd() && !it->window.isNull() && it->active == active)
        return true;
    t.toldActive.insert(widget, {widget, active});
    return false;
}

// A focus no control has: an item of a list that has not the keyboard focus
// (a tree view tells its current row as it moves, focused or not), a control
// of a hidden window.
bool focusNotHeld(QAccessibleEvent *event, const QWidget *widget)
{
    if (event->type() != QAccessible::Focus || !widget)
        return false;
    if (!widget->window()->isVisible())
        return true;
    return event->child() >= 0 && qobject_cast<const QAbstractItemView *>(widget) && QApplication::focusWidget() != widget;
}

// A caret or a text selection moved in a control that has not the keyboard
// focus: the program filled a field (a row it is about to show and focus). A
// reader takes such a move, read once the focus has come, for the user's, and
// the focus then for old news: the control's arrival goes unheard.
bool movedUnfocused(QAccessibleEvent *event, const QWidget *widget)
{
    return (event->type() == QAccessible::TextCaretMoved || event->type() == QAccessible::TextSelectionChanged)
           && widget && !widget->hasFocus();
}

// A control takes the focus: Qt hands it the focus first (a line edit, a spin
// box or an editable combo box given it by Tab selects its text then) and
// tells its focus after. Until then what its caret or selection does is not
// told: a reader would move there without a word and take the focus then for
// old news. The focus has a reader read the field as it stands, its caret and
// selection with it. A focus-in no focus follows (a popup closing) holds
// nothing past the focus change, nor past the next wait for the user.
void controlArriving(QWidget *control)
{
    static const bool connected = [] {
        const auto arrived = [] { told().arriving = nullptr; };
        QObject::connect(qApp, &QApplication::focusChanged, qApp, arrived);
        if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(qApp->thread()))
            QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, qApp, arrived);
        return true;
    }();
    (void)connected;
    told().arriving = control;
}

bool movedArriving(QAccessibleEvent *event, const QWidget *widget)
{
    const QWidget *arriving = told().arriving;
    return (event->type() == QAccessible::TextCaretMoved || event->type() == QAccessible::TextSelectionChanged)
           && widget && arriving && QApplication::focusWidget() == arriving && widget->hasFocus();
}

void releaseAfterMenu();

// The last popup menu closed: what its entry does runs now. Until the entry's
// command has run (or, closed without one, until the program waits for the
// user again), the focus the window under it takes is held; a window the
// command opens tells its own, else the focus is told once where it stands
// then.
void menuClosed(QMenu *menu)
{
    auto &m = told().afterMenu;
    m = {};
    m.on = true;
    m.window = QApplication::activeWindow();
    static const bool connected = [] {
        if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(qApp->thread()))
            QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, qApp, releaseAfterMenu);
        return true;
    }();
    (void)connected;
    // The menu says so once its entry's command has run.
    constexpr char kWatched[] = "vlrReaderWatched";
    if (menu && !menu->property(kWatched).toBool()) {
        menu->setProperty(kWatched, true);
        QObject::connect(menu, &QMenu::triggered, qApp, releaseAfterMenu);
    }
}

void windowShown(QWidget *window)
{
    auto &m = told().afterMenu;
    if (m.on && window != m.window && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
        m.windowShown = true;
}

bool heldAfterMenu(QAccessibleEvent *event, QWidget *widget)
{
    auto &m = told().afterMenu;
    if (!m.on || !widget || isMenu(widget) || widget->window() != m.window)
        return false;
    // Under the menu it stayed active to a reader.
    if (widget == m.window && windowTurn(event, widget) && widget->isActiveWindow())
        return true;
    if (event->type() != QAccessible::Focus)
        return false;
    m.held = true;
    m.focus = widget;
    m.child = event->child();
    return true;
}

void releaseAfterMenu()
{
    auto &m = told().afterMenu;
    if (!m.on)
        return;
    const auto held = std::exchange(m, {});
    QWidget *focus = QApplication::focusWidget();
    if (!held.held || held.windowShown || !focus || !held.window || focus->window() != held.window
        || !focus->isActiveWindow() || QGuiApplication::focusWindow() != held.window->windowHandle())
        return;
    if (QAccessible::isActive()) {
        if (toldAsItem(focus))
            return;
        QAccessibleEvent focused(focus, QAccessible::Focus);
        if (focus == held.focus)
            focused.setChild(held.child);
        toBridge(&focused);
    }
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
    if (event->type() == QAccessible::ObjectHide && widget && widget->isWindow() && !isMenu(widget))
        t.toldActive.insert(widget, {widget, false});
    if (event->type() == QAccessible::PopupMenuEnd && !QApplication::activePopupWidget())
        menuClosed(qobject_cast<QMenu *>(widget));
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
    if (heldAfterMenu(event, widget) || toldAlready(event, widget) || focusNotHeld(event, widget)
        || movedUnfocused(event, widget) || movedArriving(event, widget))
        return;
    if (event->type() == QAccessible::ValueChanged && event->child() < 0 && choiceBox(widget)) {
        // The name holds the value: its change goes first, so that a reader
        // that keeps names reads the box afresh as the value change asks.
        QAccessibleEvent named(widget, QAccessible::NameChanged);
        toBridge(&named);
    }
    if (event->type() == QAccessible::Focus) {
        t.arriving = nullptr;
        if (t.quietMoves > 0 || (widget && !widget->isActiveWindow()))
            return;
        // A reader told a focus in a window met it active (when it listened
        // before the window's turn was told).
        if (widget && t.toldActive.value(widget->window()).window.isNull())
            t.toldActive.insert(widget->window(), {widget->window(), true});
        if (widget && event->child() < 0 && toldAsItem(widget))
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

void MenuClosedUnchosen() { told().afterMenu = {}; }

QuietFocusMove::QuietFocusMove() { ++told().quietMoves; }

QuietFocusMove::~QuietFocusMove() { --told().quietMoves; }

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

