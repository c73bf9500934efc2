#include "TypeAhead.h"

#include "DesktopFocus.h"
#include "QtKeys.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QApplication>
#include <QDBusAbstractInterface>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <functional>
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
// An input method that has not answered about a key given to it by this lets the keys behind it go.
constexpr int kInputMethodAnswerMs = 1000;

// fcitx5's Qt plug-in asks its daemon for a window's input context this long
// after the window first takes the focus.
constexpr int kContextAskedAfterMs = 300;

// Whether the input method answers some time after it took a key (ibus,
// fcitx5: the one QT_IM_MODULE names) rather than at once (Qt's compose context).
bool answersLater()
{
    static const QByteArray module = qgetenv("QT_IM_MODULE");
    return !module.isEmpty() && module != "compose" && module != "none";
}

std::unique_ptr<QInputMethodEvent> copyOf(const QInputMethodEvent &e)
{
    return std::unique_ptr<QInputMethodEvent>(static_cast<QInputMethodEvent *>(e.clone()));
}

// Whether `o` talks to a D-Bus service through `interface`.
bool speaks(const QObject *o, const char *interface)
{
    const QList<QDBusAbstractInterface *> parts = o->findChildren<QDBusAbstractInterface *>();
    return std::any_of(parts.begin(), parts.end(), [interface](const QDBusAbstractInterface *i) {
        return i->interface() == QLatin1String(interface);
    });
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
    return at && at == QGuiApplication::focusObject() && ui::qtkeys::InputMethodTakesKeys();
}

