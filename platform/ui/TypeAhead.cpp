#include "TypeAhead.h"

#include "ModalKeys.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <functional>

namespace {

// How long a window a command opened may take to become active before its keys go to it all the same.
constexpr int kActivationWaitMs = 1500;
// How long after that the keys still typed at the window the command started from are that window's.
constexpr int kGiveUpMs = 8500;
// How long keys whose window closed wait for another window of the program to become active.
constexpr int kOrphanWaitMs = kActivationWaitMs;
// How long the keys wait, after a window closed, for the desktop to make the window it handed the focus to active.
constexpr int kHandOnWaitMs = 500;
// Keys typed after a box wait at most this long for the window that closes after it.
constexpr int kAfterBoxWaitMs = 2000;
// How often a command whose window is ready looks again for keys still on their way to it.
constexpr int kOnTheirWayMs = 10;
// An input method that has not answered about a key given to it by this lets the keys behind it go.
constexpr int kInputMethodAnswerMs = 1000;

// fcitx5's Qt plug-in asks its daemon for a window's input context this long
// after the window first takes the focus.
constexpr int kContextAskedAfterMs = 300;

// The program's window shown in `window`.
QWidget *widgetOf(const QWindow *window)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

QPlatformInputContext *inputContext()
{
    const QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration();
    QPlatformInputContext *context = platform ? platform->inputContext() : nullptr;
    return context && context->isValid() ? context : nullptr;
}

// The calls an input method has under way (ibus and fcitx5 ask their daemon
// about each key over D-Bus and answer when the reply comes).
QList<QObject *> callsOf(const QObject *context)
{
    QList<QObject *> calls = context->findChildren<QObject *>();
    calls.removeIf([](const QObject *o) { return !o->inherits("QDBusPendingCallWatcher"); });
    return calls;
}

// Whether the input method answers some time after it took a key (ibus,
// fcitx5: the one QT_IM_MODULE names) rather than at once (Qt's compose context).
bool answersLater()
{
    static const bool later = [] {
        const QByteArray module = qgetenv("QT_IM_MODULE");
        return !module.isEmpty() && module != "compose" && module != "none";
    }();
    return later;
}

std::unique_ptr<QInputMethodEvent> copyOf(const QInputMethodEvent &e)
{
    return std::unique_ptr<QInputMethodEvent>(static_cast<QInputMethodEvent *>(e.clone()));
}

bool hasChild(const QObject *o, const char *className)
{
    const QObjectList &children = o->children();
    return std::any_of(children.begin(), children.end(), [className](const QObject *c) { return c->inherits(className); });
}

bool sameKey(const QKeyEvent &a, const QKeyEvent &b)
{
    return a.type() == b.type() && a.nativeScanCode() == b.nativeScanCode() && a.nativeVirtualKey() == b.nativeVirtualKey()
           && a.isAutoRepeat() == b.isAutoRepeat();
}

// Whether an input method had a key that reaches `at` now before it: `at` is
// the focused control and takes one (a key Qt made while another control had
// the focus reaches that one).
bool inputMethodFirst(const QObject *at)
{
    const QPlatformInputContext *context = inputContext();
    return context && at && at == QGuiApplication::focusObject() && context->inputMethodAccepted();
}

// Qt drops, before any filter sees it, a key the window system sends to a
// window a box blocks. ibus and fcitx5 give a key they had no use for back to
// the window that had the focus when they took it: a key typed right after
// the one that raised the box (Return after the editor's F2) comes back so.
// It is the box's, as any key typed while the box is up.
class ToTheBox : public QWindowSystemEventHandler {
public:
    ToTheBox() { QWindowSystemInterfacePrivate::installWindowSystemEventHandler(this); }
    ~ToTheBox() override { QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(this); }
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent *event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Key) {
            auto *key = static_cast<QWindowSystemInterfacePrivate::KeyEvent *>(event);
            QWindow *box = nullptr;
            if (key->window && inputContext() && QGuiApplicationPrivate::instance()->isWindowBlocked(key->window, &box) && box)
                key->window = box;
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }
};

class GivenBack : public QObject {
public:
    std::function<bool(const QEvent *)> claim;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // From the input method itself, or the copy a screen reader's bridge gives back.
        return (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType()
               && claim(event);
    }
};

bool isPopup(const QWidget *w) { return w && (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip); }

// Whether `w` is `window` or a window it owns (a box of it, a dialog of it).
bool ownedBy(const QWidget *w, const QWidget *window)
{
    for (; w; w = w->parentWidget())
        if (w == window)
            return true;
    return false;
}

} // namespace

TypeAhead::Command::Command() { TypeAhead::instance().begin(); }

TypeAhead::Command::~Command() { TypeAhead::instance().end(); }

TypeAhead::Passing::Passing(const QEvent *key) : m_outer(TypeAhead::instance().m_passing)
{
    TypeAhead::instance().m_passing = key;
}

TypeAhead::Passing::~Passing() { TypeAhead::instance().m_passing = m_outer; }

