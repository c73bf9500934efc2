#include "DesktopFocus.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ui {

namespace {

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
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The program's window with X id `id`.
QWindow *WindowOfX(uint32_t id)
{
    if (!id)
        return nullptr;
    // Only windows with a native window: winId() would make one on the way.
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *w : windows)
        if (w->handle() && xcb_window_t(w->winId()) == id)
            return w;
    return nullptr;
}

// Whether the program made the X window `id` (one gone since included).
bool ours(xcb_connection_t *c, xcb_window_t id)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    return setup && (id & ~setup->resource_id_mask) == setup->resource_id_base;
}

// The window that has the X input focus (0 when unknown).
xcb_window_t focusHolder(xcb_connection_t *c)
{
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t holder = focus ? focus->focus : 0;
    std::free(focus);
    return holder;
}

// Whether another program has the keyboard now: the user turned to it. In
// between two windows of the program (one closing, the next not focused yet)
// none has it.
bool keyboardElsewhere(xcb_connection_t *c)
{
    // The window a window manager has active (_NET_ACTIVE_WINDOW), when there is one.
    static const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    if (active != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, rootOf(c), active, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool managed = r && r->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(r) >= int(sizeof(xcb_window_t));
        const xcb_window_t w = managed ? *static_cast<xcb_window_t *>(xcb_get_property_value(r)) : 0;
        std::free(r);
        if (managed)
            return w && !ours(c, w);
    }
    const xcb_window_t holder = focusHolder(c);
    return holder > XCB_INPUT_FOCUS_POINTER_ROOT && holder != rootOf(c) && !ours(c, holder);
}

// A box the program shows while the user is in another program does not take
// the focus from it (Qt asks the desktop to activate every box it shows, and
// again when the window under a box loses the focus); it may once the user
// is back.
class Focus : public QObject, public QAbstractNativeEventFilter {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType() || !static_cast<QWidget *>(watched)->isWindow())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        // Sent before the window goes on screen.
        if (event->type() == QEvent::Show)
            showing(window->windowHandle(), window->isModal());
        // Sent once it is off screen. The desktop may have given it the
        // keyboard after the program handed it on (a box activated late), and
        // the keyboard went nowhere as it went: it is handed on again.
        if (event->type() == QEvent::Hide && window->windowHandle() == m_handedFrom && m_handedFrom) {
            m_handedFrom.clear();
            if (xcb_connection_t *c = connection(); c && m_handedTo && m_handedTo->isVisible() && !keyboardElsewhere(c))
                handTo(c, m_handedTo);
        }
        return false;
    }
    static void handTo(xcb_connection_t *c, const QWidget *next)
    {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(next->windowHandle()->winId()), XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_FOCUS_IN || kind == XCB_FOCUS_OUT) {
            auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
            // A keyboard grab (a menu's, as it opens) moves the focus to the
            // grabbing window and back without the user turning anywhere. Qt
            // takes such a move as an activation and hands it on later: read
            // late (keys typed fast on a busy machine), it makes a menu closed
            // since the active window, turns the window under it away and
            // back, and a screen reader says it all. Qt routes keys to an open
            // menu itself; the focus stays where it is.
            if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB)
                return true;
            // The user is back in the program: its windows take the focus again
            // (Qt, as it handles this, activates a box that blocks the window).
            if (kind == XCB_FOCUS_IN && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
                giveBack();
            return false;
        }
        if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
            // Qt drops a key the server sent to a window of the program gone
            // since (a box the key before closed); as any key, it is the
            // focused window's (press and release have one layout).
            auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
            m_keyTime = key->time;
            if (!WindowOfX(key->event) && ours(connection(), key->event))
                if (QWindow *to = liveWindow())
                    key->event = xcb_window_t(to->winId());
            return false;
        }
        if (kind == XCB_MAP_NOTIFY) {
            // Qt asks the desktop to activate a box once it is mapped.
            QWindow *mapped = WindowOfX(reinterpret_cast<const xcb_map_notify_event_t *>(event)->window);
            showing(mapped, mapped && mapped->modality() != Qt::NonModal);
            return false;
        }
        if (m_withheld.empty())
            return false;
        if (kind == XCB_CLIENT_MESSAGE) {
            // The desktop offers the focus to a window shown while away: the
            // user turned to it, unless the offer answers Qt's own request to
            // activate it (sent as the window came on screen, or as the window
            // under it lost the focus). Qt sends its request to the root
            // window, where it selects structure events itself, so the request
            // comes here too, before the desktop's answer.
            auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            static const xcb_atom_t takeFocus = atom(connection(), "WM_TAKE_FOCUS");
            static const xcb_atom_t activate = atom(connection(), "_NET_ACTIVE_WINDOW");
            QWindow *offered = WindowOfX(message->window);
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
        if (kind == XCB_BUTTON_PRESS) {
            // The user clicked a window shown while away: the program is his again.
            QWindow *clicked = WindowOfX(reinterpret_cast<const xcb_button_press_event_t *>(event)->event);
            if (clicked && clicked->flags().testFlag(Qt::WindowDoesNotAcceptFocus) && giveBack())
                clicked->requestActivate();
        }
        return false;
    }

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

private:
    // The window Qt gives keys to now, or one of the program's on screen.
    static QWindow *liveWindow()
    {
        if (QWindow *focus = QGuiApplication::focusWindow())
            return focus;
        if (QWindow *modal = QGuiApplication::modalWindow(); modal && modal->handle() && modal->isVisible())
            return modal;
        const QWindowList windows = QGuiApplication::topLevelWindows();
        const auto it = std::find_if(windows.begin(), windows.end(), [](const QWindow *w) {
            return w->handle() && w->isVisible() && w->type() != Qt::Popup && w->type() != Qt::ToolTip;
        });
        return it == windows.end() ? nullptr : *it;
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

public:
    uint32_t m_keyTime = 0;
    QPointer<QWindow> m_handedFrom; // a window closing that handed the keyboard on, and to whom
    QPointer<QWidget> m_handedTo;

private:
    std::vector<QPointer<QWindow>> m_withheld; // shown while the user was in another program
    QSet<xcb_window_t> m_unanswered; // of those, the ones Qt asked the desktop to activate, not answered yet
};

Focus *g_focus = nullptr;

} // namespace

void InstallDesktopFocus()
{
    if (!qApp || g_focus)
        return;
    g_focus = new Focus;
    g_focus->setParent(qApp);
    qApp->installEventFilter(g_focus);
    if (connection())
        qApp->installNativeEventFilter(g_focus);
}

xcb_connection_t *XConnection() { return QGuiApplication::platformName() == QLatin1String("xcb") ? connection() : nullptr; }

bool KeyboardElsewhere()
{
    xcb_connection_t *c = XConnection();
    return c && keyboardElsewhere(c);
}

uint32_t KeyTimeNow() { return g_focus ? g_focus->m_keyTime : 0; }

QWindow *KeyboardHolder()
{
    xcb_connection_t *c = XConnection();
    return c ? WindowOfX(focusHolder(c)) : nullptr;
}

bool HandKeyboardTo(const QWidget *from, QWidget *next)
{
    xcb_connection_t *c = XConnection();
    QWindow *window = next ? next->windowHandle() : nullptr;
    if (!c || !g_focus || !window || !window->handle() || !next->isVisible() || next->isMinimized())
        return false;
    g_focus->m_handedFrom = from->windowHandle();
    g_focus->m_handedTo = next;
    Focus::handTo(c, next);
    return true;
}

} // namespace ui
