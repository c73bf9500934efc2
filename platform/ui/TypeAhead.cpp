#include "TypeAhead.h"

#include "DesktopFocus.h"
#include "QtKeys.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusAbstractInterface>
#include <QDialog>
#include <QInputMethod>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// How long a window a command opened may take to become active before its keys go to it all the same.
constexpr int kActivationWaitMs = 1500;
// How long after that the keys still typed at the window the command started from are that window's.
constexpr int kGiveUpMs = 8500;
// How long the keys wait, after a window closed, for the desktop to make the window it handed the focus to active.
constexpr int kHandOnWaitMs = 500;
// Keys typed after a box wait at most this long for the window that closes after it.
constexpr int kAfterBoxWaitMs = 2000;
// How long an input method may take to answer about a key given to it from the
// queue, or to make the input context of a window that just took the focus.
constexpr int kInputMethodAnswerMs = 1000;
// How long a screen reader's bridge may give no key on before the keys it has
// are taken as the reader's (Qt's bridge gives the reader 100 ms a key).
constexpr int kReaderAnswerMs = 500;

QPointer<TypeAhead> g_self;

bool isKey(const QEvent *e) { return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease; }

// A key for the program to send on: Qt runs its shortcut test on it as on a desktop key.
std::unique_ptr<QKeyEvent> keyCopy(const QKeyEvent &k)
{
    auto copy = std::make_unique<QKeyEvent>(k.type(), k.key(), k.modifiers(), k.nativeScanCode(), k.nativeVirtualKey(),
                                            k.nativeModifiers(), k.text(), k.isAutoRepeat(), ushort(k.count()), k.device());
    copy->setTimestamp(k.timestamp());
    return copy;
}

bool sameKey(const QKeyEvent &a, const QKeyEvent &b)
{
    // A key fcitx5 forwards of itself has no scan code.
    return a.type() == b.type() && a.key() == b.key()
           && (a.nativeScanCode() == b.nativeScanCode() || !a.nativeScanCode() || !b.nativeScanCode());
}

// A key that types nothing and is no modifier: it may act on its release (F2).
bool command(const QKeyEvent &k)
{
    const int key = k.key();
    return k.text().isEmpty() && !k.isAutoRepeat() && !(key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock) && key != Qt::Key_Multi_key
           && !(key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay);
}

// A key whose answer from an input method the keys behind it wait for: a
// commit, or the key given back (a modifier or a dead key may bring neither);
// a release only when it may act.
bool awaited(const QKeyEvent &k)
{
    const int key = k.key();
    if (k.type() == QEvent::KeyRelease)
        return command(k);
    return key != Qt::Key_Multi_key && !(key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay);
}

// Whether the input method answers some time after it took a key (ibus,
// fcitx5: the one QT_IM_MODULE names) rather than at once (Qt's compose context).
bool answersLater()
{
    static const QByteArray module = qgetenv("QT_IM_MODULE");
    return !module.isEmpty() && module != "compose" && module != "none";
}

// Whether `o` talks to a D-Bus service through `interface`.
bool speaks(const QObject *o, const char *interface)
{
    const QList<QDBusAbstractInterface *> parts = o->findChildren<QDBusAbstractInterface *>();
    return std::any_of(parts.begin(), parts.end(), [interface](const QDBusAbstractInterface *i) { return i->interface() == QLatin1String(interface); });
}

// Whether the control with the focus takes an input method.
bool focusTakesInputMethod()
{
    const QObject *focus = QGuiApplication::focusObject();
    return focus && focus->isWidgetType() && static_cast<const QWidget *>(focus)->testAttribute(Qt::WA_InputMethodEnabled);
}

// The control of `window` that has the focus, or the window.
QWidget *focusIn(QWidget *window) { return window->focusWidget() ? window->focusWidget() : window; }

QWidget *widgetOf(const QWindow *window)
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    const auto it = std::find_if(tops.begin(), tops.end(), [window](QWidget *w) { return w->windowHandle() == window; });
    return it == tops.end() ? nullptr : *it;
}

bool isPopup(const QWidget *w) { return w && (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip); }

// Whether `w` is `window` or a window it owns (a box of it, a dialog of it).
bool ownedBy(const QWidget *w, const QWidget *window)
{
    for (; w; w = w->parentWidget())
        if (w == window)
            return true;
    return false;
}

// A filter that is a function.
class FilterBy : public QObject {
public:
    FilterBy(QObject *parent, std::function<bool(QObject *, QEvent *)> f) : QObject(parent), m_f(std::move(f)) {}
    bool eventFilter(QObject *watched, QEvent *event) override { return m_f(watched, event); }

private:
    std::function<bool(QObject *, QEvent *)> m_f;
};

} // namespace

void TypeAhead::install()
{
    ui::InstallDesktopFocus();
    instance();
}

TypeAhead::Command::Command() { TypeAhead::instance().begin(); }

TypeAhead::Command::~Command() { TypeAhead::instance().end(); }

TypeAhead::Passing::Passing(const QEvent *key) : m_outer(TypeAhead::instance().m_passing) { TypeAhead::instance().m_passing = key; }

TypeAhead::Passing::~Passing() { TypeAhead::instance().m_passing = m_outer; }

TypeAhead &TypeAhead::instance()
{
    if (!g_self)
        g_self = new TypeAhead(qApp);
    return *g_self;
}