TypeAhead::Delivering::Delivering(TypeAhead &queue, QWidget *window, QWidget *to)
    : m_queue(queue), m_outerTo(queue.m_deliveringTo)
{
    m_queue.m_delivering.emplace_back(window);
    m_queue.m_deliveringTo = to;
}

TypeAhead::Delivering::~Delivering()
{
    m_queue.m_deliveringTo = m_outerTo;
    m_queue.m_delivering.pop_back();
}

TypeAhead &TypeAhead::instance()
{
    static QPointer<TypeAhead> self;
    if (!self)
        self = new TypeAhead(qApp);
    return *self;
}

TypeAhead::TypeAhead(QObject *parent) : QObject(parent)
{
    m_afterBox = new QTimer(this);
    m_afterBox->setSingleShot(true);
    m_afterBox->setInterval(kAfterBoxWaitMs);
    connect(m_afterBox, &QTimer::timeout, this, [this] {
        // The window did not go after its box: the keys go on without it.
        m_closingAfterBox.clear();
        flush();
    });
    m_onTheirWay = new QTimer(this);
    m_onTheirWay->setSingleShot(true);
    m_onTheirWay->setInterval(kOnTheirWayMs);
    connect(m_onTheirWay, &QTimer::timeout, this, [this] {
        // The bridge's keys ahead of a text are done (the last one's copy came in, or its answer).
        releaseBehindReader(ui::KeysBackFromReader());
        flush();
    });
    m_handOnWait = new QTimer(this);
    m_handOnWait->setSingleShot(true);
    m_handOnWait->setInterval(kHandOnWaitMs);
    connect(m_handOnWait, &QTimer::timeout, this, &TypeAhead::handedOn);
    m_activation = new QTimer(this);
    m_activation->setSingleShot(true);
    m_activation->setInterval(kActivationWaitMs);
    m_inputMethodWait = new QTimer(this);
    m_inputMethodWait->setSingleShot(true);
    m_inputMethodWait->setInterval(kInputMethodAnswerMs);
    connect(m_inputMethodWait, &QTimer::timeout, this, &TypeAhead::inputMethodAnswered);
    static ToTheBox toTheBox;
    auto *givenBack = new GivenBack;
    givenBack->setParent(this);
    givenBack->claim = [this](const QEvent *event) { return claimFromInputMethod(event); };
    m_givenBack = givenBack;
    // While keys wait here that no input method saw yet, and the focused
    // control takes one, the desktop's keys wait too: else they would reach
    // the input method before them.
    ui::KeysWaitWhile([] {
        TypeAhead &self = instance();
        if (self.m_withInputMethod.key)
            return true;
        QWidget *focus = QApplication::focusWidget();
        if (!inputMethodFirst(focus))
            return false;
        if (std::any_of(self.m_queue.begin(), self.m_queue.end(), [](const Pending &p) { return !p.inputMethodSaw; }))
            return true;
        // A key this queue would take waits whole when the input method
        // answers later: it would answer about it to a window that may lose
        // the focus meanwhile (a letter typed for the next reply as the last
        // one's box comes up: fcitx5 loses an F4 so).
        const QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
        return answersLater() && (self.where(typed, focus, false).go == Go::Queue || self.inputContextComingUp());
    });
    ui::KeysWithoutWindow([](std::unique_ptr<QKeyEvent> key) {
        instance().enqueue(*key, nullptr);
        instance().scheduleFlush();
    });
    connect(m_activation, &QTimer::timeout, this, [this] {
        // First the keys go to the window all the same; if the desktop never
        // makes it active, the command stops taking keys.
        if (Context *t = top()) {
            step(*t, Event::TimedOut);
            if (t->state == State::Waived) {
                m_activation->setInterval(kGiveUpMs);
                m_activation->start();
            }
        } else {
            m_orphansExpired = true;
        }
        flush();
    });
    if (qApp)
        qApp->installEventFilter(this);
}

void TypeAhead::step(Context &c, Event e)
{
    switch (e) {
    case Event::Opened:
        c.state = State::Running;
        c.shown = false;
        c.activated = false;
        break;
    case Event::Filled:
    case Event::Ended:
        if (c.state == State::Running)
            c.state = State::Ready;
        break;
    case Event::TimedOut:
        if (c.state == State::Ready)
            c.state = State::Waived;
        else if (c.state == State::Waived)
            c.state = State::Left;
        break;
    case Event::Closed:
        if (c.state == State::HandedOver)
            c.state = State::Ready;
        break;
    case Event::TurnedAway:
        if (c.state == State::Ready || c.state == State::Waived || c.state == State::HandedOver)
            c.state = State::Left;
        break;
    case Event::Overtaken:
        c.target.clear();
        if (c.state != State::Left)
            c.state = State::Superseded;
        break;
    case Event::Settled:
        c.state = State::HandedOver;
        break;
    }
}