bool isKeyAtWindow(const QObject *watched, const QEvent *event)
{
    return (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType();
}

// An event filter that is a function.
class FilterBy : public QObject {
public:
    FilterBy(QObject *parent, std::function<bool(QObject *, QEvent *)> f) : QObject(parent), m_f(std::move(f)) {}
    bool eventFilter(QObject *watched, QEvent *event) override { return m_f(watched, event); }

private:
    std::function<bool(QObject *, QEvent *)> m_f;
};

// A key press for the program to send on: Qt runs its shortcut test (the override, then
// the window's shortcuts) as on a desktop key; a clone of the desktop's event would skip it.
std::unique_ptr<QKeyEvent> keyCopy(const QKeyEvent &k)
{
    auto copy = std::make_unique<QKeyEvent>(k.type(), k.key(), k.modifiers(), k.nativeScanCode(), k.nativeVirtualKey(),
                                            k.nativeModifiers(), k.text(), k.isAutoRepeat(), ushort(k.count()),
                                            k.device());
    copy->setTimestamp(k.timestamp());
    return copy;
}

QPointer<TypeAhead> g_self;

// The control of `window` that has the focus, or the window.
QWidget *focusIn(QWidget *window) { return window->focusWidget() ? window->focusWidget() : window; }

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

// Qt turns a batch of X keys into events before delivering any, and drops a
// key whose window a box blocks, has closed or is gone by then: a box one key
// of a batch raises (F2, "Сообщение сохранено.") would lose the rest. So a key
// goes on only when Qt can deliver it and has taken the one before; the
// others are held in order and sent again through the X server.
class TypeAhead::FromDesktop : public QAbstractNativeEventFilter {
public:
    using Event = std::array<char, 32>;
    static constexpr uint8_t kMark = 0x56; // a key sent again
    // How often held keys, the bridge's keys and the queue look again.
    static constexpr int kRetryMs = 10;
    // How long held keys wait for a window of the program to take the focus while no program
    // has it (one window closing, the next coming up); then they go to one that takes keys,
    // and nothing is activated for them.
    static constexpr int kFocusWaitMs = 2000;
    // A key sent again comes back within this; else its window went first and the rest go on.
    static constexpr int kResentLostMs = 1000;
    // Qt's bridge gives a reader 100 ms, then gives back all it has: a key not
    // given back by this was the reader's own, or its window went.
    static constexpr int kReaderAnswerMs = 500;

    // A key a screen reader's bridge took, waiting for the reader's answer.
    struct WithReader {
        QElapsedTimer since;
        std::unique_ptr<QKeyEvent> key;
        QPointer<QObject> window; // where the bridge gives its copy back
        quint64 serial = 0;       // the bridge's how-manieth key
    };

    FromDesktop()
    {
        m_clock.start();
        m_retry.setSingleShot(true);
        QObject::connect(&m_retry, &QTimer::timeout, [this] {
            if (m_given)
                queueTurn();
            else
                release();
            // Keys the bridge has had past the reader's time are done.
            if (withReader())
                retry();
            TypeAhead::lookAgain();
        });
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_FOCUS_IN || kind == XCB_FOCUS_OUT) {
            followFocus(kind, reinterpret_cast<const xcb_focus_in_event_t *>(event));
            return false;
        }
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        // Press and release have one layout.
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        const bool again = (event->response_type & 0x80) && key->pad0 == kMark;
        if (again) {
            key->pad0 = 0;
            // One given up for lost may still come back after the one sent since.
            if (m_inFlight && sameKey(*key, m_sentKey))
                m_inFlight = false;
        }
        takenByQt();
        countEntering();
        // A key sent again is the first of the held ones; it too waits while
        // Qt may still have the key before it queued.
        if (m_given || TypeAhead::keysWait() || atRisk(key->event)
            || (!again && (!m_held.empty() || m_inFlight))) {
            hold(*event, again);
            release();
            return true;
        }
        // Qt gives it to the input method right after this filter when the focused control takes one.
        remember({kind == XCB_KEY_PRESS, key->detail, key->time, ui::qtkeys::InputMethodTakesKeys()});
        give();
        return false;
    }

    // Whether the input method had a key that went on to Qt (the bridge's copy has its key's time stamp).
    bool inputMethodHad(const QKeyEvent &k, bool otherwise) const
    {
        const bool press = k.type() == QEvent::KeyPress;
        const quint64 time = k.timestamp();
        for (auto it = m_imHad.rbegin(); it != m_imHad.rend(); ++it)
            if (it->press == press && it->code == k.nativeScanCode() && (it->time == time || !time))
                return it->had;
        return otherwise;
    }

    void givenToInputMethod(const QKeyEvent &k)
    {
        if (onX)
            remember({k.type() == QEvent::KeyPress, k.nativeScanCode(), k.timestamp(), true});
    }

    // A key from the desktop reaches a window: the how-manieth of those that went
    // on to Qt lately it is (0: none). One an input method gives back without its
    // time stamp (fcitx5) is the first of its kind it had after the last press
    // that came back (it gives presses back in order).
    quint64 cameBack(const QKeyEvent &k)
    {
        const bool press = k.type() == QEvent::KeyPress;
        const qint64 since = freshSince();
        for (const bool exact : {true, false})
            for (Made &m : m_imHad)
                if (!m.back && m.press == press && m.code == k.nativeScanCode() && m.at > since
                    && (exact ? k.timestamp() && m.time == k.timestamp() : m.had && (!press || m.serial > m_pressBack))) {
                    m.back = true;
                    if (press)
                        m_pressBack = std::max(m_pressBack, m.serial);
                    return m.serial;
                }
        return 0;
    }
    // Whether the input method still has the release of a key typed before
    // key `serial` whose press it gave back (fcitx5 may give it after later keys).
    bool releaseOut(quint64 serial) const
    {
        const qint64 since = freshSince();
        for (auto it = m_imHad.begin(); it != m_imHad.end() && it->serial < serial; ++it) {
            if (it->press || it->back || !it->had || it->at <= since)
                continue;
            const auto press = std::find_if(std::make_reverse_iterator(it), m_imHad.rend(),
                                            [it](const Made &m) { return m.press && m.code == it->code; });
            if (press != m_imHad.rend() && press->had && press->back)
                return true;
        }
        return false;
    }

    // Keys held here, on their way back, queued in Qt, or with a screen reader's bridge.
    bool onTheirWay()
    {
        takenByQt();
        countEntering();
        // Keys held for the program wait for it: they are not on their way.
        const bool held = !TypeAhead::keysWait() && !m_held.empty();
        return withReader() || held || m_inFlight || m_given;
    }

    // A key from the desktop reaches `window`, before a screen reader's bridge has seen it.
    void entering(const QEvent *key, QObject *window)
    {
        countEntering();
        m_entering = key;
        m_enteringKey = {QElapsedTimer(), std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent *>(key->clone())), window};
    }

    // A key reached a window past the screen reader's bridge, or a filter of the program took it there.
    void delivered(const QEvent *key)
    {
        if (key->spontaneous()) {
            if (key == m_entering)
                m_entering = nullptr;
            return;
        }
        countEntering();
    }

    // The bridge's copy of a key comes back; the keys it took before had their answers (it
    // asks in order). One the reader consumed never comes back, nor one whose window went
    // by the answer (a box the key before closed): that one is the next window's.
    void copyIn(QEvent *copy)
    {
        countEntering();
        if (sendingCopy)
            return;
        auto *k = static_cast<QKeyEvent *>(copy);
        const auto match = std::find_if(m_withReader.begin(), m_withReader.end(), [k](const WithReader &r) {
            return r.key && r.key->type() == k->type() && r.key->key() == k->key() && r.key->nativeScanCode() == k->nativeScanCode();
        });
        m_copy = nullptr;
        if (match == m_withReader.end())
            return;
        for (auto it = m_withReader.begin(); it != match; ++it)
            noCopy(*it);
        // The bridge's copy has no time stamp of its own.
        k->setTimestamp(match->key->timestamp());
        m_copy = k;
        m_copySerial = match->serial;
        m_back = match->serial;
        m_withReader.erase(m_withReader.begin(), std::next(match));
    }

    // The keys the bridge took so far; the last it is done with (its copy or a
    // later one came in, or it waited in vain); the key `copy` is a copy of (0: none).
    quint64 readerTook()
    {
        countEntering();
        return m_taken;
    }
    quint64 readerDone()
    {
        countEntering();
        withReader();
        return m_back;
    }
    quint64 copiedKey(const QEvent *copy) const { return copy == m_copy ? m_copySerial : 0; }

    // Looks again in a moment.
    void retry()
    {
        if (!m_retry.isActive())
            m_retry.start(kRetryMs);
    }

    // Sends the first held key again, when nothing else is on its way and a
    // window takes it.
    void release()
    {
        if (m_inFlight && m_sent.elapsed() > kResentLostMs)
            m_inFlight = false;
        takenByQt();
        countEntering();
        if (m_held.empty() || m_inFlight || m_given)
            return;
        if (TypeAhead::keysWait()) {
            retry();
            return;
        }
        xcb_connection_t *c = ui::XConnection();
        if (!c) {
            m_held.clear();
            return;
        }
        auto *first = reinterpret_cast<xcb_key_press_event_t *>(m_held.front().data());
        const xcb_window_t to = destination(first->event);
        // A window of the program is coming up or closing: the keys wait for
        // the one the desktop focuses next. When the user turned to another
        // program, or none is focused in time, they go at once to the window
        // that takes them, and the focus stays where it is.
        if (!ui::WindowOfX(m_focus) && !m_focusWaitOver && m_waiting.elapsed() >= kFocusWaitMs)
            m_focusWaitOver = true;
        const bool waitForFocus = !ui::WindowOfX(m_focus) && !m_focusWaitOver && !ui::KeyboardElsewhere();
        if (!to && m_focusWaitOver) {
            // No window of the program is left to take them.
            m_held.clear();
            return;
        }
        if (!to || atRisk(to) || waitForFocus) {
            retry();
            return;
        }
        Event e = m_held.front();
        m_held.pop_front();
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(e.data());
        key->pad0 = kMark;
        key->event = to;
        xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, e.data());
        xcb_flush(c);
        m_sentKey = *key;
        m_inFlight = true;
        m_sent.start();
        m_waiting.start();
    }

    bool onX = false;
    bool sendingCopy = false; // the program sends a copy of a desktop key itself now
    // The filter that sees keys before the bridge's: put it first again.
    QObject *ahead = nullptr;

