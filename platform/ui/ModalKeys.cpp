#include "ModalKeys.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

namespace ui {

namespace {

// Whether Qt holds a window blocked by a box, in Qt's own words: Qt tells a
// window each time a box starts or stops blocking it (a popup never is).
class BlockedWindows : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked) && watched->isWindowType()) {
            if (type == QEvent::WindowBlocked)
                m_blocked.insert(watched, watched);
            else
                m_blocked.remove(watched);
        }
        return false;
    }
    bool blocked(const QWindow *window) const
    {
        const auto it = m_blocked.constFind(window);
        return it != m_blocked.cend() && it->data() == window;
    }

private:
    QHash<const QObject *, QPointer<QObject>> m_blocked;
};

BlockedWindows *g_blocked = nullptr;

bool blocked(const QWindow *window) { return window && g_blocked && g_blocked->blocked(window); }

// The program's key queue asks the desktop's keys to wait (KeysWaitWhile).
bool (*g_programWaits)() = nullptr;
bool programWaits() { return g_programWaits && g_programWaits(); }

void (*g_keysWithoutWindow)(std::unique_ptr<QKeyEvent>) = nullptr;

// The program's window with this X id; none is made on the way.
QWindow *windowOf(xcb_window_t id)
{
    if (!id)
        return nullptr;
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *w : windows)
        if (w->handle() && xcb_window_t(w->winId()) == id)
            return w;
    return nullptr;
}

xcb_connection_t *connection()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    return setup ? xcb_setup_roots_iterator(setup).data->root : 0;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

// The window a window manager has active (_NET_ACTIVE_WINDOW); `known` false without one.
xcb_window_t managerActive(xcb_connection_t *c, bool &known)
{
    static xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    known = false;
    if (active == XCB_ATOM_NONE)
        return 0;
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, rootOf(c), active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t w = 0;
    if (r && r->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(r) >= int(sizeof(xcb_window_t))) {
        known = true;
        w = *static_cast<xcb_window_t *>(xcb_get_property_value(r));
    }
    std::free(r);
    return w;
}

// Whether the program made the X window `id` (one gone since included).
bool ours(xcb_connection_t *c, xcb_window_t id)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    return setup && (id & ~setup->resource_id_mask) == setup->resource_id_base;
}

// Whether another program has the keyboard now: the user turned to it. In
// between two windows of the program (one closing, the next not focused yet)
// none has it.
bool keyboardElsewhere(xcb_connection_t *c)
{
    bool managed = false;
    const xcb_window_t active = managerActive(c, managed);
    if (managed)
        return active && !ours(c, active);
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t holder = focus ? focus->focus : 0;
    std::free(focus);
    return holder > XCB_INPUT_FOCUS_POINTER_ROOT && holder != rootOf(c) && !ours(c, holder);
}

// Qt turns a batch of X keys into events before delivering any, and drops a
// key whose window a box blocks, has closed or is gone by then: a box one key
// of a batch raises (F2, "Сообщение сохранено.") would lose the rest. So a key
// goes on only when Qt can deliver it and has taken the one before; the
// others are held in order and sent again through the X server.
class ModalKeysFilter : public QAbstractNativeEventFilter {
public:
    using Event = std::array<char, 32>;
    static constexpr uint8_t kMark = 0x56; // a key sent again
    // How often a held key looks again for a window that takes it.
    static constexpr int kRetryMs = 10;
    // How long held keys wait for a window of the program to take the focus
    // while none has it and no other program has it either (one window
    // closing, the next coming up); then they go to the window that takes
    // keys all the same, and nothing is activated for them.
    static constexpr int kFocusWaitMs = 2000;
    // A key sent again comes back within this; else its window went first and the rest go on.
    static constexpr int kResentLostMs = 1000;
    // Qt's bridge gives a screen reader 100 ms to answer about a key, then
    // gives back the copies of all it holds; a key it has not given back by
    // this was the reader's own (it consumed it), or its window went.
    static constexpr int kReaderAnswerMs = 500;

    // A key a screen reader's bridge took, waiting for the reader's answer.
    struct WithReader {
        QElapsedTimer since;
        std::unique_ptr<QKeyEvent> key;
        QPointer<QObject> window; // where the bridge gives its copy back
        quint64 serial = 0;       // the bridge's how-manieth key
    };