TypeAhead::Where TypeAhead::where(const QKeyEvent &key, QWidget *at, bool waiting)
{
    QWidget *atWindow = at ? at->window() : nullptr;
    QWidget *activeWin = QApplication::activeWindow();
    QWidget *modal = QApplication::activeModalWidget();
    if (!waiting) {
        // A release goes where its press went: after it when it waits, to
        // where the queue delivered it when that is another window.
        if (key.type() == QEvent::KeyRelease) {
            if (std::any_of(m_queue.begin(), m_queue.end(), [&key](const Pending &p) {
                    return p.key->type() == QEvent::KeyPress && p.key->key() == key.key();
                }))
                return {Go::Queue};
            const auto pressed = std::find_if(m_pressedAt.begin(), m_pressedAt.end(),
                                              [&key](const auto &e) { return e.first == key.key(); });
            if (pressed != m_pressedAt.end() && pressed->second && pressed->second->window() != atWindow)
                return {Go::Queue};
            // The release of a key the closing window took itself (the Return
            // that closed it) is that window's.
            if (pressed == m_pressedAt.end() && atWindow && !atWindow->isVisible() && !isPopup(atWindow))
                return {Go::Through};
        }
        // A window hands the focus on before it goes: keys at it or at the next one wait.
        if (m_handOnWait->isActive() && atWindow && (atWindow == m_handing || atWindow == m_handingTo))
            return {Go::Queue};
        // The window handed the focus is active, the keys that waited for it not yet delivered: these go behind them.
        if (m_handedTo && atWindow == m_handedTo && !m_queue.empty())
            return {Go::Queue};
        // Its box answered, a window is about to go: the keys typed now are for what comes back.
        if (atWindow && !isPopup(atWindow) && goingAfterBox())
            return {Go::Queue};
        if (!active()) {
            // A key that reaches a window already closing is the next window's.
            return atWindow && !atWindow->isVisible() && !isPopup(atWindow) ? Where{Go::Queue} : Where{Go::Through};
        }
        // While a popup is open the desktop sends every key to it; one that
        // reaches another window was sent on by the popup (a menu sends the
        // keys it has no use for to its menu bar).
        if (QWidget *popup = QApplication::activePopupWidget(); popup && popup != atWindow)
            return {Go::Through};
        if (!atWindow)
            return {Go::Through};
        // Keys are being delivered to it: those it gets now come after them.
        if (std::find(m_delivering.begin(), m_delivering.end(), atWindow) != m_delivering.end())
            return {Go::Queue};
        // A box that takes the waiting keys takes the next ones after them.
        if (!m_queue.empty() && atWindow == modal)
            return {Go::Queue};
        // Keys whose window closed wait for the next one: those after them follow.
        if (m_stack.empty())
            return {Go::Queue};
        // The command's windows are gone (an editor closed after its save): the
        // waiting keys go to the window the desktop made active, and the keys
        // typed there now come after them (a waiting F4 starts its reply first).
        if (!m_queue.empty() && atWindow == activeWin) {
            const Context &t = m_stack.back();
            const bool targetGone = !t.target || !t.target->isVisible();
            const bool sourceGone = !t.source || !t.source->window()->isVisible();
            if (targetGone && sourceGone && t.state != State::Left)
                return {Go::Queue};
        }
        for (const Context &c : m_stack) {
            if (c.state == State::HandedOver || c.state == State::Left)
                continue;
            if (c.target == atWindow || (c.source && c.source->window() == atWindow))
                return {Go::Queue};
        }
        // A window of the program already closing: the key is the next window's.
        if (!atWindow->isVisible() && !isPopup(atWindow))
            return {Go::Queue};
        return {Go::Through};
    }

    // The first waiting key: none goes on while a window hands the focus on or is about to go.
    if (m_handOnWait->isActive() || goingAfterBox())
        return {Go::Wait};
    Context *t = top();
    QWidget *source = t && t->source ? t->source->window() : nullptr;
    QWidget *target = t ? t->target.data() : nullptr;
    // A box (or a dialog) that came up meanwhile takes the keys as from a person typing.
    if (modal && modal->isVisible() && modal != source && modal != target)
        return activeWin == modal || !activeWin ? Where{Go::To, modal} : Where{Go::Wait};
    if (!t) {
        // No command: a key goes to the window it was typed in; when that one
        // has closed, to the window made active after it.
        if (atWindow && atWindow->isVisible())
            return {Go::To, atWindow};
        if (activeWin && activeWin->isVisible() && !isPopup(activeWin))
            return {Go::To, activeWin};
        if (modal && modal->isVisible())
            return {Go::Wait};
        if (m_orphansExpired)
            return {Go::Drop};
        if (!m_activation->isActive()) {
            m_activation->setInterval(kOrphanWaitMs);
            m_activation->start();
        }
        return {Go::Wait};
    }
    if (t->state == State::Running)
        return {Go::Wait};
    const bool waived = t->state == State::Waived || t->state == State::Left;
    if (target && target->isVisible()) {
        if (activeWin == target || !activeWin || waived)
            return {Go::To, target};
        // The desktop makes the new window active in a moment.
        startActivationWait();
        return {Go::Wait};
    }
    // A modal window not shown yet by the command that fills it, or one
    // closed while its command goes on: the keys wait for what comes next.
    if (target && t->depth > 0)
        return {Go::Wait};
    // Nothing opened, or its window is gone: back where the keys came from.
    if (source && source->isVisible())
        return {Go::To, source};
    if (activeWin)
        return {Go::To, activeWin};
    if (t->depth > 0 || (modal && modal->isVisible()))
        return {Go::Wait};
    // The desktop makes another window active in a moment (the one under a
    // window just closed): the keys wait for it a while, then have nowhere to go.
    if (!waived) {
        startActivationWait();
        return {Go::Wait};
    }
    return {Go::Drop};
}

