#include "TypeAhead.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// How long a window a command opened may take to become active before its keys go to it all the same.
constexpr int kActivationWaitMs = 1500;
// How long after that the keys still typed at the window the command started from are that window's.
constexpr int kGiveUpMs = 8500;

// A copy of a key to hand on. Qt runs the shortcut test (the override, then
// the shortcuts of the window) on a key press sent by the program, as on one
// the desktop sends; a copy of the desktop's own event would skip it.
std::unique_ptr<QKeyEvent> sentCopy(const QKeyEvent &k)
{
    auto copy = std::make_unique<QKeyEvent>(k.type(), k.key(), k.modifiers(), k.nativeScanCode(), k.nativeVirtualKey(),
                                            k.nativeModifiers(), k.text(), k.isAutoRepeat(), ushort(k.count()),
                                            k.device());
    copy->setTimestamp(k.timestamp());
    return copy;
}

bool isPopup(const QWidget *w) { return w && (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip); }

} // namespace

TypeAhead::Command::Command() { TypeAhead::instance().begin(); }

TypeAhead::Command::~Command() { TypeAhead::instance().end(); }

TypeAhead::Passing::Passing(const QEvent *key) : m_outer(TypeAhead::instance().m_passing)
{
    TypeAhead::instance().m_passing = key;
}

TypeAhead::Passing::~Passing() { TypeAhead::instance().m_passing = m_outer; }

TypeAhead &TypeAhead::instance()
{
    static QPointer<TypeAhead> self;
    if (!self)
        self = new TypeAhead(qApp);
    return *self;
}

TypeAhead::TypeAhead(QObject *parent) : QObject(parent)
{
    m_activation = new QTimer(this);
    m_activation->setSingleShot(true);
    m_activation->setInterval(kActivationWaitMs);
    connect(m_activation, &QTimer::timeout, this, [this] {
        // First the keys go to the window all the same; if the desktop never
        // makes it active, the command stops taking keys.
        if (Context *t = top()) {
            if (t->waived) {
                t->left = true;
            } else {
                t->waived = true;
                m_activation->setInterval(kGiveUpMs);
                m_activation->start();
            }
        }
        flush();
    });
    if (qApp)
        qApp->installEventFilter(this);
}

bool TypeAhead::holding() { return instance().active(); }

int TypeAhead::waiting() { return int(instance().m_queue.size()); }

bool TypeAhead::handingOn() { return !instance().m_delivering.empty(); }

void TypeAhead::opened(QWidget *window)
{
    TypeAhead &self = instance();
    auto running = std::find_if(self.m_stack.rbegin(), self.m_stack.rend(), [](const Context &c) { return c.depth > 0; });
    if (running == self.m_stack.rend() || !window)
        return;
    QWidget *w = window->window();
    if (running->target != w) {
        // A window of its own after another (the area choice, then the
        // editor): the keys wait for this one to be filled and active.
        running->target = w;
        running->released = false;
        running->handedOver = false;
        running->waived = false;
        running->left = false;
        self.m_activation->stop();
    }
    running->wasActive = running->wasActive || QApplication::activeWindow() == w;
    running->shown = w->isVisible();
    // The keys are this window's now, not those of a command that handed them on.
    for (auto below = std::next(running); below != self.m_stack.rend(); ++below) {
        below->target.clear();
        below->superseded = true;
    }
}

void TypeAhead::opened(const QString &windowName)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == windowName) {
            opened(w);
            return;
        }
}

void TypeAhead::filled()
{
    TypeAhead &self = instance();
    auto running = std::find_if(self.m_stack.rbegin(), self.m_stack.rend(), [](const Context &c) { return c.depth > 0; });
    if (running == self.m_stack.rend())
        return;
    running->released = true;
    self.scheduleFlush();
}

bool TypeAhead::active() const
{
    return !m_queue.empty()
           || std::any_of(m_stack.begin(), m_stack.end(), [](const Context &c) { return !c.handedOver && !c.superseded; });
}

bool TypeAhead::meantFor(const QWidget *window) const
{
    if (!window)
        return false;
    // While a popup is open the desktop sends every key to it; one that
    // reaches another window was sent on by the popup (a menu hands the keys
    // it has no use for to its menu bar).
    if (QWidget *popup = QApplication::activePopupWidget(); popup && popup != window)
        return false;
    // Keys are being handed to it: those it gets now come after them.
    if (std::find(m_delivering.begin(), m_delivering.end(), window) != m_delivering.end())
        return true;
    // A box that takes the waiting keys takes the next ones after them.
    if (!m_queue.empty() && window == QApplication::activeModalWidget())
        return true;
    // The command's windows are gone (an editor closed after its save): the
    // waiting keys go to the window the desktop made active, and the keys
    // typed there now come after them (a waiting F4 starts its reply first).
    if (!m_queue.empty() && !m_stack.empty() && window == QApplication::activeWindow()) {
        const Context &t = m_stack.back();
        const bool targetGone = !t.target || !t.target->isVisible();
        const bool sourceGone = !t.source || !t.source->window()->isVisible();
        if (targetGone && sourceGone && !t.left)
            return true;
    }
    return std::any_of(m_stack.begin(), m_stack.end(), [window](const Context &c) {
        if (c.handedOver || c.left)
            return false;
        return c.target == window || (c.source && c.source->window() == window);
    });
}

