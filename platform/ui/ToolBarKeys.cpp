/*
 * Makes a toolbar a single Tab stop and handles its keys through an event filter owned by the
 * toolbar. The filter keeps one button at a Tab focus policy and the rest at none; focus arriving
 * at a button, an arrow key or a change of an action can move that stop. Button lists are read
 * afresh from the toolbar's actions at each use, so their order is the order the arrows follow.
 * Placing the toolbar in the window's Tab order is separate work on Qt's focus chain, which lifts
 * the focus policies for a moment and puts them back.
 */
#include "ToolBarKeys.h"

#include "MenuKeys.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

namespace {

QList<QToolButton *> buttonsOf(QToolBar *bar)
{
    QList<QToolButton *> buttons;
    // Separators and other widgets fail the cast and are skipped.
    for (QAction *a : bar->actions())
        if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a)))
            buttons << b;
    return buttons;
}

bool reachable(const QToolButton *b)
{
    // Asks the action, not the widget, for visibility: a button's widget is not visible until its
    // window is shown, yet a stop is chosen at construction.
    return b->isEnabled() && (!b->defaultAction() || b->defaultAction()->isVisible());
}

QMenu *menuOf(const QToolButton *b)
{
    if (b->menu())
        return b->menu();
    return b->defaultAction() ? b->defaultAction()->menu() : nullptr;
}

class ToolBarFilter : public QObject {
public:
    explicit ToolBarFilter(QToolBar *bar) : QObject(bar), m_bar(bar)
    {
        // Install looks for this name to avoid a second filter on the same toolbar.
        setObjectName(QStringLiteral("ToolBarKeys"));
        for (QToolButton *b : buttonsOf(bar)) {
            b->installEventFilter(this);
            if (b->accessibleName().isEmpty())
                b->setAccessibleName(b->toolTip().isEmpty() ? b->text() : b->toolTip());
            // An action signals a change when it is enabled, disabled, shown or hidden, which may
            // cost the stop its place.
            if (QAction *a = b->defaultAction())
                connect(a, &QAction::changed, this, [this] { refresh(); });
        }
        refresh();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *b = qobject_cast<QToolButton *>(watched);
        if (!b)
            return false;
        if (event->type() == QEvent::FocusIn) {
            setStop(b);
        } else if (event->type() == QEvent::Paint && b->hasFocus() && !m_painting) {
            // The style's focus frame hides under the icon: the button, then a frame round it.
            m_painting = true;
            // This comes back through eventFilter; m_painting lets it pass to the button, where
            // otherwise it would recurse without end.
            QCoreApplication::sendEvent(b, event);
            m_painting = false;
            QPainter p(b);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(b->palette().color(QPalette::Highlight), 2));
            // A pen 2 wide straddles its path, so an inset of 1 keeps the whole stroke inside the
            // button.
            p.drawRoundedRect(QRectF(b->rect()).adjusted(1, 1, -1, -1), 3, 3);
            return true;
        } else if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            // Keypad Enter and arrows carry this modifier and would otherwise not count as plain
            // keys.
            const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
            if (mods == Qt::NoModifier) {
                switch (k->key()) {
                case Qt::Key_Left: return move(b, -1, false);
                case Qt::Key_Right: return move(b, 1, false);
                case Qt::Key_Home: return move(b, 1, true);
                case Qt::Key_End: return move(b, -1, true);
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    // A held key clicks once; its repeats are swallowed.
                    if (!k->isAutoRepeat())
                        b->click();
                    return true;
                default: break;
                }
            }
            const bool menuKey = (k->key() == Qt::Key_Down && (mods == Qt::NoModifier || mods == Qt::AltModifier))
                                 || (k->key() == Qt::Key_F4 && mods == Qt::NoModifier);
            if (menuKey && menuOf(b)) {
                openMenu(b);
                return true;
            }
        }
        return false;
    }