void TypeAhead::startActivationWait()
{
    if (!m_activation->isActive()) {
        m_activation->setInterval(kActivationWaitMs);
        m_activation->start();
    }
}

bool TypeAhead::holding()
{
    return instance().active() || instance().m_withInputMethod.key || ui::KeysOnTheirWay() > 0;
}

int TypeAhead::waiting() { return int(instance().m_queue.size()); }

bool TypeAhead::delivering() { return !instance().m_delivering.empty(); }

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
        self.step(*running, Event::Opened);
        self.m_activation->stop();
    }
    running->shown = w->isVisible();
    // Brought forward: it may be the active window already.
    running->activated = running->activated || (w->isVisible() && QApplication::activeWindow() == w);
    // The keys are this window's now, not those of a command that gave them up.
    for (auto below = std::next(running); below != self.m_stack.rend(); ++below)
        self.step(*below, Event::Overtaken);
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
    self.step(*running, Event::Filled);
    self.scheduleFlush();
}

void TypeAhead::handOn(QWidget *window)
{
    if (!window)
        return;
    TypeAhead &self = instance();
    QWidget *closing = window->window();
    QWidget *active = QApplication::activeWindow();
    // Only a window the desktop has active (or none) leaves the keys nowhere
    // when it goes; when the user has turned to another program, the focus
    // stays there.
    if ((active && active != closing) || ui::KeyboardElsewhere())
        return;
    QWidget *next = self.nextWindow(closing);
    if (!next)
        return;
    ui::HandKeyboardTo(next);
    next->activateWindow();
    // A box or a dialog goes at once: the desktop turns to the window asked for
    // as it unmaps. After a window (the editor) the keys that reach either
    // window wait until the desktop has made the next one active, and then go
    // to it; the window closes meanwhile.
    if (qobject_cast<QDialog *>(closing) || closing->isModal() || !closing->isVisible()
        || (QApplication::activeModalWidget() && QApplication::activeModalWidget() != closing)
        || QApplication::activeWindow() == next)
        return;
    self.m_handing = closing;
    self.m_handingTo = next;
    self.m_handOnWait->start();
}

void TypeAhead::handedOn()
{
    m_handOnWait->stop();
    m_handing.clear();
    m_handingTo.clear();
    // The keys that waited go now, before any typed after them.
    flush();
}

void TypeAhead::closesAfterBox(QWidget *window)
{
    if (!window)
        return;
    TypeAhead &self = instance();
    self.m_closingAfterBox.emplace_back(window->window());
}

QWidget *TypeAhead::nextWindow(const QWidget *closing) const
{
    for (auto it = m_activeOrder.rbegin(); it != m_activeOrder.rend(); ++it) {
        QWidget *w = *it;
        if (!w || !w->isVisible() || isPopup(w) || ownedBy(w, closing))
            continue;
        if (std::any_of(m_closingAfterBox.begin(), m_closingAfterBox.end(),
                        [w](const QPointer<QWidget> &c) { return c == w; }))
            continue;
        return w;
    }
    // None active since the queue began watching: the main window of the program.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window && !ownedBy(w, closing)
            && !std::any_of(m_closingAfterBox.begin(), m_closingAfterBox.end(),
                            [w](const QPointer<QWidget> &c) { return c == w; }))
            return w;
    return nullptr;
}

bool TypeAhead::goingAfterBox()
{
    QWidget *modal = QApplication::activeModalWidget();
    bool going = false;
    for (const QPointer<QWidget> &w : m_closingAfterBox) {
        if (w && w->isVisible())
            going = true;
        if (modal && w == modal)
            modal = nullptr;
    }
    // While its box is up the keys are the box's.
    if (!going || modal)
        return false;
    if (!m_afterBox->isActive())
        m_afterBox->start();
    return true;
}

bool TypeAhead::active() const
{
    return !m_queue.empty() || std::any_of(m_stack.begin(), m_stack.end(), [](const Context &c) {
               return c.state != State::HandedOver && c.state != State::Superseded;
           });
}