void TypeAhead::begin()
{
    Context *t = top();
    if (t && !t->released) {
        ++t->depth;
        return;
    }
    // A new command: the first, or one that a key handed on (or a timer) started.
    Context c;
    c.source = m_deliveringTo ? m_deliveringTo.data() : QApplication::focusWidget();
    c.depth = 1;
    m_stack.push_back(c);
}

void TypeAhead::end()
{
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
        if (it->depth == 0)
            continue;
        if (--it->depth == 0) {
            it->released = true;
            // Nothing opened, and a command below hands keys to a window: they go on there.
            if (it == m_stack.rbegin() && !it->target && m_stack.size() > 1)
                m_stack.pop_back();
        }
        break;
    }
    flush();
}

QWidget *TypeAhead::readyWindow()
{
    Context *t = top();
    QWidget *active = QApplication::activeWindow();
    QWidget *source = t && t->source ? t->source->window() : nullptr;
    QWidget *target = t ? t->target.data() : nullptr;
    QWidget *modal = QApplication::activeModalWidget();
    // A box (or a dialog) that came up meanwhile takes the keys as from a person typing.
    if (modal && modal->isVisible() && modal != source && modal != target)
        return active == modal || !active ? modal : nullptr;
    if (!t) {
        // No command: a key goes to the window it was typed in.
        QWidget *at = m_queue.empty() || !m_queue.front().arrivedAt ? nullptr : m_queue.front().arrivedAt->window();
        return at && at->isVisible() ? at : nullptr;
    }
    if (!t->released)
        return nullptr;
    if (target && target->isVisible()) {
        if (active == target || !active || t->waived || t->left)
            return target;
        // The desktop makes the new window active in a moment.
        if (!m_activation->isActive()) {
            m_activation->setInterval(kActivationWaitMs);
            m_activation->start();
        }
        return nullptr;
    }
    // A modal window not shown yet by the command that fills it, or one
    // closed while its command goes on: the keys wait for what comes next.
    if (target && t->depth > 0)
        return nullptr;
    // Nothing opened, or its window is gone: back where the keys came from.
    if (source && source->isVisible())
        return source;
    return active;
}

void TypeAhead::deliver(QWidget *window, Pending &p)
{
    QKeyEvent *k = p.key.get();
    QPointer<QWidget> to;
    const auto pressed = std::find_if(m_pressedAt.begin(), m_pressedAt.end(), [k](const auto &e) { return e.first == k->key(); });
    if (k->type() == QEvent::KeyRelease) {
        // A release goes where its press went; that of a key pressed before
        // the keys were held stays where the desktop sent it.
        if (pressed != m_pressedAt.end()) {
            to = pressed->second;
            if (!k->isAutoRepeat())
                m_pressedAt.erase(pressed);
        } else {
            to = p.arrivedAt;
        }
    } else {
        to = window->focusWidget() ? window->focusWidget() : window;
        if (pressed != m_pressedAt.end())
            pressed->second = to;
        else
            m_pressedAt.emplace_back(k->key(), to);
    }
    if (!to)
        return;
    const QPointer<QWidget> outerTo = m_deliveringTo;
    const QEvent *outerPassing = m_passing;
    m_delivering.emplace_back(window);
    m_deliveringTo = to;
    // Sent by the program, a press runs the shortcut test of the window it
    // goes to, as one the desktop sends (Qt matches shortcuts only on the
    // active window); a copy of the desktop's own event would skip it.
    const std::unique_ptr<QKeyEvent> sent = sentCopy(*k);
    m_passing = sent.get();
    m_passShortcut = sent->type() == QEvent::KeyPress;
    QCoreApplication::sendEvent(to, sent.get());
    m_passShortcut = false;
    m_passingOverride = nullptr;
    m_passing = outerPassing;
    m_deliveringTo = outerTo;
    m_delivering.pop_back();
}

