#include "ModalKeys.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace ui {

namespace {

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

// As Qt decides it: an application-modal window blocks every window but
// itself and the windows it owns; a window-modal one blocks the windows it
// stands on.
bool blockedBy(const QWindow *window, const QWindow *modal)
{
    if (window == modal || modal->isAncestorOf(window, QWindow::IncludeTransients))
        return false;
    if (modal->modality() == Qt::WindowModal)
        return window->isAncestorOf(modal, QWindow::IncludeTransients);
    return modal->modality() == Qt::ApplicationModal;
}

bool blocked(const QWindow *window)
{
    const QWindow *modal = QGuiApplication::modalWindow();
    return window && modal && modal->isVisible() && blockedBy(window, modal);
}

xcb_connection_t *connection()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt turns the keys X sends into key events of its windows in batches and
// hands them on afterwards: it hands a key to the window X focused last (as
// Qt took that focus), else to the window the key was sent to, and drops it
// when that window is blocked by a box, has closed or is gone by then. A box
// that a key of a batch brings up (F2 saving, "Сообщение сохранено.") would so
// lose the rest of the batch. Here a key goes on only when Qt can hand it to
// a window that takes it, and only one at a time: the others are held, in
// order, and sent again through the X server to the program itself, one for
// each turn of the loop, once the window they go to takes keys.
class ModalKeysFilter : public QAbstractNativeEventFilter {
public:
    using Event = std::array<char, 32>;
    static constexpr uint8_t kMark = 0x56;     // a key sent again
    static constexpr uint8_t kLastMark = 0x57; // one sent again after waiting in vain: it goes on
    static constexpr int kRetryMs = 10;
    static constexpr int kGiveUpMs = 10000; // no window takes keys: on as before

    ModalKeysFilter()
    {
        m_retry.setSingleShot(true);
        QObject::connect(&m_retry, &QTimer::timeout, [this] { release(); });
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
        const bool synthetic = event->response_type & 0x80;
        const bool again = synthetic && (key->pad0 == kMark || key->pad0 == kLastMark);
        const bool last = again && key->pad0 == kLastMark;
        if (again) {
            m_inFlight = false;
            key->pad0 = 0;
        }
        if (again ? !last && atRisk(key->event) : !m_held.empty() || m_inFlight || m_passed || atRisk(key->event)) {
            hold(*event, again);
            release();
            return true;
        }
        pass();
        return false;
    }

    // Keys held here or on their way back.
    int onTheirWay() const { return int(m_held.size()) + (m_inFlight ? 1 : 0); }

private:
    // Qt would lose a key sent to `to` now.
    bool atRisk(xcb_window_t to) const
    {
        const QWindow *source = windowOf(to);
        const QWindow *focus = windowOf(m_focus);
        const QWindow *target = focus ? focus : source;
        return !source || blocked(target) || !target->isVisible();
    }
    // Keys waited in vain: they go on until a window takes the focus.
    bool givenUp() const { return m_gaveUp || (m_waiting.isValid() && m_waiting.elapsed() >= kGiveUpMs); }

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

    // A key goes on to Qt: the next one waits for the next turn of the loop,
    // when Qt has handed this one on.
    void pass()
    {
        m_passed = true;
        if (m_turnQueued)
            return;
        m_turnQueued = true;
        QMetaObject::invokeMethod(
            qApp,
            [this] {
                m_turnQueued = false;
                m_passed = false;
                release();
            },
            Qt::QueuedConnection);
    }

    void followFocus(uint8_t kind, const xcb_focus_in_event_t *focus)
    {
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER)
            return;
        if (kind == XCB_FOCUS_OUT) {
            m_focus = 0;
            return;
        }
        // Qt passes the focus of a blocked window on to its box, and keeps none.
        QWindow *window = windowOf(focus->event);
        m_focus = window && !blocked(window) ? focus->event : 0;
        if (m_focus)
            m_gaveUp = false;
        release();
    }

    // The window X has focused, when it takes keys; else a window of the
    // program that exists now. Qt hands a key on to its focus whatever
    // window the key names.
    xcb_window_t destination() const
    {
        if (windowOf(m_focus))
            return m_focus;
        if (QWindow *modal = QGuiApplication::modalWindow(); modal && modal->handle())
            return xcb_window_t(modal->winId());
        const QWindowList windows = QGuiApplication::allWindows();
        for (QWindow *w : windows)
            if (w->handle() && w->isVisible() && w->isTopLevel())
                return xcb_window_t(w->winId());
        return 0;
    }

    // Sends the first held key again, when nothing else is on its way.
    void release()
    {
        // A key sent again that never came back (its window went first): the rest go on.
        if (m_inFlight && m_sent.elapsed() > kGiveUpMs)
            m_inFlight = false;
        if (m_held.empty() || m_inFlight || m_passed)
            return;
        xcb_connection_t *c = connection();
        const xcb_window_t to = destination();
        if (c && (!to || !windowOf(m_focus) || atRisk(to)) && !givenUp()) {
            if (!m_retry.isActive())
                m_retry.start(kRetryMs);
            return;
        }
        if (!c || !to) {
            m_held.clear();
            return;
        }
        Event e = m_held.front();
        m_held.pop_front();
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(e.data());
        m_gaveUp = givenUp();
        key->pad0 = m_gaveUp ? kLastMark : kMark;
        key->event = to;
        xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, e.data());
        xcb_flush(c);
        m_inFlight = true;
        m_sent.start();
        m_waiting.start();
    }

    std::deque<Event> m_held;
    bool m_inFlight = false;   // a held key is on its way back
    bool m_passed = false;     // a key went on to Qt in this turn of the loop
    bool m_turnQueued = false;
    bool m_gaveUp = false;
    xcb_window_t m_focus = 0;
    QElapsedTimer m_waiting; // the first held key waits since
    QElapsedTimer m_sent;
    QTimer m_retry;
};

ModalKeysFilter *g_filter = nullptr;

} // namespace

void InstallModalKeys()
{
    ModalKeysFilter *&filter = g_filter;
    if (filter || !qApp || QGuiApplication::platformName() != QLatin1String("xcb") || !connection())
        return;
    filter = new ModalKeysFilter;
    qApp->installNativeEventFilter(filter);
}

int KeysOnTheirWay() { return g_filter ? g_filter->onTheirWay() : 0; }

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