void TypeAhead::begin()
{
    // Text made after a command began is not the answer to a key given before.
    m_gaveTo.clear();
    Context *t = top();
    if (t && t->state == State::Running) {
        ++t->depth;
        return;
    }
    // A new command: the first, or one that a key delivered (or a timer) started.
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
            step(*it, Event::Ended);
            // Nothing opened, and a command below delivers keys to a window: they go on there.
            if (it == m_stack.rbegin() && !it->target && m_stack.size() > 1)
                m_stack.pop_back();
        }
        break;
    }
    flush();
}

void TypeAhead::deliver(QWidget *window, Pending &p)
{
    QKeyEvent *k = p.key.get();
    QPointer<QWidget> to;
    if (p.commit) {
        // To the control the keys go to, as the input method would give it.
        to = window->focusWidget() ? window->focusWidget() : window;
        const Delivering delivering(*this, window, to);
        sendCommit(to, *p.commit);
        return;
    }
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
    // One that no input method saw goes to that of the control it reaches
    // first, as a key from the desktop does (the keys typed while a window
    // came up reached one that takes none).
    if (!p.inputMethodSaw && giveToInputMethod(window, to, *k))
        return;
    send(window, to, *k);
}

bool TypeAhead::giveToInputMethod(QWidget *window, QWidget *to, const QKeyEvent &k)
{
    QPlatformInputContext *context = inputContext();
    if (!context || to != QGuiApplication::focusObject() || !context->inputMethodAccepted()
        || window->windowHandle() != QGuiApplication::focusWindow())
        return false;
    const QList<QObject *> before = callsOf(context);
    std::unique_ptr<QKeyEvent> given = ui::KeyCopy(k);
    // Its text comes at once (Qt's compose context) or soon after.
    m_gaveTo = to;
    m_gaveAt.start();
    const bool took = context->filterEvent(given.get());
    if (!took) {
        m_gaveTo.clear();
        return false;
    }
    ui::InputMethodGiven(k);
    int calls = 0;
    const int id = m_withInputMethod.id + 1;
    for (QObject *call : callsOf(context)) {
        if (before.contains(call))
            continue;
        ++calls;
        connect(call, &QObject::destroyed, this, [this, id] {
            if (m_withInputMethod.key && m_withInputMethod.id == id)
                inputMethodCallDone();
        });
    }
    // Qt's compose context answers at once.
    if (calls == 0)
        return true;
    m_withInputMethod = {std::move(given), window, calls, id};
    m_inputMethodWait->start();
    // Ahead of a screen reader's bridge: the reader heard the key already.
    qApp->installEventFilter(m_givenBack);
    return true;
}

void TypeAhead::inputMethodCallDone()
{
    if (--m_withInputMethod.calls > 0)
        return;
    // The key it gave back is queued in Qt: it comes next.
    if (QWindowSystemInterfacePrivate::peekWindowSystemEvent(QWindowSystemInterfacePrivate::Key))
        return;
    inputMethodAnswered();
}

void TypeAhead::inputMethodAnswered()
{
    m_inputMethodWait->stop();
    qApp->removeEventFilter(m_givenBack);
    m_withInputMethod.key.reset();
    m_withInputMethod.window.clear();
    // Not from within the input method's own call.
    scheduleFlush();
}

bool TypeAhead::keysBeforeCommit(QWidget *to, bool queue)
{
    // ibus and fcitx5 give back a key they had no use for through Qt's event
    // queue, and send the text of a later key at once: a space given back
    // before a letter's commit would come after the letter.
    const QWindow *window = to->window()->windowHandle();
    using Key = QWindowSystemInterfacePrivate::KeyEvent;
    bool any = false;
    while (auto *queued = QWindowSystemInterfacePrivate::peekWindowSystemEvent(QWindowSystemInterfacePrivate::Key)) {
        if (static_cast<Key *>(queued)->window != window)
            break;
        // Out of the queue before it is delivered: a box it raises runs the queue again.
        Key key(*static_cast<Key *>(queued));
        QWindowSystemInterfacePrivate::removeWindowSystemEvent(queued);
        any = true;
        if (!queue) {
            if (QWindowSystemInterfacePrivate::eventHandler)
                QWindowSystemInterfacePrivate::eventHandler->sendEvent(&key);
            else
                QGuiApplicationPrivate::processWindowSystemEvent(&key);
            continue;
        }
        auto k = std::make_unique<QKeyEvent>(key.keyType, key.key, key.modifiers, key.nativeScanCode, key.nativeVirtualKey,
                                             key.nativeModifiers, key.unicode, key.repeat, key.repeatCount);
        k->setTimestamp(key.timestamp);
        // The input method's answer about the key it was given last.
        if (m_withInputMethod.key && sameKey(*k, *m_withInputMethod.key))
            inputMethodAnswered();
        m_queue.push_back({std::move(k), to, true});
    }
    return any;
}

void TypeAhead::sendCommit(QWidget *to, QInputMethodEvent &commit)
{
    const Passing passing(&commit);
    QCoreApplication::sendEvent(to, &commit);
}

