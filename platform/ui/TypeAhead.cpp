#include "TypeAhead.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

// The shortcut test Qt runs for every key the desktop sends (QtGui exports it for QtTest).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text, bool autorep, ushort count);

namespace {

// How long a window a command opened may take to become active before its keys go to it all the same.
constexpr int kActivationWaitMs = 1500;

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
        if (Context *t = top())
            t->waived = true;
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
    running->target = window->window();
    running->shown = running->target->isVisible();
    // The keys are this window's now, not those of a command that handed them on.
    for (auto below = std::next(running); below != self.m_stack.rend(); ++below) {
        below->target.clear();
        below->superseded = true;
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
        QWidget *focus = QApplication::focusWidget();
        return active ? active : focus ? focus->window() : nullptr;
    }
    if (!t->released)
        return nullptr;
    if (target && target->isVisible()) {
        if (active == target || !active || t->waived)
            return target;
        // The desktop makes the new window active in a moment.
        if (!m_activation->isActive())
            m_activation->start();
        return nullptr;
    }
    // A modal window not shown yet by the command that fills it.
    if (target && !t->shown && t->depth > 0)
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
    bool done = false;
    if (k->type() == QEvent::KeyPress && to->window() == QApplication::activeWindow()) {
        // The shortcuts of the window the key is typed into, as for a key the desktop sends.
        m_passShortcut = true;
        done = qt_sendShortcutOverrideEvent(to, k->timestamp(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(),
                                            ushort(k->count()));
        m_passShortcut = false;
    }
    if (!done && to) {
        m_passing = k;
        QCoreApplication::sendEvent(to, k);
    }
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
            // The desktop sends the keys elsewhere until the opened window is active.
            QWidget *target = t.target;
            const bool modalOver = QApplication::activeModalWidget() && QApplication::activeModalWidget() != target;
            if (target && target->isVisible() && !t.waived && (modalOver || QApplication::activeWindow() != target))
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
                m_queue.clear();
                continue;
            }
            if (t->released && !QApplication::activeWindow() && !QApplication::activeModalWidget()
                && (!t->target || !t->target->isVisible()) && (!t->source || !t->source->isVisible())) {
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
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (event == m_passing || !watched->isWidgetType() || !active())
            return false;
        const auto *k = static_cast<const QKeyEvent *>(event);
        // A key held down repeats faster than it is handed on: one repeat waiting is enough.
        if (k->isAutoRepeat() && std::any_of(m_queue.begin(), m_queue.end(), [k](const Pending &p) {
                return p.key->isAutoRepeat() && p.key->type() == k->type() && p.key->key() == k->key();
            }))
            return true;
        m_queue.push_back({std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent *>(k->clone())),
                           QPointer<QWidget>(static_cast<QWidget *>(watched))});
        flush();
        return true;
    }
    case QEvent::ShortcutOverride:
        // A key that waits acts in its turn, on the window it is handed to.
        if (m_passShortcut || !watched->isWidgetType() || !active())
            return false;
        event->accept();
        return true;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::Close:
        if (!watched->isWidgetType() || !static_cast<QWidget *>(watched)->isWindow() || !active())
            return false;
        if (type == QEvent::Show)
            for (Context &c : m_stack)
                if (c.target == watched)
                    c.shown = true;
        if (active())
            scheduleFlush();
        return false;
    case QEvent::MouseButtonPress:
        if (watched->isWidgetType() && active()) {
            // The user turned to another window himself: the keys go to the opened one now.
            Context *t = top();
            QWidget *w = static_cast<QWidget *>(watched)->window();
            if (t && t->released && t->target && w != t->target && !(w->windowFlags() & Qt::Popup)) {
                t->waived = true;
                scheduleFlush();
            }
        }
        return false;
    default:
        return false;
    }
}