private:
    // Qt would lose a key sent to `to` now.
    bool atRisk(xcb_window_t to) const
    {
        const QWindow *source = ui::WindowOfX(to);
        const QWindow *focus = ui::WindowOfX(m_focus);
        const QWindow *target = focus ? focus : source;
        return !source || ui::WindowBlocked(target) || !target->isVisible();
    }

    void hold(const xcb_generic_event_t &event, bool first)
    {
        Event copy;
        std::memcpy(copy.data(), &event, copy.size());
        if (m_held.empty())
            m_waiting.start();
        m_held.insert(first ? m_held.begin() : m_held.end(), copy);
    }

    static bool sameKey(const xcb_key_press_event_t &a, const xcb_key_press_event_t &b)
    {
        return (a.response_type & 0x7f) == (b.response_type & 0x7f) && a.detail == b.detail && a.time == b.time
               && a.state == b.state;
    }

    // A key goes on to Qt, which gives it to the input method or queues it; the next waits until Qt has none queued.
    void give()
    {
        m_given = true;
        // A screen reader's bridge (its filter comes first as it starts) takes each key and gives a copy back later.
        if (ahead && QAccessible::isActive())
            qApp->installEventFilter(ahead);
        queueTurn();
    }

    // Qt has taken the key given to it once it has no key queued.
    void takenByQt()
    {
        if (m_given && !ui::qtkeys::KeyQueued())
            m_given = false;
    }

    // The key that reached a window last and did not come past the bridge is with the screen reader.
    void countEntering()
    {
        if (!m_entering)
            return;
        m_entering = nullptr;
        m_enteringKey.serial = ++m_taken;
        m_enteringKey.since.start();
        m_withReader.push_back(std::move(m_enteringKey));
        retry();
    }

    // Whether a key is with the screen reader (an answer lost, the bridge gone, counts as given after kReaderAnswerMs).
    bool withReader()
    {
        while (!m_withReader.empty() && m_withReader.front().since.elapsed() >= kReaderAnswerMs) {
            WithReader lost = std::move(m_withReader.front());
            m_withReader.pop_front();
            m_back = lost.serial;
            noCopy(lost);
        }
        return !m_withReader.empty();
    }

    // A key the bridge gives no copy of: the reader's own, or one whose window
    // went (the bridge drops it), which joins the program's key queue.
    void noCopy(WithReader &r)
    {
        if (!r.window && r.key && g_self) {
            g_self->enqueue(*r.key, nullptr);
            g_self->scheduleFlush();
        }
    }

    void queueTurn()
    {
        if (std::exchange(m_turnQueued, true))
            return;
        QMetaObject::invokeMethod(qApp, [this] {
            m_turnQueued = false;
            takenByQt();
            if (m_given)
                retry();
            else
                release();
        }, Qt::QueuedConnection);
    }

    // Qt's own focus window, as it follows X: a window it takes the focus
    // for, a popup's keyboard grab included; none when the focus leaves, and
    // none for a blocked window, whose box Qt asks the desktop to activate.
    void followFocus(uint8_t kind, const xcb_focus_in_event_t *focus)
    {
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER)
            return;
        if (kind == XCB_FOCUS_OUT) {
            m_focus = 0;
            return;
        }
        QWindow *window = ui::WindowOfX(focus->event);
        m_focus = window && !ui::WindowBlocked(window) ? focus->event : 0;
        m_focusWaitOver = false;
        release();
    }

    // The window Qt delivers a held key to: the one X has focused, when it takes
    // keys; else a box of the program that is up; else the window the key was
    // sent to, or another of the program's windows on screen.
    xcb_window_t destination(xcb_window_t sentTo) const
    {
        if (ui::WindowOfX(m_focus))
            return m_focus;
        if (QWindow *modal = QGuiApplication::modalWindow(); modal && modal->handle() && modal->isVisible())
            return xcb_window_t(modal->winId());
        if (QWindow *own = ui::WindowOfX(sentTo); own && own->isVisible() && !ui::WindowBlocked(own))
            return sentTo;
        const QWindowList windows = QGuiApplication::allWindows();
        for (QWindow *w : windows)
            if (w->handle() && w->isVisible() && w->isTopLevel() && !ui::WindowBlocked(w) && w->type() != Qt::Popup
                && w->type() != Qt::ToolTip)
                return xcb_window_t(w->winId());
        return 0;
    }

    std::deque<Event> m_held;
    struct Made { bool press; quint32 code; quint64 time; bool had; quint64 serial = 0; qint64 at = 0; bool back = false; };
    // The keys that went on to Qt last, in order: whether the input method had each, whether it reached a window.
    std::deque<Made> m_imHad;
    quint64 m_made = 0;
    quint64 m_pressBack = 0; // the last press that came back
    QElapsedTimer m_clock;
    void remember(Made made)
    {
        made.serial = ++m_made;
        made.at = m_clock.elapsed();
        m_imHad.push_back(made);
        if (m_imHad.size() > 256)
            m_imHad.pop_front();
    }
    qint64 freshSince() const { return m_clock.elapsed() - kInputMethodAnswerMs; } // a record made later may still come back
    bool m_inFlight = false;   // a held key is on its way back
    xcb_key_press_event_t m_sentKey{};
    bool m_given = false;      // a key went on to Qt, which may have it queued still
    bool m_turnQueued = false;
    const QEvent *m_entering = nullptr; // a key from the desktop on its way through the filters at a window
    WithReader m_enteringKey;           // that key, for the record of the bridge's keys
    std::deque<WithReader> m_withReader; // keys a screen reader's bridge took, in order
    const QKeyEvent *m_copy = nullptr; // the bridge's copy coming in now
    quint64 m_copySerial = 0;
    quint64 m_taken = 0; // keys the bridge took so far
    quint64 m_back = 0;  // the last of them done with
    xcb_window_t m_focus = 0;
    bool m_focusWaitOver = false; // keys waited in vain for a focus: they go on until a window takes it
    QElapsedTimer m_waiting; // the first held key waits since
    QElapsedTimer m_sent;
    QTimer m_retry;
};