bool TypeAhead::behindReader(QWidget *to, const QInputMethodEvent &commit)
{
    // A key the input method gave back before this text (a space, a digit)
    // may be with a screen reader's bridge still, which gives it back later:
    // the text waits for the keys the bridge took before it.
    if (m_releasingBehindReader)
        return false;
    const quint64 taken = ui::KeysTakenByReader();
    if (m_behindReader.empty() && ui::KeysBackFromReader() >= taken)
        return false;
    m_behindReader.push_back({to, copyOf(commit), taken});
    if (!m_onTheirWay->isActive())
        m_onTheirWay->start();
    return true;
}

void TypeAhead::releaseBehindReader(quint64 back)
{
    m_releasingBehindReader = true;
    while (!m_behindReader.empty() && m_behindReader.front().after <= back) {
        BehindReader first = std::move(m_behindReader.front());
        m_behindReader.pop_front();
        if (first.to && !commitInTurn(first.to, *first.commit))
            sendCommit(first.to, *first.commit);
    }
    m_releasingBehindReader = false;
    if (!m_behindReader.empty() && !m_onTheirWay->isActive())
        m_onTheirWay->start();
}

bool TypeAhead::commitInTurn(QWidget *to, const QInputMethodEvent &commit)
{
    // One that comes while the keys given back before an earlier one are
    // delivered (a key's delivery may run Qt's event loop) goes after that one.
    if (m_keysBeforeCommit) {
        m_laterCommits.emplace_back(to, copyOf(commit));
        return true;
    }
    // With nothing waiting here and no screen reader hearing keys (then the
    // text waits for its bridge: behindReader), the keys still queued in Qt
    // for the window and then the text join the queue and go from it in
    // order: one of them may run a command whose box takes the keys typed
    // after the text.
    if (!active() && ui::KeysTakenByReader() == 0 && keysBeforeCommit(to, true)) {
        m_queue.push_back({std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, commit.commitString()),
                           to, true, copyOf(commit)});
        flush();
        return true;
    }
    m_keysBeforeCommit = true;
    keysBeforeCommit(to, false);
    m_keysBeforeCommit = false;
    const bool queued = behindReader(to, commit) || queueCommit(to, commit);
    if (m_laterCommits.empty())
        return queued;
    if (!queued)
        sendCommit(to, *copyOf(commit));
    while (!m_laterCommits.empty()) {
        auto [at, later] = std::move(m_laterCommits.front());
        m_laterCommits.pop_front();
        if (at && !commitInTurn(at, *later))
            sendCommit(at, *later);
    }
    return true;
}

bool TypeAhead::queueCommit(QWidget *at, const QInputMethodEvent &commit)
{
    // Only text made whole: one still being composed stays with its control.
    if (commit.commitString().isEmpty() || !commit.preeditString().isEmpty() || commit.replacementLength() != 0)
        return false;
    // The text of a key this queue gave the input method is that key's, in its place.
    if (m_gaveTo == at && m_gaveAt.elapsed() < kInputMethodAnswerMs)
        return false;
    auto typed = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, commit.commitString());
    if (where(*typed, at, false).go != Go::Queue)
        return false;
    m_queue.push_back({std::move(typed), at, true, copyOf(commit)});
    flush();
    return true;
}

bool TypeAhead::inputContextComingUp()
{
    std::erase_if(m_contextsSeen, [](const auto &seen) { return !seen.first; });
    const QPlatformInputContext *context = inputContext();
    if (!context)
        return false;
    // Each window's input context (fcitx::FcitxQtInputContextProxy) has, once
    // made, the daemon's side as a child; while the daemon is asked for it,
    // the interface it asks.
    QList<QObject *> coming;
    bool daemonAnswers = false;
    for (QObject *o : context->findChildren<QObject *>()) {
        if (!o->inherits("fcitx::FcitxQtInputContextProxy"))
            continue;
        if (hasChild(o, "fcitx::FcitxQtInputContextProxyImpl"))
            daemonAnswers = true;
        else
            coming.append(o);
    }
    bool waits = false;
    for (QObject *o : coming) {
        auto seen = std::find_if(m_contextsSeen.begin(), m_contextsSeen.end(), [o](const auto &s) { return s.first == o; });
        if (seen == m_contextsSeen.end()) {
            seen = m_contextsSeen.insert(m_contextsSeen.end(), {o, QElapsedTimer()});
            seen->second.start();
        }
        const qint64 age = seen->second.elapsed();
        // One the daemon is asked for, or soon will be while it answers;
        // none is waited for past the bound.
        const bool asked = hasChild(o, "fcitx::FcitxQtInputMethodProxy");
        if (age < kInputMethodAnswerMs && (asked || (daemonAnswers && age < kContextAskedAfterMs)))
            waits = true;
    }
    return waits;
}