    ModalKeysFilter()
    {
        // Keys the bridge has had past the reader's time are done (withReader).
        m_readerWait.setSingleShot(true);
        QObject::connect(&m_readerWait, &QTimer::timeout, [this] {
            if (withReader())
                m_readerWait.start(kReaderAnswerMs);
        });
        m_retry.setSingleShot(true);
        QObject::connect(&m_retry, &QTimer::timeout, [this] {
            if (m_given)
                queueTurn();
            else
                release();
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
        if (kind == XCB_MAP_NOTIFY) {
            // Qt asks the desktop to activate a box once it is mapped.
            QWindow *mapped = windowOf(reinterpret_cast<const xcb_map_notify_event_t *>(event)->window);
            showing(mapped, mapped && mapped->modality() != Qt::NonModal);
            return false;
        }
        if (kind == XCB_CLIENT_MESSAGE && !m_withheld.empty()) {
            // The desktop offers the focus to a window shown while away: the
            // user turned to it, unless the offer answers Qt's own request to
            // activate it (sent as the window came on screen, or as the window
            // under it lost the focus). Qt sends its request to the root
            // window, where it selects structure events itself, so the request
            // comes here too, before the desktop's answer.
            auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            static const xcb_atom_t takeFocus = atom(connection(), "WM_TAKE_FOCUS");
            static const xcb_atom_t activate = atom(connection(), "_NET_ACTIVE_WINDOW");
            QWindow *offered = windowOf(message->window);
            if (message->format != 32 || !offered || !offered->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
                return false;
            constexpr uint32_t kFromAnApplication = 1; // _NET_ACTIVE_WINDOW's source: not a pager, not the user
            if (message->type == activate && message->data.data32[0] == kFromAnApplication && (event->response_type & 0x80))
                m_unanswered.insert(message->window);
            else if (message->data.data32[0] == takeFocus && !m_unanswered.remove(message->window) && giveBack()) {
                // It takes the keyboard itself, as a window that asked for the offer does.
                xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_PARENT, message->window, message->data.data32[1]);
                xcb_flush(connection());
            }
            return false;
        }
        if (kind == XCB_BUTTON_PRESS && !m_withheld.empty()) {
            // The user clicked a window shown while away: the program is his again.
            QWindow *clicked = windowOf(reinterpret_cast<const xcb_button_press_event_t *>(event)->event);
            if (clicked && clicked->flags().testFlag(Qt::WindowDoesNotAcceptFocus) && giveBack())
                clicked->requestActivate();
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
        // Qt may still hold the key before it queued.
        if (m_given || programWaits() || atRisk(key->event)
            || (!again && (!m_held.empty() || m_inFlight))) {
            hold(*event, again);
            release();
            return true;
        }
        noteInputMethod(*key);
        give();
        return false;
    }

    // Whether the input method had a key that went on to Qt (a copy of the
    // bridge's has its key's time stamp: copyIn).
    bool inputMethodHad(const QKeyEvent &k, bool otherwise) const
    {
        const bool press = k.type() == QEvent::KeyPress;
        const quint64 time = k.timestamp();
        for (auto it = m_imHad.rbegin(); it != m_imHad.rend(); ++it)
            if (it->press == press && it->code == k.nativeScanCode() && (it->time == time || !time))
                return it->had;
        return otherwise;
    }

    // Qt gives the key to the input method as it makes it, right after this
    // filter, when the focused control takes one.
    void noteInputMethod(const xcb_key_press_event_t &key)
    {
        const QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration();
        const QPlatformInputContext *context = platform ? platform->inputContext() : nullptr;
        const bool had = context && context->isValid() && context->inputMethodAccepted();
        remember({(key.response_type & 0x7f) == XCB_KEY_PRESS, key.detail, key.time, had});
    }
    void givenToInputMethod(const QKeyEvent &k)
    {
        remember({k.type() == QEvent::KeyPress, k.nativeScanCode(), k.timestamp(), true});
    }

    // Keys held here, on their way back, queued in Qt, or with a screen reader's bridge.
    int onTheirWay()
    {
        takenByQt();
        countEntering();
        // Keys held for the program wait for it: they are not on their way.
        const int held = programWaits() ? 0 : int(m_held.size());
        return held + (m_inFlight ? 1 : 0) + (m_given ? 1 : 0) + (withReader() ? 1 : 0);
    }

    // A key from the desktop reaches `window`, before a screen reader's bridge has seen it.
    void entering(const QEvent *key, QObject *window)
    {
        countEntering();
        m_entering = key;
        m_enteringKey.reset(static_cast<QKeyEvent *>(static_cast<const QKeyEvent *>(key)->clone()));
        m_enteringAt = window;
    }

    // A key reached a window past the screen reader's bridge, or a filter of
    // the program took it there.
    void delivered(const QEvent *key)
    {
        if (key->spontaneous()) {
            if (key == m_entering)
                m_entering = nullptr;
            return;
        }
        countEntering();
    }

    // The bridge's copy of a key it had comes back. The keys it took before
    // that one had their answers (the bridge asks about each in order): a key
    // the reader consumed never comes back, and neither does one whose window
    // is gone by the answer (a box the key before closed), which the bridge
    // drops; that one is the next window's.
    void copyIn(QEvent *copy)
    {
        countEntering();
        if (m_sendingCopy)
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

    // The program sends a copy of a desktop key itself, or stops.
    void sendingCopy(bool sending) { m_sendingCopy = sending; }

    // The keys the bridge took so far, and the last of them it is done with
    // (its copy came in, or a later one did, or it waited in vain); the key
    // `copy` is a copy of, or 0.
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
    quint64 copyOf(const QEvent *copy) const { return copy == m_copy ? m_copySerial : 0; }

    void mayGoOn()
    {
        if (!m_held.empty())
            release();
    }

    // The filter that sees keys before the bridge's: put it first again.
    QObject *ahead = nullptr;

private:
    // Qt would lose a key sent to `to` now.
    bool atRisk(xcb_window_t to) const
    {
        const QWindow *source = windowOf(to);
        const QWindow *focus = windowOf(m_focus);
        const QWindow *target = focus ? focus : source;
        return !source || blocked(target) || !target->isVisible();
    }

    void hold(const xcb_generic_event_t &event, bool first)
    {
        Event copy;
        std::memcpy(copy.data(), &event, copy.size());
        if (m_held.empty())
            m_waiting.start();
        if (first)
            m_held.push_front(copy);
        else
            m_held.push_back(copy);
    }

    static bool sameKey(const xcb_key_press_event_t &a, const xcb_key_press_event_t &b)
    {
        return (a.response_type & 0x7f) == (b.response_type & 0x7f) && a.detail == b.detail && a.time == b.time
               && a.state == b.state;
    }

    // A key goes on to Qt. Qt passes it to the input method at once, and when
    // that does not take it, queues it for its window; the next key waits
    // until Qt holds none queued.
    void give()
    {
        m_given = true;
        // A screen reader's bridge (Qt's, whose filter comes first as it starts
        // listening) takes each key at its window and gives a copy back later.
        if (ahead && QAccessible::isActive())
            qApp->installEventFilter(ahead);
        queueTurn();
    }

    // Qt has taken the key given to it once it holds no key queued.
    void takenByQt()
    {
        if (m_given && !QWindowSystemInterfacePrivate::peekWindowSystemEvent(QWindowSystemInterfacePrivate::Key))
            m_given = false;
    }

    // The key that reached a window last and did not come past the bridge is with the screen reader.
    void countEntering()
    {
        if (!m_entering)
            return;
        m_entering = nullptr;
        m_withReader.push_back({QElapsedTimer(), std::move(m_enteringKey), m_enteringAt, ++m_taken});
        m_withReader.back().since.start();
        if (!m_readerWait.isActive())
            m_readerWait.start(kReaderAnswerMs);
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

    // A key the bridge had and gives no copy of: the reader's own, or one
    // whose window went (the bridge drops it): that one goes on to the
    // program's key queue.
    void noCopy(WithReader &r)
    {
        if (!r.window && r.key && g_keysWithoutWindow)
            g_keysWithoutWindow(std::move(r.key));
    }

    void queueTurn()
    {
        if (m_turnQueued)
            return;
        m_turnQueued = true;
        QMetaObject::invokeMethod(
            qApp,
            [this] {
                m_turnQueued = false;
                takenByQt();
                if (m_given) {
                    if (!m_retry.isActive())
                        m_retry.start(kRetryMs);
                    return;
                }
                release();
            },
            Qt::QueuedConnection);
    }

public:
    // A box of the program comes on screen. While the user is in another
    // program it does not take the focus from it (Qt asks the desktop to
    // activate every box it shows, and again when the window under a box
    // loses the focus); it may once the user is back.
    void showing(QWindow *window, bool modal)
    {
        if (!window || !modal || !window->isTopLevel() || window->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
            return;
        xcb_connection_t *c = connection();
        if (!c || !keyboardElsewhere(c))
            return;
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        m_withheld.emplace_back(window);
    }
    // Returns whether a window was waiting for the user.
    bool giveBack()
    {
        bool any = false;
        for (const QPointer<QWindow> &w : m_withheld)
            if (w) {
                w->setFlag(Qt::WindowDoesNotAcceptFocus, false);
                any = true;
            }
        m_withheld.clear();
        m_unanswered.clear();
        return any;
    }

private:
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
        // The user is back in the program: its windows take the focus again
        // (Qt, as it handles this, activates a box that blocks the window).
        giveBack();
        QWindow *window = windowOf(focus->event);
        m_focus = window && !blocked(window) ? focus->event : 0;
        m_focusWaitOver = false;
        release();
    }

    // The window Qt delivers a held key to: the one X has focused, when it takes
    // keys; else a box of the program that is up; else the window the key was
    // sent to, or another of the program's windows on screen.
    xcb_window_t destination(xcb_window_t sentTo) const
    {
        if (windowOf(m_focus))
            return m_focus;
        if (QWindow *modal = QGuiApplication::modalWindow(); modal && modal->handle() && modal->isVisible())
            return xcb_window_t(modal->winId());
        if (QWindow *own = windowOf(sentTo); own && own->isVisible() && !blocked(own))
            return sentTo;
        const QWindowList windows = QGuiApplication::allWindows();
        for (QWindow *w : windows)
            if (w->handle() && w->isVisible() && w->isTopLevel() && !blocked(w) && w->type() != Qt::Popup
                && w->type() != Qt::ToolTip)
                return xcb_window_t(w->winId());
        return 0;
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
        if (programWaits()) {
            if (!m_retry.isActive())
                m_retry.start(kRetryMs);
            return;
        }
        xcb_connection_t *c = connection();
        if (!c) {
            m_held.clear();
            return;
        }
        auto *first = reinterpret_cast<xcb_key_press_event_t *>(m_held.front().data());
        const xcb_window_t to = destination(first->event);
        // A window of the program is coming up or closing: the keys wait for
        // the one the desktop focuses next. When the user has turned to
        // another program, or the desktop focuses none in time, they go at
        // once to the window that takes them, as they would have without the
        // turn; the focus is left where it is.
        if (!windowOf(m_focus) && !m_focusWaitOver && m_waiting.elapsed() >= kFocusWaitMs)
            m_focusWaitOver = true;
        const bool waitForFocus = !windowOf(m_focus) && !m_focusWaitOver && !keyboardElsewhere(c);
        if (!to && m_focusWaitOver) {
            // No window of the program is left to take them.
            m_held.clear();
            return;
        }
        if (!to || atRisk(to) || waitForFocus) {
            if (!m_retry.isActive())
                m_retry.start(kRetryMs);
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

    std::deque<Event> m_held;
    struct Made {
        bool press;
        quint32 code;
        quint64 time;
        bool had; // the input method had it
    };
    std::deque<Made> m_imHad; // the keys that went on to Qt last
    void remember(const Made &made)
    {
        m_imHad.push_back(made);
        constexpr size_t kRemembered = 256;
        if (m_imHad.size() > kRemembered)
            m_imHad.pop_front();
    }
    bool m_inFlight = false;   // a held key is on its way back
    xcb_key_press_event_t m_sentKey{};
    bool m_given = false;      // a key went on to Qt, which may hold it queued still
    bool m_turnQueued = false;
    const QEvent *m_entering = nullptr; // a key from the desktop on its way through the filters at a window
    std::unique_ptr<QKeyEvent> m_enteringKey;
    QPointer<QObject> m_enteringAt;
    std::deque<WithReader> m_withReader; // keys a screen reader's bridge took, in order
    const QKeyEvent *m_copy = nullptr; // the bridge's copy coming in now
    quint64 m_copySerial = 0;
    quint64 m_taken = 0; // keys the bridge took so far
    quint64 m_back = 0;  // the last of them done with
    bool m_sendingCopy = false; // the program sends a copy of a desktop key itself now
    QTimer m_readerWait;
    std::vector<QPointer<QWindow>> m_withheld; // shown while the user was in another program
    QSet<xcb_window_t> m_unanswered; // of those, the ones Qt asked the desktop to activate, not answered yet
    xcb_window_t m_focus = 0;
    bool m_focusWaitOver = false; // keys waited in vain for a focus: they go on until a window takes it
    QElapsedTimer m_waiting; // the first held key waits since
    QElapsedTimer m_sent;
    QTimer m_retry;
};

ModalKeysFilter *g_filter = nullptr;

// Sees each key from the desktop reach a window before a screen reader's
// bridge can take it: put first again as each key goes on to Qt.
class BeforeTheBridge : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (!g_filter || (type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType())
            return false;
        if (event->spontaneous())
            g_filter->entering(event, watched);
        else
            g_filter->copyIn(event);
        return false;
    }
};

// Sees a key reach a window of the program past a screen reader's bridge
// (whose filter is installed later and so runs first); and a box of the
// program about to go on screen.
class Delivered : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (!g_filter)
            return false;
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType()) {
            g_filter->delivered(event);
            // No bridge took this key from the desktop: a copy of it runs its
            // shortcut test (below) as the bridge's copy would.
            if (type == QEvent::KeyPress && event->spontaneous() && QAccessible::isActive()) {
                const std::unique_ptr<QKeyEvent> copy = KeyCopy(*static_cast<QKeyEvent *>(event));
                g_filter->sendingCopy(true);
                QCoreApplication::sendEvent(watched, copy.get());
                g_filter->sendingCopy(false);
                event->setAccepted(copy->isAccepted());
                return true;
            }
        }
        // Qt tests a key from the desktop for shortcuts before any filter has
        // it, so before a screen reader's bridge. While the bridge may ask a
        // reader about keys (it starts and stops as readers come and go), the
        // test waits for the copy that comes past the bridge: the bridge's,
        // once the reader has heard the key, or the one made above.
        if (type == QEvent::ShortcutOverride && event->spontaneous() && QAccessible::isActive()) {
            event->accept();
            return true;
        }
        // Sent before the window goes on screen.
        if (type == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            g_filter->showing(static_cast<QWidget *>(watched)->windowHandle(), static_cast<QWidget *>(watched)->isModal());
        return false;
    }
};

} // namespace

void InstallModalKeys()
{
    if (!qApp)
        return;
    if (!g_blocked) {
        g_blocked = new BlockedWindows;
        g_blocked->setParent(qApp);
        qApp->installEventFilter(g_blocked);
    }
    ModalKeysFilter *&filter = g_filter;
    if (filter || QGuiApplication::platformName() != QLatin1String("xcb") || !connection())
        return;
    filter = new ModalKeysFilter;
    qApp->installNativeEventFilter(filter);
    // Before any screen reader's bridge, so that it runs after it.
    auto *delivered = new Delivered;
    delivered->setParent(qApp);
    qApp->installEventFilter(delivered);
    filter->ahead = new BeforeTheBridge;
    filter->ahead->setObjectName(QStringLiteral("ModalKeysBeforeTheBridge"));
    filter->ahead->setParent(qApp);
}

int KeysOnTheirWay() { return g_filter ? g_filter->onTheirWay() : 0; }

void KeyDelivered(const QEvent *key)
{
    if (g_filter)
        g_filter->delivered(key);
}

std::unique_ptr<QKeyEvent> KeyCopy(const QKeyEvent &k)
{
    auto copy = std::make_unique<QKeyEvent>(k.type(), k.key(), k.modifiers(), k.nativeScanCode(), k.nativeVirtualKey(),
                                            k.nativeModifiers(), k.text(), k.isAutoRepeat(), ushort(k.count()),
                                            k.device());
    copy->setTimestamp(k.timestamp());
    return copy;
}

void KeysWaitWhile(bool (*waits)()) { g_programWaits = waits; }

void KeysWithoutWindow(void (*take)(std::unique_ptr<QKeyEvent>)) { g_keysWithoutWindow = take; }

bool InputMethodHad(const QKeyEvent &key, bool otherwise)
{
    return g_filter ? g_filter->inputMethodHad(key, otherwise) : otherwise;
}

void InputMethodGiven(const QKeyEvent &key)
{
    if (g_filter)
        g_filter->givenToInputMethod(key);
}

quint64 KeysTakenByReader() { return g_filter ? g_filter->readerTook() : 0; }

quint64 KeysBackFromReader() { return g_filter ? g_filter->readerDone() : 0; }

quint64 KeyFromReader(const QEvent *copy) { return g_filter ? g_filter->copyOf(copy) : 0; }

void KeysMayGoOn()
{
    if (g_filter)
        g_filter->mayGoOn();
}

bool WindowBlocked(const QWindow *window) { return blocked(window); }

bool KeyboardElsewhere()
{
    xcb_connection_t *c = QGuiApplication::platformName() == QLatin1String("xcb") ? connection() : nullptr;
    return c && keyboardElsewhere(c);
}

bool HandKeyboardTo(QWidget *next)
{
    xcb_connection_t *c = QGuiApplication::platformName() == QLatin1String("xcb") ? connection() : nullptr;
    QWindow *window = next ? next->windowHandle() : nullptr;
    if (!c || !window || !window->handle() || !next->isVisible() || next->isMinimized())
        return false;
    // Only a program that holds the keyboard now may pass it on.
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!focus)
        return false;
    const xcb_window_t holder = focus->focus;
    std::free(focus);
    if (!windowOf(holder))
        return false;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

} // namespace ui