void TypeAhead::settle()
{
    while (!m_stack.empty()) {
        Context &t = m_stack.back();
        if (!t.superseded) {
            if (!t.released || !m_queue.empty())
                break;
            // A modal window its command fills and shows: the keys wait for it.
            if (t.target && !t.shown && t.depth > 0)
                break;
            // Its window closed and the command goes on: the keys wait for what it opens next.
            if (t.target && !t.target->isVisible() && t.depth > 0)
                break;
            // The desktop sends the keys elsewhere until the opened window is
            // active: those typed meanwhile are still the window's.
            QWidget *target = t.target;
            const bool modalOver = QApplication::activeModalWidget() && QApplication::activeModalWidget() != target;
            if (target && target->isVisible() && !t.left && (modalOver || QApplication::activeWindow() != target))
                break;
        }
        if (t.depth > 0) {
            t.handedOver = true;
            break;
        }
        m_stack.pop_back();
    }
    if (!active()) {
        m_pressedAt.clear();
        m_activation->stop();
    }
}

void TypeAhead::flush()
{
    for (;;) {
        settle();
        if (m_queue.empty())
            break;
        QWidget *window = readyWindow();
        if (!window) {
            // Nowhere to go, ever: the keys are dropped rather than held for good.
            Context *t = top();
            if (!t) {
                // A box not active yet takes them in a moment; else the window
                // the key was typed in is gone.
                QWidget *modal = QApplication::activeModalWidget();
                if (modal && modal->isVisible())
                    break;
                m_queue.pop_front();
                continue;
            }
            if (t->released && t->depth == 0 && !QApplication::activeWindow() && !QApplication::activeModalWidget()
                && (!t->target || !t->target->isVisible()) && (!t->source || !t->source->isVisible())) {
                // The desktop makes another window active in a moment (the one
                // under a window just closed): the keys wait for it a while.
                if (!t->waived) {
                    if (!m_activation->isActive()) {
                        m_activation->setInterval(kActivationWaitMs);
                        m_activation->start();
                    }
                    break;
                }
                m_queue.clear();
                continue;
            }
            break;
        }
        // Keys are being handed to this window already: that call hands on the rest, in order.
        if (std::find(m_delivering.begin(), m_delivering.end(), window) != m_delivering.end())
            break;
        Pending p = std::move(m_queue.front());
        m_queue.pop_front();
        deliver(window, p);
    }
}

void TypeAhead::scheduleFlush()
{
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_flushQueued = false;
            flush();
        },
        Qt::QueuedConnection);
}

bool TypeAhead::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (event == m_passing) {
            m_passShortcut = false;
            m_passingOverride = nullptr;
            return false;
        }
        if (!active())
            return false;
        const auto *k = static_cast<const QKeyEvent *>(event);
        // A key typed in another window of the program is that window's, now;
        // the release of a key whose press waits follows it.
        if (!meantFor(widget->window())
            && !(type == QEvent::KeyRelease && std::any_of(m_queue.begin(), m_queue.end(), [k](const Pending &p) {
                     return p.key->type() == QEvent::KeyPress && p.key->key() == k->key();
                 })))
            return false;
        // A key held down repeats faster than it is handed on: one repeat waiting is enough.
        if (k->isAutoRepeat() && std::any_of(m_queue.begin(), m_queue.end(), [k](const Pending &p) {
                return p.key->isAutoRepeat() && p.key->type() == k->type() && p.key->key() == k->key();
            }))
            return true;
        m_queue.push_back({std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent *>(k->clone())), widget});
        flush();
        return true;
    }
    case QEvent::ShortcutOverride:
        // The shortcut test of a key handed on (it goes up the parents too).
        if (m_passShortcut) {
            m_passShortcut = false;
            m_passingOverride = event;
        }
        if (event == m_passingOverride || !active() || !meantFor(widget->window()))
            return false;
        // A key that waits acts in its turn, on the window it is handed to.
        event->accept();
        return true;
    case QEvent::Shortcut:
        m_passShortcut = false;
        m_passingOverride = nullptr;
        return false;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::Close:
        if (!widget->isWindow())
            return false;
        for (Context &c : m_stack) {
            if (c.target != widget)
                continue;
            if (type == QEvent::Show)
                c.shown = true;
            else if (type == QEvent::WindowActivate) {
                c.wasActive = true;
                m_activation->stop();
            }
            else if (c.depth > 0 && c.shown)
                c.handedOver = false; // closed, its command goes on: the keys wait for what comes next
        }
        if (type == QEvent::WindowActivate && !isPopup(widget) && widget != QApplication::activeModalWidget()) {
            // The user turned from the opened window to another one: the keys
            // typed from now on are that window's.
            Context *t = top();
            if (t && t->target && t->target != widget && t->wasActive && t->target->isVisible()) {
                t->waived = true;
                t->left = true;
            }
        }
        if (active())
            scheduleFlush();
        return false;
    case QEvent::MouseButtonPress:
        if (active()) {
            // The user turned to another window himself: the keys go to the opened one now.
            Context *t = top();
            QWidget *w = widget->window();
            if (t && t->released && t->target && w != t->target && !isPopup(w)) {
                t->waived = true;
                t->left = true;
                scheduleFlush();
            }
        }
        return false;
    default:
        return false;
    }
}