TypeAhead::FromDesktop &TypeAhead::desktop()
{
    static FromDesktop *keys = new FromDesktop;
    return *keys;
}

void TypeAhead::install()
{
    ui::InstallDesktopFocus();
    if (!qApp || desktop().onX || !ui::XConnection())
        return;
    FromDesktop &keys = desktop();
    keys.onX = true;
    qApp->installNativeEventFilter(&keys);
    // Sees a key reach a window of the program past a screen reader's bridge
    // (whose filter is installed later and so runs first).
    qApp->installEventFilter(new FilterBy(qApp, [](QObject *watched, QEvent *event) {
        if (isKeyAtWindow(watched, event)) {
            desktop().delivered(event);
            // No bridge took this key from the desktop: a copy of it runs its
            // shortcut test (below) as the bridge's copy would.
            if (event->type() == QEvent::KeyPress && event->spontaneous() && QAccessible::isActive()) {
                const std::unique_ptr<QKeyEvent> copy = keyCopy(*static_cast<QKeyEvent *>(event));
                desktop().sendingCopy = true;
                QCoreApplication::sendEvent(watched, copy.get());
                desktop().sendingCopy = false;
                event->setAccepted(copy->isAccepted());
                return true;
            }
        }
        // Qt tests a desktop key for shortcuts before any filter, so before a screen reader's
        // bridge: while the bridge is on (it starts and stops as readers come and go), the test
        // waits for the copy that comes past it (the bridge's, once the reader heard the key,
        // or the one made above).
        if (event->type() == QEvent::ShortcutOverride && event->spontaneous() && QAccessible::isActive()) {
            event->accept();
            return true;
        }
        return false;
    }));
    // Sees each key from the desktop reach a window before a screen reader's
    // bridge can take it: put first again as each key goes on to Qt.
    keys.ahead = new FilterBy(qApp, [](QObject *watched, QEvent *event) {
        if (isKeyAtWindow(watched, event)) {
            if (event->spontaneous())
                desktop().entering(event, watched);
            else
                desktop().copyIn(event);
        }
        return false;
    });
    keys.ahead->setObjectName(QStringLiteral("KeysBeforeTheBridge"));
}