TypeAhead::TypeAhead(QObject *parent) : QObject(parent)
{
    const auto timer = [this](QTimer &t, int ms, auto timeout) {
        t.setSingleShot(true);
        t.setInterval(ms);
        connect(&t, &QTimer::timeout, this, timeout);
    };
    timer(m_afterBox, kAfterBoxWaitMs, [this] {
        // The window did not go after its box: the keys go on without it.
        m_closingAfterBox.clear();
        flush();
    });
    timer(m_handOnWait, kHandOnWaitMs, [this] { handedOn(true); });
    timer(m_answers, kInputMethodAnswerMs, [this] {
        // An answer did not come in time: the keys go on without it.
        if (m_inputMethodDue.hasExpired())
            m_withInputMethod.clear();
        readerAnswered(nullptr, nullptr);
        activateHeld();
        flush();
        awaitAnswers();
    });
    timer(m_activation, kActivationWaitMs, [this] {
        // First the keys go to the window all the same; if the desktop never
        // makes it active, the command stops taking keys.
        if (m_stack.empty())
            m_orphansExpired = true;
        for (Context &c : m_stack)
            if (c.due.hasExpired()) {
                step(c, Event::TimedOut);
                c.due = c.state == State::Waived ? QDeadlineTimer(kGiveUpMs) : QDeadlineTimer(QDeadlineTimer::Forever);
            }
        deadline(nullptr);
        flush();
    });
    // After a screen reader's bridge, whatever order the application's filters are in.
    m_windowFilter = new FilterBy(this, [this](QObject *watched, QEvent *event) {
        return watched->isWindowType() && atWindow(static_cast<QWindow *>(watched), event);
    });
    if (!qApp)
        return;
    qApp->installEventFilter(this);
    ui::qtkeys::HandleDesktopKeys([](QWindow *window, const QKeyEvent &key) { return g_self && g_self->fromDesktop(window, key); });
    ui::qtkeys::HandleActivations([](QWindow *window) { return g_self && g_self->holdActivation(window); });
    for (QWindow *w : QGuiApplication::topLevelWindows())
        w->installEventFilter(m_windowFilter);
}