private:
    // The one button that Tab reaches; the others are passed by the arrows.
    void setStop(QToolButton *stop)
    {
        m_stop = stop;
        // With a null stop every button loses its focus policy and Tab passes the toolbar by.
        for (QToolButton *b : buttonsOf(m_bar))
            b->setFocusPolicy(b == stop ? Qt::TabFocus : Qt::NoFocus);
    }
    // A stop that was disabled or hidden gives its place to the first button that acts.
    void refresh()
    {
        if (m_stop && reachable(m_stop)) {
            setStop(m_stop);
            return;
        }
        for (QToolButton *b : buttonsOf(m_bar))
            if (reachable(b)) {
                setStop(b);
                return;
            }
        setStop(nullptr);
    }
    // The next reachable button in a direction, from `from` or, with `fromEnd`,
    // from the other end; the ends wrap.
    bool move(QToolButton *from, int step, bool fromEnd)
    {
        const QList<QToolButton *> buttons = buttonsOf(m_bar);
        const int n = int(buttons.size());
        if (n == 0)
            return true;
        // Home starts at -1 and steps to 0; End starts at n and steps to n - 1.
        int i = fromEnd ? (step > 0 ? -1 : n) : int(buttons.indexOf(from));
        for (int k = 0; k < n; ++k) {
            // The second modulo handles negatives: with n = 4, stepping left from 0 gives -1, then
            // 3. After n steps the search is back at its start, so a lone reachable button keeps
            // the focus.
            i = ((i + step) % n + n) % n;
            if (reachable(buttons.at(i)) && buttons.at(i)->isVisible()) {
                setStop(buttons.at(i));
                buttons.at(i)->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return true;
    }
    // The drop-down opens under its button with its first entry highlighted.
    void openMenu(QToolButton *b)
    {
        QMenu *menu = menuOf(b);
        if (!menu || !b->isEnabled())
            return;
        ui::PopupByKeys(menu, b->mapToGlobal(QPoint(0, b->height())));
    }

    QToolBar *m_bar;
    // Becomes null when the button is deleted, and refresh then picks another.
    QPointer<QToolButton> m_stop;
    bool m_painting = false;
};

} // namespace

namespace ToolBarKeys {

void Install(QToolBar *bar)
{
    if (!bar->findChild<QObject *>(QStringLiteral("ToolBarKeys"), Qt::FindDirectChildrenOnly))
        new ToolBarFilter(bar);
}

void PlaceBefore(QToolBar *bar, QWidget *next)
{
    const QList<QToolButton *> buttons = buttonsOf(bar);
    if (buttons.isEmpty() || !next)
        return;
    // The widget the Tab order leads from into `next`, outside the toolbar.
    QWidget *prev = next->previousInFocusChain();
    // Walks backwards past the toolbar and the children of `next`; coming round to `next` means
    // nothing lies outside them, and the order stays as it is.
    while (prev != next && (prev == bar || bar->isAncestorOf(prev) || next->isAncestorOf(prev)))
        prev = prev->previousInFocusChain();
    if (prev == next)
        return;
    // The order is changed only between widgets that take the focus.
    QList<Qt::FocusPolicy> policies;
    // After Install all buttons but the stop have no focus policy, so each is lifted here and
    // restored by index at the end.
    for (QToolButton *b : buttons) {
        policies << b->focusPolicy();
        b->setFocusPolicy(Qt::TabFocus);
    }
    const Qt::FocusPolicy prevPolicy = prev->focusPolicy();
    if (prevPolicy == Qt::NoFocus)
        prev->setFocusPolicy(Qt::TabFocus);
    QWidget *at = prev;
    for (QToolButton *b : buttons) {
        // With buttons A and B this links prev to A and A to B; the call after the loop links B to
        // `next`.
        QWidget::setTabOrder(at, b);
        at = b;
    }
    QWidget::setTabOrder(at, next);
    prev->setFocusPolicy(prevPolicy);
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setFocusPolicy(policies.at(i));
}

} // namespace ToolBarKeys