bool TypeAhead::keysWait()
{
    // While keys no input method saw wait here, and the focused control takes
    // one, the desktop's keys wait too, else they would reach it before them.
    if (!g_self)
        return false;
    TypeAhead &self = *g_self;
    if (self.m_withInputMethod.key)
        return true;
    QWidget *focus = QApplication::focusWidget();
    if (!inputMethodFirst(focus))
        return false;
    if (std::any_of(self.m_queue.begin(), self.m_queue.end(), [](const Pending &p) { return !p.inputMethodSaw; }))
        return true;
    // A key this queue would take waits whole when the input method answers
    // later, to a window that may lose the focus meanwhile (a letter typed for
    // the next reply as the last one's box comes up: fcitx5 loses an F4 so).
    const QKeyEvent next(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
    return answersLater() && (self.where(next, focus, false).go == Go::Queue || self.inputContextComingUp());
}

void TypeAhead::lookAgainSoon()
{
    m_lookAgain = true;
    desktop().retry();
}

void TypeAhead::lookAgain()
{
    if (!g_self || !std::exchange(g_self->m_lookAgain, false))
        return;
    // The bridge's keys ahead of a text are done (the last one's copy came in, or its answer).
    g_self->releaseBehindReader(desktop().readerDone());
    g_self->flush();
}

TypeAhead::Command::Command() { TypeAhead::instance().begin(); }

TypeAhead::Command::~Command() { TypeAhead::instance().end(); }

TypeAhead::Passing::Passing(const QEvent *key) : m_outer(TypeAhead::instance().m_passing)
{
    TypeAhead::instance().m_passing = key;
}

TypeAhead::Passing::~Passing() { TypeAhead::instance().m_passing = m_outer; }

TypeAhead &TypeAhead::instance()
{
    if (!g_self)
        g_self = new TypeAhead(qApp);
    return *g_self;
}

TypeAhead::TypeAhead(QObject *parent) : QObject(parent)
{
    const auto deadline = [this](int ms, auto timeout) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(ms);
        connect(timer, &QTimer::timeout, this, timeout);
        return timer;
    };
    m_afterBox = deadline(kAfterBoxWaitMs, [this] {
        // The window did not go after its box: the keys go on without it.
        m_closingAfterBox.clear();
        flush();
    });
    m_handOnWait = deadline(kHandOnWaitMs, [this] { handedOn(); });
    m_inputMethodWait = deadline(kInputMethodAnswerMs, [this] { inputMethodAnswered(); });
    ui::qtkeys::KeysOfBlockedWindowsToTheirBox();
    // From the input method itself, or the copy a screen reader's bridge gives back.
    m_givenBack = new FilterBy(this, [this](QObject *watched, QEvent *event) {
        return isKeyAtWindow(watched, event) && claimFromInputMethod(event);
    });
    m_activation = deadline(kActivationWaitMs, [this] {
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
    // A key that reaches a window of the program already closing is the next window's.
    const bool atClosing = atWindow && !atWindow->isVisible() && !isPopup(atWindow);
    if (!waiting) {
        // A release goes where its press went: after it when it waits, to
        // where the queue delivered it when that is another window.
        if (key.type() == QEvent::KeyRelease) {
            if (std::any_of(m_queue.begin(), m_queue.end(), [&key](const Pending &p) {
                    return p.key->type() == QEvent::KeyPress && p.key->key() == key.key();
                }))
                return {Go::Queue};
            const auto pressed = pressedAt(key.key());
            if (pressed != m_pressedAt.end() && pressed->second && pressed->second->window() != atWindow)
                return {Go::Queue};
            // The release of a key the closing window took itself (the Return
            // that closed it) is that window's.
            if (pressed == m_pressedAt.end() && atClosing)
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
        if (!active())
            return {atClosing ? Go::Queue : Go::Through};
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
        return {atClosing ? Go::Queue : Go::Through};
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
        // Keys whose window closed wait for another window of the program to become active.
        if (m_orphansExpired)
            return {Go::Drop};
        startActivationWait();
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
    return instance().active() || instance().m_withInputMethod.key || desktop().onTheirWay();
}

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
        self.m_activation->stop();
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
        self.scheduleFlush();
    }
}

void TypeAhead::handOn(QWidget *window)
{
    if (!window)
        return;
    TypeAhead &self = instance();
    QWidget *closing = window->window();
    QWidget *active = QApplication::activeWindow();
    // Only a window the desktop has active (or none) leaves the keys nowhere when
    // it goes; when the user has turned to another program, the focus stays there.
    if ((active && active != closing) || ui::KeyboardElsewhere())
        return;
    QWidget *next = self.nextWindow(closing);
    if (!next)
        return;
    ui::HandKeyboardTo(next);
    next->activateWindow();
    // A box or a dialog goes at once: the desktop turns to the window asked for as
    // it unmaps. After a window (the editor) the keys at either window wait until
    // the desktop has made the next one active, and go to it; the window closes meanwhile.
    if (qobject_cast<QDialog *>(closing) || closing->isModal() || !closing->isVisible()
        || (QApplication::activeModalWidget() && QApplication::activeModalWidget() != closing)
        || QApplication::activeWindow() == next)
        return;
    self.m_handing = closing;
    self.m_handingTo = next;
    self.m_handOnWait->start();
}

void TypeAhead::handedOn(bool now)
{
    m_handOnWait->stop();
    m_handing.clear();
    m_handingTo.clear();
    // The keys that waited go (`now`, or once the program's own activation is done), before any typed after them.
    if (now)
        flush();
    else
        scheduleFlush();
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
    // None active since the queue began watching: the main window of the program.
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
    if (!m_afterBox->isActive())
        m_afterBox->start();
    return true;
}

TypeAhead::Context *TypeAhead::running()
{
    const auto it = std::find_if(m_stack.rbegin(), m_stack.rend(), [](const Context &c) { return c.depth > 0; });
    return it == m_stack.rend() ? nullptr : &*it;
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
    if (Context *c = running(); c && --c->depth == 0) {
        step(*c, Event::Ended);
        // Nothing opened, and a command below delivers keys to a window: they go on there.
        if (c == &m_stack.back() && !c->target && m_stack.size() > 1)
            m_stack.pop_back();
    }
    flush();
}

void TypeAhead::deliver(QWidget *window, Pending &p)
{
    // To the control the keys go to (text too, as the input method would give it).
    QPointer<QWidget> to = focusIn(window);
    if (p.commit) {
        sendTo(window, to, *p.commit);
        return;
    }
    QKeyEvent *k = p.key.get();
    const auto pressed = pressedAt(k->key());
    if (k->type() == QEvent::KeyRelease) {
        // A release goes where its press went; that of a key pressed before
        // the keys began to wait stays where the desktop sent it.
        to = pressed != m_pressedAt.end() ? pressed->second : p.arrivedAt;
        if (pressed != m_pressedAt.end() && !k->isAutoRepeat())
            m_pressedAt.erase(pressed);
    } else if (pressed != m_pressedAt.end()) {
        pressed->second = to;
    } else {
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
    QObject *inputMethod = ui::qtkeys::InputMethod();
    if (!inputMethod || !inputMethodFirst(to) || window->windowHandle() != QGuiApplication::focusWindow())
        return false;
    // The objects it makes as it takes the key are its calls about it (ibus
    // and fcitx5 ask their daemon over D-Bus and answer when the reply comes).
    const QList<QObject *> before = inputMethod->findChildren<QObject *>();
    std::unique_ptr<QKeyEvent> given = keyCopy(k);
    // Its text comes at once (Qt's compose context) or soon after.
    m_gaveTo = to;
    m_gaveAt.start();
    if (!ui::qtkeys::GiveToInputMethod(*given)) {
        m_gaveTo.clear();
        return false;
    }
    desktop().givenToInputMethod(k);
    int calls = 0;
    const int id = m_withInputMethod.id + 1;
    for (QObject *call : inputMethod->findChildren<QObject *>()) {
        if (before.contains(call))
            continue;
        ++calls;
        // Once they are done, the key it gave back is queued in Qt (it comes next), or it used the key.
        connect(call, &QObject::destroyed, this, [this, id] {
            if (m_withInputMethod.key && m_withInputMethod.id == id && --m_withInputMethod.calls <= 0
                && !ui::qtkeys::KeyQueued())
                inputMethodAnswered();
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
    bool any = false;
    std::unique_ptr<QKeyEvent> k;
    while (ui::qtkeys::TakeQueuedKey(window, queue ? &k : nullptr)) {
        any = true;
        if (!queue)
            continue;
        // The input method's answer about the key it was given last.
        if (m_withInputMethod.key && sameKey(*k, *m_withInputMethod.key))
            inputMethodAnswered();
        const quint64 typed = desktop().cameBack(*k);
        m_queue.push_back({std::move(k), to, true, nullptr, typed});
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
    const quint64 taken = desktop().readerTook();
    if (m_behindReader.empty() && desktop().readerDone() >= taken)
        return false;
    m_behindReader.push_back({to, copyOf(commit), taken});
    lookAgainSoon();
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
    if (!m_behindReader.empty())
        lookAgainSoon();
}

bool TypeAhead::commitInTurn(QWidget *to, const QInputMethodEvent &commit)
{
    // One that comes while the keys given back before an earlier one are
    // delivered (a key's delivery may run Qt's event loop) goes after that one.
    if (m_keysBeforeCommit) {
        m_laterCommits.emplace_back(to, copyOf(commit));
        return true;
    }
    // With nothing waiting here and no reader hearing keys (behindReader), the
    // keys still queued in Qt for the window, then the text, join the queue:
    // one of them may run a command whose box takes the keys typed after it.
    if (!active() && desktop().readerTook() == 0 && keysBeforeCommit(to, true)) {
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
    auto text = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, commit.commitString());
    // Text made while a key given back waits for its turn comes after it.
    if (typedAfter(0) == m_queue.end() && where(*text, at, false).go != Go::Queue)
        return false;
    m_queue.push_back({std::move(text), at, true, copyOf(commit)});
    flush();
    return true;
}

bool TypeAhead::inputContextComingUp()
{
    std::erase_if(m_contextsSeen, [](const auto &seen) { return !seen.first; });
    const QObject *context = ui::qtkeys::InputMethod();
    if (!context)
        return false;
    // fcitx5 marks each window's input context with "icData". Once made, it
    // speaks the daemon's InputContext1 interface; while the daemon is asked
    // for it, its InputMethod1.
    QList<QObject *> coming;
    bool daemonAnswers = false;
    for (QObject *o : context->findChildren<QObject *>()) {
        if (!o->property("icData").isValid())
            continue;
        if (speaks(o, "org.fcitx.Fcitx.InputContext1"))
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
        const bool asked = speaks(o, "org.fcitx.Fcitx.InputMethod1");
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
    desktop().delivered(event);
    const QPointer<QWidget> window = m_withInputMethod.window;
    std::unique_ptr<QKeyEvent> key(static_cast<QKeyEvent *>(k->clone()));
    inputMethodAnswered();
    if (window && window->isVisible() && !ui::WindowBlocked(window->windowHandle())) {
        send(window, focusIn(window), *key);
    } else {
        // Its window went meanwhile: the key is the next window's, first of the waiting ones.
        m_queue.push_front({std::move(key), nullptr, true});
    }
    return true;
}

void TypeAhead::send(QWidget *window, QWidget *to, const QKeyEvent &k)
{
    // A copy runs the shortcut test of the window it goes to, as a desktop key does.
    const std::unique_ptr<QKeyEvent> sent = keyCopy(k);
    m_passShortcut = sent->type() == QEvent::KeyPress;
    sendTo(window, to, *sent);
    passed();
}

void TypeAhead::sendTo(QWidget *window, QWidget *to, QEvent &e)
{
    m_delivering.emplace_back(window);
    const QPointer<QWidget> outerTo = std::exchange(m_deliveringTo, to);
    const Passing passing(&e);
    QCoreApplication::sendEvent(to, &e);
    m_deliveringTo = outerTo;
    m_delivering.pop_back();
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
            if (desktop().onTheirWay()) {
                lookAgainSoon();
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
        // One an input method gave back early waits for the release typed before it.
        if (first.typed && desktop().releaseOut(first.typed)) {
            lookAgainSoon();
            break;
        }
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
            lookAgainSoon();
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
        desktop().release();
}

void TypeAhead::scheduleFlush()
{
    if (!std::exchange(m_flushQueued, true))
        QMetaObject::invokeMethod(this, [this] { m_flushQueued = false; flush(); }, Qt::QueuedConnection);
}

void TypeAhead::enqueue(const QKeyEvent &k, QWidget *at, quint64 typed)
{
    std::unique_ptr<QKeyEvent> key(static_cast<QKeyEvent *>(k.clone()));
    m_queue.insert(typed ? typedAfter(typed) : m_queue.end(),
                   {std::move(key), at, desktop().inputMethodHad(k, inputMethodFirst(at)), nullptr, typed});
}

std::deque<TypeAhead::Pending>::iterator TypeAhead::typedAfter(quint64 typed)
{
    return std::find_if(m_queue.begin(), m_queue.end(), [typed](const Pending &p) { return p.typed > typed; });
}

bool TypeAhead::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::InputMethod && watched->isWidgetType())
        return event != m_passing && commitInTurn(static_cast<QWidget *>(watched), *static_cast<QInputMethodEvent *>(event));
    if (!watched->isWidgetType()) {
        if (!isKeyAtWindow(watched, event) || event == m_passing)
            return false;
        auto *window = static_cast<QWindow *>(watched);
        // The bridge gives back a key: the text that waited for the keys before it goes first.
        if (!m_behindReader.empty())
            if (const quint64 copy = desktop().copiedKey(event))
                releaseBehindReader(copy - 1);
        // A key the desktop sent to a window that closed meanwhile (a box the
        // key before answered) is the next window's, in its turn. One a
        // reader's bridge gives back late to a window a box blocks by now (Qt
        // would drop it) waits with that window's keys; the box takes them.
        // One an input method gives back out of turn waits in typed order.
        const auto *k = static_cast<const QKeyEvent *>(event);
        const quint64 typed = desktop().sendingCopy ? 0 : desktop().cameBack(*k);
        const bool outOfTurn = typed && (desktop().releaseOut(typed) || typedAfter(typed) != m_queue.end());
        QWidget *at = nullptr;
        if (window->isVisible()) {
            if (!ui::WindowBlocked(window) && !outOfTurn)
                return false;
            if (QWidget *w = QWidget::find(window->winId()))
                at = focusIn(w);
        }
        enqueue(*k, at, typed);
        desktop().delivered(event);
        flush();
        return true;
    }
    auto *widget = static_cast<QWidget *>(watched);
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (event == m_passing) {
            passed();
            return false;
        }
        const auto *k = static_cast<const QKeyEvent *>(event);
        if (where(*k, widget, false).go == Go::Through) {
            // The desktop sent this press itself: its release follows it, not an older press.
            if (type == QEvent::KeyPress)
                std::erase_if(m_pressedAt, [k](const auto &e) { return e.first == k->key(); });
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
        passed();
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
                auto release = std::make_unique<QKeyEvent>(QEvent::KeyRelease, k.key(), k.modifiers(), k.nativeScanCode(),
                                                           k.nativeVirtualKey(), k.nativeModifiers(), k.text());
                it = m_queue.insert(std::next(it), {std::move(release), it->arrivedAt, it->inputMethodSaw});
            }
        }
        if (type == QEvent::Show || type == QEvent::Hide)
            std::erase_if(m_closingAfterBox, [widget](const QPointer<QWidget> &c) { return !c || c == widget; });
        if (type == QEvent::WindowActivate && m_handOnWait->isActive() && widget == m_handingTo) {
            // Made active by the desktop, the window takes the waiting keys
            // now. Made active by the program (a handler that goes on to type
            // or act), they go once that is done: a key delivered may start a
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
                m_activation->stop();
            } else if (c.depth > 0 && c.shown) {
                step(c, Event::Closed); // closed, its command goes on: the keys wait for what comes next
            }
        }
        if (type == QEvent::WindowActivate && !isPopup(widget) && widget != QApplication::activeModalWidget()) {
            // The user turned from the opened window to another one: the keys
            // typed now are that window's. An activation before the opened
            // window was ever active is the desktop catching up, not the user.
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