void TypeAhead::step(Context &c, Event e)
{
    switch (e) {
    case Event::Opened:
        c.state = State::Running;
        c.shown = false;
        c.activated = false;
        c.due = QDeadlineTimer(QDeadlineTimer::Forever);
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

TypeAhead::Where TypeAhead::where(const QKeyEvent &key, QWidget *at, bool kept)
{
    QWidget *atWindow = at ? at->window() : nullptr;
    QWidget *activeWin = QApplication::activeWindow();
    QWidget *modal = QApplication::activeModalWidget();
    // A key that reaches a window of the program already closing is the next window's (one never shown takes its own).
    const bool atClosing = atWindow && !atWindow->isVisible() && atWindow->testAttribute(Qt::WA_WState_ExplicitShowHide) && !isPopup(atWindow);
    if (!kept) {
        // An input method answers about a key the queue gave it: on as it goes,
        // unless a command began since (a key before it acted on its release).
        if (const auto g = given(key); g != m_withInputMethod.end() && g->command == m_commands)
            return {Go::Through};
        // A release goes where its press went: after it when it is kept, to
        // where the queue delivered it when that is another window.
        if (key.type() == QEvent::KeyRelease) {
            if (std::any_of(m_queue.begin(), m_queue.end(), [&key](const Kept &k) { return k.key->type() == QEvent::KeyPress && k.key->key() == key.key(); }))
                return {Go::Keep};
            const auto pressed = std::find_if(m_pressedAt.begin(), m_pressedAt.end(), [&key](const auto &p) { return p.first == key.key(); });
            if (pressed != m_pressedAt.end() && pressed->second && pressed->second->window() != atWindow)
                return {Go::Keep};
            // The release of a key the closing window took itself (the Return that closed it) is that window's.
            if (pressed == m_pressedAt.end() && atClosing)
                return {Go::Through};
        }
        // A window hands the focus on before it goes: keys at it or at the next one wait.
        if (m_handOnWait.isActive() && atWindow && (atWindow == m_handing || atWindow == m_handingTo))
            return {Go::Keep};
        // The window handed the focus is active, the keys that waited not delivered yet: these go behind them.
        if (m_handedTo && atWindow == m_handedTo && !m_queue.empty())
            return {Go::Keep};
        // Its box answered, a window is about to go: the keys typed now are for what comes back.
        if (atWindow && !isPopup(atWindow) && goingAfterBox())
            return {Go::Keep};
        // Kept keys are still with the input method (a release too): one typed
        // meanwhile went past it (it was off while keys were kept), and goes to
        // it behind them. One it gave back itself (fcitx5's, with no time) does not.
        if (!m_withInputMethod.empty() && typedAt(key) != 0 && atWindow && atWindow->windowHandle() == QGuiApplication::focusWindow())
            return {Go::Keep};
        if (!active())
            return {atClosing ? Go::Keep : Go::Through};
        // While a popup is open the desktop sends every key to it; one that
        // reaches another window was sent on by the popup (a menu sends the
        // keys it has no use for to its menu bar).
        if (QWidget *popup = QApplication::activePopupWidget(); popup && popup != atWindow)
            return {Go::Through};
        if (!atWindow)
            return {Go::Through};
        // Keys are being delivered to it: those it gets now come after them.
        if (std::find(m_delivering.begin(), m_delivering.end(), atWindow) != m_delivering.end())
            return {Go::Keep};
        // A window the kept keys go to takes the next ones after them (a box too).
        if (!m_queue.empty() && (atWindow == modal || where(*m_queue.front().key, m_queue.front().arrivedAt, true).window == atWindow))
            return {Go::Keep};
        // Keys whose window closed wait for the next one: those after them follow.
        if (m_stack.empty())
            return {Go::Keep};
        // The command's windows are gone (an editor closed after its save): the
        // kept keys go to the window the desktop made active, and the keys
        // typed there now come after them (a kept F4 starts its reply first).
        if (!m_queue.empty() && atWindow == activeWin) {
            const Context &t = m_stack.back();
            const bool targetGone = !t.target || !t.target->isVisible();
            const bool sourceGone = !t.source || !t.source->window()->isVisible();
            if (targetGone && sourceGone && t.state != State::Left)
                return {Go::Keep};
        }
        for (const Context &c : m_stack) {
            if (c.state == State::HandedOver || c.state == State::Left)
                continue;
            if (c.target == atWindow || (c.source && c.source->window() == atWindow))
                return {Go::Keep};
        }
        return {atClosing ? Go::Keep : Go::Through};
    }

    // The first kept key: none goes on while a window hands the focus on or is about to go.
    if (m_handOnWait.isActive() || goingAfterBox())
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
        // Keys whose window closed wait for another window of the program to become active.
        if (m_orphansExpired)
            return {Go::Drop};
        if (!m_activation.isActive())
            m_activation.start(kActivationWaitMs);
        return {Go::Wait};
    }
    if (t->state == State::Running)
        return {Go::Wait};
    const bool waived = t->state == State::Waived || t->state == State::Left;
    if (target && target->isVisible()) {
        if (activeWin == target || !activeWin || waived)
            return {Go::To, target};
        // The desktop makes the new window active in a moment.
        deadline(t);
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
        deadline(t);
        return {Go::Wait};
    }
    return {Go::Drop};
}

void TypeAhead::deadline(Context *c)
{
    if (c && c->due.isForever())
        c->due = QDeadlineTimer(kActivationWaitMs);
    qint64 next = -1;
    for (const Context &o : m_stack)
        if (!o.due.isForever())
            next = next < 0 ? o.due.remainingTime() : std::min(next, o.due.remainingTime());
    if (next >= 0)
        m_activation.start(int(next));
}

bool TypeAhead::fromDesktop(QWindow *window, const QKeyEvent &key)
{
    // An input method's answer is told here, by its time, before the bridge copies it without.
    if (const QScopedValueRollback<bool> atDesktop(m_atDesktop, true); window)
        given(key);
    // Qt drops a key whose window is gone: it is the next window's, in its turn.
    if (!window) {
        keep(key, nullptr);
        flushSoon();
        return true;
    }
    QWidget *top = widgetOf(window);
    // fcitx5 gives keys back through Qt's queue without their time, and a
    // release at times only after the key typed next: the keys it gives back
    // meanwhile wait for that release (F2 acts on its release), outside a
    // command. A release from the desktop itself went past it: none comes.
    if (key.timestamp() != 0 && key.type() == QEvent::KeyRelease && key.key() == m_lateKey)
        m_lateRelease = QDeadlineTimer();
    if (key.timestamp() == 0 && answersLater()) {
        const bool awaiting = !m_lateRelease.hasExpired();
        if (awaiting && key.type() == QEvent::KeyRelease && key.key() == m_lateKey) {
            m_lateRelease = QDeadlineTimer();
            if (!m_queue.empty()) {
                m_queue.insert(m_queue.begin() + m_returned, {keyCopy(key), top ? focusIn(top) : nullptr, nullptr, true});
                flush();
                return true;
            }
        } else if (awaiting && key.key() != m_lateKey) { // the awaited key itself repeats meanwhile
            m_queue.push_back({keyCopy(key), top ? focusIn(top) : nullptr, nullptr, true});
            return true;
        } else if (key.type() == QEvent::KeyPress && command(key) && !active()) {
            m_lateKey = key.key();
            m_lateRelease = QDeadlineTimer(kInputMethodAnswerMs);
            awaitAnswers();
        }
    }
    if (!active()) {
        if (top && wentPastInputMethod(key, window)) {
            keep(key, focusIn(top));
            flush();
            return true;
        }
        // Beside a screen reader each key is noted, so that its bridge's
        // copies are told apart in order (an input method that answers later
        // takes most keys itself: only its answers); the text it makes after
        // an answer waits for that answer. While a command's window takes its
        // keys itself, the bridge loses the copies of those typed as it
        // closes: they are the next window's.
        const bool answer = key.timestamp() == 0 && answersLater();
        if (QAccessible::isActive() && (!m_stack.empty() || answer || !answersLater()))
            m_withReader.push_back({keyCopy(key), window, QDeadlineTimer(kReaderAnswerMs), m_stack.empty(), nullptr, nullptr, m_stack.empty() && !answer});
        return false;
    }
    // A screen reader's bridge hears each key first: its copy is kept at the window, if at all.
    if (QAccessible::isActive()) {
        m_withReader.push_back({keyCopy(key), window, QDeadlineTimer(kReaderAnswerMs)});
        inputMethodChanged();
        return false;
    }
    QWidget *at = top && top->isVisible() ? focusIn(top) : nullptr;
    if (where(key, at, false).go != Go::Keep)
        return false;
    keep(key, at);
    flush();
    return true;
}

bool TypeAhead::holdActivation(QWindow *window)
{
    static const bool forwardsToFocus = qgetenv("QT_IM_MODULE") == "fcitx";
    QWindow *focus = QGuiApplication::focusWindow();
    if (!forwardsToFocus || !active() || !focus || window == focus)
        return false;
    const QList<QObject *> calls = ui::qtkeys::InputMethodCalls();
    if (calls.isEmpty())
        return false;
    if (m_heldActivation != window)
        m_activationDue = QDeadlineTimer(kInputMethodAnswerMs);
    if (m_activationDue.hasExpired())
        return false;
    m_heldActivation = window;
    for (QObject *call : calls)
        connect(call, &QObject::destroyed, this, [this] { QMetaObject::invokeMethod(this, &TypeAhead::activateHeld, Qt::QueuedConnection); });
    awaitAnswers();
    return true;
}

void TypeAhead::awaitAnswers()
{
    // The timer serves every answer awaited: it runs till the nearest is due.
    qint64 next = -1;
    const auto nearer = [&next](const QDeadlineTimer &due, bool awaited) {
        if (awaited && !due.isForever() && !due.hasExpired())
            next = next < 0 ? due.remainingTime() : std::min(next, due.remainingTime());
    };
    nearer(m_inputMethodDue, !m_withInputMethod.empty());
    nearer(m_lateRelease, true);
    nearer(m_contextDue, true);
    nearer(m_activationDue, m_heldActivation);
    nearer(m_withReader.empty() ? QDeadlineTimer() : m_withReader.front().due, !m_withReader.empty());
    if (next >= 0)
        m_answers.start(int(std::max<qint64>(1, next)));
}

void TypeAhead::activateHeld()
{
    if (!m_heldActivation || (!ui::qtkeys::InputMethodCalls().isEmpty() && !m_activationDue.hasExpired()))
        return;
    ui::qtkeys::Activate(std::exchange(m_heldActivation, nullptr));
}

bool TypeAhead::atWindow(QWindow *window, QEvent *event)
{
    if (!isKey(event) || event == m_passing)
        return false;
    auto *k = static_cast<QKeyEvent *>(event);
    m_fromDesktopTime = readerAnswered(k, window);
    m_fromDesktop = m_fromDesktopTime ? event : nullptr;
    QWidget *top = widgetOf(window);
    // While a menu is open Qt gives it every key, one for a menu closed since too.
    const bool takes = (top && top->isVisible() && !ui::qtkeys::WindowBlocked(window)) || QApplication::activePopupWidget();
    // A key for a window a box blocks, or one that closed, is the next window's, in its turn (Qt would drop it).
    if (!takes || where(*k, top ? focusIn(top) : nullptr, false).go == Go::Keep) {
        keep(*k, top && top->isVisible() ? focusIn(top) : nullptr);
        flush();
        return true;
    }
    // Beside a screen reader Qt's shortcut test waits (eventFilter): a desktop key
    // the bridge did not take runs it on a copy, as the bridge's copy would.
    if (event->spontaneous() && k->type() == QEvent::KeyPress && QAccessible::isActive()) {
        const std::unique_ptr<QKeyEvent> copy = keyCopy(*k);
        const Passing passing(copy.get());
        QCoreApplication::sendEvent(window, copy.get());
        event->setAccepted(copy->isAccepted());
        return true;
    }
    return false;
}

ulong TypeAhead::readerAnswered(const QKeyEvent *copy, const QWindow *at)
{
    // The bridge answers in order: the keys before this one are done with. Of
    // those, one whose window went meanwhile lost its copy (a key typed at a
    // box as it closed): it is the next window's, in its turn.
    const auto own = copy ? std::find_if(m_withReader.begin(), m_withReader.end(), [copy, at](const WithReader &r) { return r.key && r.window == at && sameKey(*r.key, *copy); })
                          : m_withReader.end();
    const ulong fromDesktop = own != m_withReader.end() ? own->key->timestamp() : 0;
    // The bridge is giving keys on: those behind this one are not overdue.
    if (copy)
        for (WithReader &r : m_withReader)
            r.due = QDeadlineTimer(kReaderAnswerMs);
    qsizetype answered = own == m_withReader.end() ? 0 : own - m_withReader.begin() + 1;
    while (!m_withReader.empty() && (answered > 0 || (!m_withReader.front().window && !m_withReader.front().text) || m_withReader.front().due.hasExpired())) {
        if (m_withReader.front().text) {
            answered -= textsAfterReader();
            continue;
        }
        if (!m_withReader.front().window && answered != 1 && !m_withReader.front().answer)
            keep(*m_withReader.front().key, nullptr);
        m_withReader.pop_front();
        --answered;
    }
    if (m_withReader.empty())
        inputMethodChanged();
    // Text made after the key whose copy goes on now goes after it.
    if (!m_withReader.empty() && m_withReader.front().text) {
        if (copy)
            QMetaObject::invokeMethod(this, [this] { textsAfterReader(); }, Qt::QueuedConnection);
        else
            textsAfterReader();
    }
    return fromDesktop;
}

int TypeAhead::textsAfterReader()
{
    int sent = 0;
    for (; !m_withReader.empty() && m_withReader.front().text; ++sent) {
        const WithReader r = std::move(m_withReader.front());
        m_withReader.pop_front();
        sendText(r.to, *r.text);
    }
    return sent;
}

void TypeAhead::sendText(QWidget *to, QInputMethodEvent &text)
{
    // It has waited its turn: it goes on now, if its control is still there.
    const QScopedValueRollback<const QEvent *> through(m_throughQueue, &text);
    if (to)
        QCoreApplication::sendEvent(to, &text);
}

ulong TypeAhead::typedAt(const QKeyEvent &k) const
{
    // The bridge's copy of a desktop key has lost its time: the key's own.
    return &k == m_fromDesktop ? m_fromDesktopTime : k.timestamp();
}

bool TypeAhead::holding() { return instance().active() || !instance().m_withInputMethod.empty(); }

int TypeAhead::waiting() { return int(instance().m_queue.size()); }

bool TypeAhead::delivering() { return !instance().m_delivering.empty(); }

void TypeAhead::opened(QWidget *window)
{
    TypeAhead &self = instance();
    Context *running = self.running();
    if (!running || !window)
        return;
    QWidget *w = window->window();
    if (running->target != w) {
        // A window of its own after another (the area choice, then the
        // editor): the keys wait for this one to be filled and active.
        running->target = w;
        self.step(*running, Event::Opened);
    }
    running->shown = w->isVisible();
    // Brought forward: it may be the active window already.
    running->activated = running->activated || (w->isVisible() && QApplication::activeWindow() == w);
    // The keys are this window's now, not those of a command that gave them up.
    for (Context *below = self.m_stack.data(); below != running; ++below)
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
    if (Context *running = self.running()) {
        self.step(*running, Event::Filled);
        self.flushSoon();
    }
}

void TypeAhead::handOn(QWidget *window)
{
    if (!window)
        return;
    TypeAhead &self = instance();
    QWidget *closing = window->window();
    QWidget *active = QApplication::activeWindow();
    // The keyboard goes with the window unless another window of the program
    // has it, one the window does not block (on X the server's word: Qt hears
    // of a box's activation late, and the desktop may activate a box as it
    // goes); when the user has turned to another program, it stays there.
    const QWindow *holder = ui::XConnection() ? ui::KeyboardHolder() : active ? active->windowHandle() : nullptr;
    const bool holds = !holder || holder == closing->windowHandle() || !holder->isVisible() || ui::qtkeys::WindowBlocked(holder);
    if (!holds || ui::KeyboardElsewhere())
        return;
    QWidget *next = self.nextWindow(closing);
    if (!next)
        return;
    ui::HandKeyboardTo(closing, next);
    next->activateWindow();
    // A box or a dialog goes at once: the desktop turns to the window asked for as
    // it unmaps. After a window (the editor), or a box handing past the window
    // under it that goes next, the keys at either window wait until the desktop
    // has made the next one active, and go to it; the window closes meanwhile.
    const bool past = std::any_of(self.m_closingAfterBox.begin(), self.m_closingAfterBox.end(),
                                  [closing](const QPointer<QWidget> &w) { return w && w != closing && w->isVisible(); });
    if ((!past && (qobject_cast<QDialog *>(closing) || closing->isModal())) || !closing->isVisible()
        || (QApplication::activeModalWidget() && QApplication::activeModalWidget() != closing) || QApplication::activeWindow() == next)
        return;
    self.m_handing = closing;
    self.m_handingTo = next;
    self.m_handOnWait.start();
}

void TypeAhead::handedOn(bool now)
{
    m_handOnWait.stop();
    m_handing.clear();
    m_handingTo.clear();
    // The keys that waited go (`now`, or once the program's own activation is done), before any typed after them.
    if (now)
        flush();
    else
        flushSoon();
}

void TypeAhead::closesAfterBox(QWidget *window)
{
    if (window)
        instance().m_closingAfterBox.emplace_back(window->window());
}

QWidget *TypeAhead::nextWindow(const QWidget *closing) const
{
    const auto stays = [this, closing](const QWidget *w) {
        return w && w->isVisible() && !isPopup(w) && !ownedBy(w, closing)
               && std::find(m_closingAfterBox.begin(), m_closingAfterBox.end(), w) == m_closingAfterBox.end();
    };
    for (auto it = m_activeOrder.rbegin(); it != m_activeOrder.rend(); ++it)
        if (stays(*it))
            return *it;
    // None active since the program started: its main window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Window && stays(w))
            return w;
    return nullptr;
}

bool TypeAhead::goingAfterBox()
{
    const auto &closing = m_closingAfterBox;
    QWidget *modal = QApplication::activeModalWidget();
    // While its box is up the keys are the box's.
    if (std::none_of(closing.begin(), closing.end(), [](const QPointer<QWidget> &w) { return w && w->isVisible(); })
        || (modal && std::find(closing.begin(), closing.end(), modal) == closing.end()))
        return false;
    if (!m_afterBox.isActive())
        m_afterBox.start();
    return true;
}

TypeAhead::Context *TypeAhead::running()
{
    const auto it = std::find_if(m_stack.rbegin(), m_stack.rend(), [](const Context &c) { return c.depth > 0; });
    return it == m_stack.rend() ? nullptr : &*it;
}

bool TypeAhead::active() const
{
    return !m_queue.empty()
           || std::any_of(m_stack.begin(), m_stack.end(), [](const Context &c) { return c.state != State::HandedOver && c.state != State::Superseded; });
}

void TypeAhead::begin()
{
    Context *t = top();
    if (t && t->state == State::Running) {
        ++t->depth;
        return;
    }
    // A new command: the first, or one that a key delivered (or a timer) started.
    // Its keys are kept from now on: no answer waits for a late release.
    m_lateRelease = QDeadlineTimer();
    Context c;
    c.source = m_deliveringTo ? m_deliveringTo.data() : QApplication::focusWidget();
    c.depth = 1;
    m_stack.push_back(c);
    ++m_commands;
    inputMethodChanged();
}

void TypeAhead::end()
{
    if (Context *c = running(); c && --c->depth == 0) {
        step(*c, Event::Ended);
        // Nothing opened, and a command below delivers keys to a window: they go on there.
        if (c == &m_stack.back() && !c->target && m_stack.size() > 1)
            m_stack.pop_back();
    }
    flush();
}

void TypeAhead::keep(const QKeyEvent &k, QWidget *at)
{
    // A key given to an input method before a command began comes back to its place, before those kept since.
    const bool back = answered(k, false);
    m_queue.insert(back ? m_queue.begin() + m_returned++ : m_queue.end(), {keyCopy(k), at, nullptr, back});
}

void TypeAhead::deliver(QWidget *window, Kept &k)
{
    QPointer<QWidget> to = focusIn(window);
    if (k.text) {
        send(window, to, *k.text);
        return;
    }
    QKeyEvent &key = *k.key;
    const auto pressed = std::find_if(m_pressedAt.begin(), m_pressedAt.end(), [&key](const auto &p) { return p.first == key.key(); });
    if (key.type() == QEvent::KeyRelease) {
        // A release goes where its press went; that of a key pressed before
        // the keys were kept stays where the desktop sent it.
        to = pressed != m_pressedAt.end() ? pressed->second : k.arrivedAt;
        if (pressed != m_pressedAt.end() && !key.isAutoRepeat())
            m_pressedAt.erase(pressed);
    } else if (pressed != m_pressedAt.end()) {
        pressed->second = to;
    } else {
        m_pressedAt.emplace_back(key.key(), to);
    }
    if (!to || (!k.answered && toInputMethod(to, key)))
        return;
    m_passShortcut = key.type() == QEvent::KeyPress;
    send(window, to, key);
    m_passShortcut = false;
    m_passingOverride = nullptr;
}

void TypeAhead::send(QWidget *window, QWidget *to, QEvent &e)
{
    m_delivering.emplace_back(window);
    const QPointer<QWidget> outerTo = std::exchange(m_deliveringTo, to);
    const Passing passing(&e);
    QCoreApplication::sendEvent(to, &e);
    m_deliveringTo = outerTo;
    m_delivering.pop_back();
}

bool TypeAhead::toInputMethod(QWidget *to, const QKeyEvent &k)
{
    // To the input method of the control, as a desktop key goes: the keys kept
    // reached a control that took none, or went past it (inputMethodOff).
    if (to != QGuiApplication::focusObject() || !to->testAttribute(Qt::WA_InputMethodEnabled))
        return false;
    std::unique_ptr<QKeyEvent> given = keyCopy(k);
    // Text it makes now (Qt's compose context) is the key's, in its place.
    const QPointer<QWidget> outer = std::exchange(m_giving, to);
    inputMethodChanged();
    m_gaveText = false;
    const bool took = ui::qtkeys::InputMethodTakesKeys() && ui::qtkeys::GiveToInputMethod(*given);
    m_giving = outer;
    if (!took)
        return false;
    // Its answer comes later (unless it made text at once): a key that may start a command is awaited before the keys behind it go.
    if (answersLater() && !m_gaveText) {
        m_inputMethodDue = QDeadlineTimer(kInputMethodAnswerMs);
        awaitAnswers();
        m_withInputMethod.push_back({std::move(given), m_commands});
    }
    return true;
}

std::vector<TypeAhead::Given>::iterator TypeAhead::given(const QKeyEvent &k)
{
    // fcitx5 gives keys back through Qt's queue without their time, ibus
    // straight to the window with the time of the key given; a desktop key has
    // its own time. The bridge's copies have none: past the handler, only an
    // answer it saw come is one.
    static const bool throughQueue = qgetenv("QT_IM_MODULE") != "ibus";
    if (&k == m_fromDesktop)
        return m_withInputMethod.end();
    const bool timed = m_atDesktop || !throughQueue;
    const auto it = std::find_if(m_withInputMethod.begin(), m_withInputMethod.end(), [&k, timed, this](const Given &g) {
        return sameKey(*g.key, k) && g.key->text() == k.text()
               && (timed ? (k.timestamp() == 0 || k.timestamp() == g.key->timestamp()) && !(m_atDesktop && g.back) : g.back);
    });
    if (it != m_withInputMethod.end() && m_atDesktop)
        it->back = true;
    return it;
}

bool TypeAhead::answered(const QKeyEvent &k, bool current)
{
    const auto it = given(k);
    if (it == m_withInputMethod.end() || (current && it->command != m_commands))
        return false;
    // It answers in order: the keys given before this one are done with.
    m_withInputMethod.erase(m_withInputMethod.begin(), std::next(it));
    flushSoon();
    return true;
}

bool TypeAhead::contextComingUp()
{
    // fcitx5 marks each window's input context with "icData"; once made, it
    // speaks the daemon's InputContext1 interface. Until then it lets keys
    // through unchanged.
    const QObject *context = ui::qtkeys::InputMethod();
    bool coming = false;
    if (context && focusTakesInputMethod())
        for (const QObject *o : context->findChildren<QObject *>())
            coming = coming || (o->property("icData").isValid() && !speaks(o, "org.fcitx.Fcitx.InputContext1"));
    if (!coming) {
        m_contextDue = QDeadlineTimer(QDeadlineTimer::Forever);
        return false;
    }
    if (m_contextDue.isForever()) {
        m_contextDue = QDeadlineTimer(kInputMethodAnswerMs);
        awaitAnswers();
    }
    return !m_contextDue.hasExpired();
}

bool TypeAhead::inputMethodOff(const QObject *o) const
{
    // The focused control while keys are kept, or on their way to the queue
    // from a screen reader's bridge: the kept ones go first.
    if (!o || o == m_giving)
        return false;
    if ((!m_queue.empty() || (active() && std::any_of(m_withReader.begin(), m_withReader.end(), [](const WithReader &r) { return r.key && !r.answer; })))
        && o == QGuiApplication::focusObject())
        return true;
    return std::any_of(m_stack.begin(), m_stack.end(), [o](const Context &c) {
        return c.source == o && (c.state == State::Running || c.state == State::Ready || c.state == State::Waived);
    });
}

void TypeAhead::inputMethodChanged()
{
    const bool wants = focusTakesInputMethod();
    const bool on = wants && !inputMethodOff(QGuiApplication::focusObject());
    if (on != ui::qtkeys::InputMethodTakesKeys())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    // The desktop keys read while it is off for a control that takes one go past it.
    const bool open = !m_pastInputMethod.empty() && m_pastInputMethod.back().second == ULONG_MAX;
    if (ui::qtkeys::InputMethodTakesKeys() && open)
        m_pastInputMethod.back().second = ui::KeyTimeNow();
    else if (wants && !on && !open)
        m_pastInputMethod.emplace_back(ui::KeyTimeNow(), ULONG_MAX);
    if (m_pastInputMethod.size() > 64)
        m_pastInputMethod.erase(m_pastInputMethod.begin());
}

bool TypeAhead::wentPastInputMethod(const QKeyEvent &k, const QWindow *window)
{
    // The desktop sends keys in their order: the stretches before this one are done with.
    const ulong t = k.timestamp();
    std::erase_if(m_pastInputMethod, [t](const auto &p) { return p.second < t; });
    inputMethodChanged();
    // An input method that answers later has the keys read since: they would overtake this one.
    return t && !answersLater() && window && window == QGuiApplication::focusWindow() && focusTakesInputMethod() && ui::qtkeys::InputMethodTakesKeys()
           && std::any_of(m_pastInputMethod.begin(), m_pastInputMethod.end(), [t](const auto &p) { return p.first < t && t <= p.second; });
}

void TypeAhead::settle()
{
    while (!m_stack.empty()) {
        Context &t = m_stack.back();
        if (t.state != State::Superseded) {
            if (t.state == State::Running || !m_queue.empty())
                break;
            // Keys typed before the opened window was active may still be with
            // a screen reader's bridge: they are the command's too.
            if (readerAnswered(nullptr, nullptr); !m_queue.empty())
                continue;
            if (!m_withReader.empty() && t.state != State::HandedOver) {
                awaitAnswers();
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
            if (target && target->isVisible() && t.state != State::Left && (modalOver || QApplication::activeWindow() != target || !t.activated))
                break;
        }
        if (t.depth > 0) {
            step(t, Event::Settled);
            break;
        }
        m_stack.pop_back();
    }
    if (!active()) {
        m_activation.stop();
        m_orphansExpired = false;
        if (m_stack.empty())
            std::erase_if(m_withReader, [](const WithReader &r) { return !r.answer && !r.text; });
    }
}

void TypeAhead::flush()
{
    m_handedTo.clear();
    for (;;) {
        settle();
        // The keys behind one given to an input method wait for its answer about it.
        if (m_queue.empty() || !m_lateRelease.hasExpired()
            || std::any_of(m_withInputMethod.begin(), m_withInputMethod.end(), [](const Given &g) { return awaited(*g.key); }))
            break;
        const Kept &first = m_queue.front();
        const Where w = where(*first.key, first.arrivedAt, true);
        if (w.go == Go::Wait)
            break;
        if (w.go == Go::Drop) {
            m_queue.pop_front();
            m_returned = std::max(0, m_returned - 1);
            continue;
        }
        // Keys are being delivered to this window already: that call delivers the rest, in order.
        if (std::find(m_delivering.begin(), m_delivering.end(), w.window) != m_delivering.end())
            break;
        // An input method takes keys for the focused window only: the keys wait
        // for the window to take the focus, and for its input context (fcitx5
        // makes one as a window first takes the focus).
        if (answersLater() && ui::qtkeys::InputMethod()) {
            Context *t = top();
            const bool waived = t && (t->state == State::Waived || t->state == State::Left);
            if (!waived && w.window->windowHandle() != QGuiApplication::focusWindow()) {
                deadline(t);
                break;
            }
            if (contextComingUp())
                break;
        }
        Kept k = std::move(m_queue.front());
        m_queue.pop_front();
        m_returned = std::max(0, m_returned - 1);
        deliver(w.window, k);
    }
    inputMethodChanged();
}

void TypeAhead::flushSoon()
{
    if (!std::exchange(m_flushSoon, true))
        QMetaObject::invokeMethod(this, [this] { m_flushSoon = false; flush(); }, Qt::QueuedConnection);
}

bool TypeAhead::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The control a command started from takes no input method while it runs.
    if (type == QEvent::InputMethodQuery && inputMethodOff(watched)) {
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        static_cast<QObject *>(watched)->event(event);
        if (query->queries() & Qt::ImEnabled)
            query->setValue(Qt::ImEnabled, false);
        return true;
    }
    // Qt sets the input method's state from a window's control as it makes the window, whatever control has the focus.
    if (type == QEvent::PlatformSurface)
        inputMethodChanged();
    // fcitx5's answer with a window's input context comes as a call to one of its objects.
    if (type == QEvent::MetaCall && !m_contextDue.isForever())
        flushSoon();
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (type) {
    case QEvent::InputMethod: {
        // An input method answered about a key the queue gave it; text made while keys are kept waits in their turn.
        auto *text = static_cast<QInputMethodEvent *>(event);
        const bool commit = !text->commitString().isEmpty() && text->preeditString().isEmpty();
        if (m_giving == widget && !text->commitString().isEmpty())
            m_gaveText = true;
        // Input methods send their text at once, but give keys back through
        // Qt's queue (fcitx5) or make text as Qt reads a key (Qt's compose
        // context): the text goes through that queue too, behind the keys
        // before it, and behind those still with a screen reader's bridge.
        const bool waits = commit && m_giving != widget && event != m_passing && event != m_throughQueue;
        const bool queued = waits && ui::qtkeys::KeysQueued();
        if (queued || (waits && std::any_of(m_withReader.begin(), m_withReader.end(), [](const WithReader &r) { return r.key && !r.plain && !r.due.hasExpired(); }))) {
            const std::shared_ptr<QInputMethodEvent> copy(static_cast<QInputMethodEvent *>(text->clone()));
            if (queued) {
                ui::qtkeys::AfterQueuedKeys(widget->window()->windowHandle(), [this, to = QPointer<QWidget>(widget), copy] { sendText(to, *copy); });
            } else {
                m_withReader.push_back({nullptr, nullptr, QDeadlineTimer(kReaderAnswerMs), false, copy, widget});
                awaitAnswers();
            }
            return true;
        }
        if (!m_withInputMethod.empty() && commit && widget == QGuiApplication::focusObject()) {
            // Its answer about the keys given to it.
            m_withInputMethod.clear();
            flushSoon();
            return false;
        }
        const bool atOnce = !answersLater();
        if (event == m_passing || m_giving == widget || !commit || (m_queue.empty() && !(atOnce && active()))
            || where(QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier), widget, false).go != Go::Keep)
            return false;
        m_queue.push_back({std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier), widget,
                           std::unique_ptr<QInputMethodEvent>(static_cast<QInputMethodEvent *>(text->clone()))});
        flush();
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *k = static_cast<const QKeyEvent *>(event);
        if (event == m_passing) {
            m_passShortcut = false;
            return false;
        }
        // One the focused control passed up to its parents went on already.
        if (QWidget *focus = QApplication::focusWidget(); focus != widget && widget->isAncestorOf(focus))
            return false;
        if (answered(*k, true))
            return false;
        if (where(*k, widget, false).go == Go::Through) {
            // The desktop sent this key itself: its release follows it, not an older press.
            std::erase_if(m_pressedAt, [k](const auto &p) { return p.first == k->key(); });
            return false;
        }
        keep(*k, widget);
        flush();
        return true;
    }
    case QEvent::ShortcutOverride: {
        // The shortcut test of a key the queue sends (it goes up the parents too).
        if (m_passShortcut) {
            m_passShortcut = false;
            m_passingOverride = event;
        }
        if (event == m_passingOverride)
            return false;
        // Beside a screen reader the test waits for the key's copy from the
        // bridge (atWindow), so a key the reader keeps never acts; a kept key
        // acts in its turn, on the window it goes to.
        const bool waits = event->spontaneous() && QAccessible::isActive();
        if (!waits && (!active() || where(*static_cast<const QKeyEvent *>(event), widget, false).go != Go::Keep))
            return false;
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
        if (type == QEvent::Show && widget->windowHandle())
            widget->windowHandle()->installEventFilter(m_windowFilter);
        if (type == QEvent::Show && widget->isModal()) {
            // Qt drops the releases the desktop sends to the windows a box
            // blocks: a kept press from one of them is released after itself.
            for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
                const QKeyEvent &k = *it->key;
                if (k.type() != QEvent::KeyPress || k.isAutoRepeat() || !it->arrivedAt || ownedBy(it->arrivedAt->window(), widget)
                    || std::any_of(std::next(it), m_queue.end(), [&k](const Kept &r) { return r.key->type() == QEvent::KeyRelease && r.key->key() == k.key(); }))
                    continue;
                auto release = std::make_unique<QKeyEvent>(QEvent::KeyRelease, k.key(), k.modifiers(), k.nativeScanCode(), k.nativeVirtualKey(),
                                                           k.nativeModifiers(), k.text());
                it = m_queue.insert(std::next(it), {std::move(release), it->arrivedAt, nullptr});
            }
        }
        if (type == QEvent::Show || type == QEvent::Hide)
            std::erase_if(m_closingAfterBox, [widget](const QPointer<QWidget> &c) { return !c || c == widget; });
        if (type == QEvent::WindowActivate && m_handOnWait.isActive() && widget == m_handingTo) {
            // Made active by the desktop, the window takes the kept keys now.
            // Made active by the program (a handler that goes on to type or
            // act), they go once that is done: a key delivered may start a
            // command that yields, and the window has no focus yet.
            const bool byDesktop = QGuiApplication::focusWindow() == widget->windowHandle();
            if (!byDesktop)
                m_handedTo = m_handingTo;
            handedOn(byDesktop);
        }
        if (type == QEvent::WindowActivate && !isPopup(widget)) {
            std::erase_if(m_activeOrder, [widget](const QPointer<QWidget> &w) { return !w || w == widget; });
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
                c.due = QDeadlineTimer(QDeadlineTimer::Forever);
            } else if (c.depth > 0 && c.shown) {
                step(c, Event::Closed); // closed, its command goes on: the keys wait for what comes next
            }
        }
        if (type == QEvent::WindowActivate && !isPopup(widget) && widget != QApplication::activeModalWidget()) {
            // The user turned from the opened window to another one: the keys
            // typed now are that window's. An activation before the opened
            // window was ever active is the desktop catching up, not the user;
            // so is one the keys handed on meanwhile have overtaken.
            Context *t = top();
            if (t && t->target && t->target != widget && t->activated && t->target->isVisible() && QApplication::activeWindow() == widget)
                step(*t, Event::TurnedAway);
        }
        if (active())
            flushSoon();
        return false;
    }
    case QEvent::MouseButtonPress:
        if (active()) {
            // The user turned to another window himself: the keys go to the opened one now.
            Context *t = top();
            QWidget *w = widget->window();
            if (t && t->state != State::Running && t->target && w != t->target && !isPopup(w)) {
                step(*t, Event::TurnedAway);
                flushSoon();
            }
        }
        return false;
    default:
        return false;
    }
}