bool TypeAhead::claimFromInputMethod(const QEvent *event)
{
    const auto *k = static_cast<const QKeyEvent *>(event);
    if (!m_withInputMethod.key || !sameKey(*k, *m_withInputMethod.key))
        return false;
    ui::KeyDelivered(event);
    const QPointer<QWidget> window = m_withInputMethod.window;
    std::unique_ptr<QKeyEvent> key(static_cast<QKeyEvent *>(k->clone()));
    inputMethodAnswered();
    if (window && window->isVisible() && !ui::WindowBlocked(window->windowHandle())) {
        send(window, window->focusWidget() ? window->focusWidget() : window.data(), *key);
    } else {
        // Its window went meanwhile: the key is the next window's, first of the waiting ones.
        m_queue.push_front({std::move(key), nullptr, true});
    }
    return true;
}

void TypeAhead::send(QWidget *window, QWidget *to, const QKeyEvent &k)
{
    const Delivering delivering(*this, window, to);
    // Sent by the program, a press runs the shortcut test of the window it
    // goes to, as one the desktop sends (Qt matches shortcuts only on the
    // active window); a copy of the desktop's own event would skip it.
    const std::unique_ptr<QKeyEvent> sent = ui::KeyCopy(k);
    const Passing passing(sent.get());
    m_passShortcut = sent->type() == QEvent::KeyPress;
    QCoreApplication::sendEvent(to, sent.get());
    m_passShortcut = false;
    m_passingOverride = nullptr;
}

void TypeAhead::settle()
{
    while (!m_stack.empty()) {
        Context &t = m_stack.back();
        if (t.state != State::Superseded) {
            if (t.state == State::Running || !m_queue.empty())
                break;
            // Keys typed before the opened window was active may still be on
            // their way (with a screen reader, which hears each key first):
            // they are the command's too, so it waits for them.
            if (ui::KeysOnTheirWay() > 0) {
                if (!m_onTheirWay->isActive())
                    m_onTheirWay->start();
                break;
            }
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
            if (target && target->isVisible() && t.state != State::Left
                && (modalOver || QApplication::activeWindow() != target || !t.activated))
                break;
        }
        if (t.depth > 0) {
            step(t, Event::Settled);
            break;
        }
        m_stack.pop_back();
    }
    if (!active()) {
        m_activation->stop();
        m_orphansExpired = false;
    }
}

void TypeAhead::flush()
{
    m_handedTo.clear();
    for (;;) {
        settle();
        // The keys behind one given to an input method wait for its answer.
        if (m_queue.empty() || m_withInputMethod.key)
            break;
        const Pending &first = m_queue.front();
        const Where w = where(*first.key, first.arrivedAt, true);
        if (w.go == Go::Wait)
            break;
        if (w.go == Go::Drop) {
            m_queue.pop_front();
            continue;
        }
        // The window just took the focus, and its input method is not ready for the key yet.
        if (!first.inputMethodSaw && w.window && w.window->windowHandle() == QGuiApplication::focusWindow()
            && inputMethodFirst(QGuiApplication::focusObject()) && inputContextComingUp()) {
            if (!m_onTheirWay->isActive())
                m_onTheirWay->start();
            break;
        }
        // Keys are being delivered to this window already: that call delivers the rest, in order.
        if (std::find(m_delivering.begin(), m_delivering.end(), w.window) != m_delivering.end())
            break;
        Pending p = std::move(m_queue.front());
        m_queue.pop_front();
        deliver(w.window, p);
    }
    // The desktop's keys held behind the waiting ones go on.
    if (m_queue.empty() && !m_withInputMethod.key)
        ui::KeysMayGoOn();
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

void TypeAhead::enqueue(const QKeyEvent &k, QWidget *at)
{
    std::unique_ptr<QKeyEvent> key(static_cast<QKeyEvent *>(k.clone()));
    m_queue.push_back({std::move(key), at, ui::InputMethodHad(k, inputMethodFirst(at))});
}

bool TypeAhead::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::InputMethod && watched->isWidgetType()) {
        if (event == m_passing)
            return false;
        return commitInTurn(static_cast<QWidget *>(watched), *static_cast<QInputMethodEvent *>(event));
    }
    if (!watched->isWidgetType()) {
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || event == m_passing || !watched->isWindowType())
            return false;
        auto *window = static_cast<QWindow *>(watched);
        // The bridge gives back a key: the text that waited for the keys before it goes first.
        if (!m_behindReader.empty())
            if (const quint64 copy = ui::KeyFromReader(event))
                releaseBehindReader(copy - 1);
        // A key the desktop sent to a window that closed meanwhile (a box the
        // key before answered): the next window's, in its turn. One a screen
        // reader's bridge gives back late to a window a box blocks by now
        // (Qt would drop it): the keys of that window wait, and the box takes
        // them in their turn.
        QWidget *at = nullptr;
        if (window->isVisible()) {
            if (!ui::WindowBlocked(window))
                return false;
            at = widgetOf(window);
            if (at && at->focusWidget())
                at = at->focusWidget();
        }
        enqueue(*static_cast<QKeyEvent *>(event), at);
        ui::KeyDelivered(event);
        flush();
        return true;
    }
    auto *widget = static_cast<QWidget *>(watched);
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (event == m_passing) {
            m_passShortcut = false;
            m_passingOverride = nullptr;
            return false;
        }
        const auto *k = static_cast<const QKeyEvent *>(event);
        if (where(*k, widget, false).go == Go::Through) {
            // The desktop sent this press itself: its release follows it, not an older press.
            if (type == QEvent::KeyPress)
                m_pressedAt.erase(std::remove_if(m_pressedAt.begin(), m_pressedAt.end(),
                                                 [k](const auto &e) { return e.first == k->key(); }),
                                  m_pressedAt.end());
            return false;
        }
        enqueue(*k, widget);
        flush();
        return true;
    }
    case QEvent::ShortcutOverride: {
        // The shortcut test of a key delivered (it goes up the parents too).
        if (m_passShortcut) {
            m_passShortcut = false;
            m_passingOverride = event;
        }
        const auto *k = static_cast<const QKeyEvent *>(event);
        if (event == m_passingOverride || !active() || where(*k, widget, false).go != Go::Queue)
            return false;
        // A key that waits acts in its turn, on the window it is delivered to.
        event->accept();
        return true;
    }
    case QEvent::Shortcut:
        m_passShortcut = false;
        m_passingOverride = nullptr;
        return false;
    case QEvent::Close:
        // A box or dialog closing hands the focus on before it goes.
        if (widget->isWindow() && widget->isVisible() && qobject_cast<QDialog *>(widget))
            handOn(widget);
        [[fallthrough]];
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate: {
        if (!widget->isWindow())
            return false;
        if (type == QEvent::Show && widget->isModal()) {
            // Qt drops the releases the desktop sends to the windows a box
            // blocks: a waiting press from one of them is released after itself.
            for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
                const QKeyEvent &k = *it->key;
                if (k.type() != QEvent::KeyPress || k.isAutoRepeat() || !it->arrivedAt
                    || ownedBy(it->arrivedAt->window(), widget))
                    continue;
                if (std::any_of(std::next(it), m_queue.end(), [&k](const Pending &p) {
                        return p.key->type() == QEvent::KeyRelease && p.key->key() == k.key();
                    }))
                    continue;
                Pending release{ui::KeyCopy(QKeyEvent(QEvent::KeyRelease, k.key(), k.modifiers(), k.nativeScanCode(),
                                                   k.nativeVirtualKey(), k.nativeModifiers(), k.text())),
                                it->arrivedAt, it->inputMethodSaw};
                it = m_queue.insert(std::next(it), std::move(release));
            }
        }
        if (type == QEvent::Show || type == QEvent::Hide)
            m_closingAfterBox.erase(std::remove_if(m_closingAfterBox.begin(), m_closingAfterBox.end(),
                                                   [widget](const QPointer<QWidget> &c) { return !c || c == widget; }),
                                    m_closingAfterBox.end());
        if (type == QEvent::WindowActivate && m_handOnWait->isActive() && widget == m_handingTo) {
            // Made active by the desktop, the window takes the waiting keys
            // now. Made active by the program (a handler that goes on to type
            // or act), they go once that is done: a key delivered may start a
            // command that yields, and the window has no focus yet.
            if (QGuiApplication::focusWindow() == widget->windowHandle()) {
                handedOn();
            } else {
                m_handOnWait->stop();
                m_handing.clear();
                m_handedTo = m_handingTo;
                m_handingTo.clear();
                scheduleFlush();
            }
        }
        if (type == QEvent::WindowActivate && !isPopup(widget)) {
            m_activeOrder.erase(std::remove_if(m_activeOrder.begin(), m_activeOrder.end(),
                                               [widget](const QPointer<QWidget> &w) { return !w || w == widget; }),
                                m_activeOrder.end());
            m_activeOrder.emplace_back(widget);
        }
        for (Context &c : m_stack) {
            if (c.target != widget)
                continue;
            if (type == QEvent::Show) {
                c.shown = true;
                c.activated = false;
            } else if (type == QEvent::WindowActivate) {
                c.activated = c.activated || widget->isVisible();
                m_activation->stop();
            } else if (c.depth > 0 && c.shown) {
                step(c, Event::Closed); // closed, its command goes on: the keys wait for what comes next
            }
        }
        if (type == QEvent::WindowActivate && !isPopup(widget) && widget != QApplication::activeModalWidget()) {
            // The user turned from the opened window to another one: the keys
            // typed from now on are that window's. An activation that comes
            // before the opened window was ever active is the desktop catching
            // up with a window the command moved past, not the user's turn.
            Context *t = top();
            if (t && t->target && t->target != widget && t->activated && t->target->isVisible())
                step(*t, Event::TurnedAway);
        }
        if (active())
            scheduleFlush();
        return false;
    }
    case QEvent::MouseButtonPress:
        if (active()) {
            // The user turned to another window himself: the keys go to the opened one now.
            Context *t = top();
            QWidget *w = widget->window();
            if (t && t->state != State::Running && t->target && w != t->target && !isPopup(w)) {
                step(*t, Event::TurnedAway);
                scheduleFlush();
            }
        }
        return false;
    default:
        return false;
    }
}
