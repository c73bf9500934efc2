/*
 * Puts a handler in front of Qt's window-system events so that the program sees keys and window
 * activations before Qt does, and wraps the platform input method. HandleDesktopKeys must run
 * first: it creates the one Handler that HandleActivations and AfterQueuedKeys rely on.
 * AfterQueuedKeys puts a marker key in Qt's queue and runs its callback when the handler meets
 * that marker.
 */
#include "QtKeys.h"

#include <QGuiApplication>

#include <deque>
#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

namespace ui::qtkeys {

namespace {

QPlatformInputContext *inputContext()
{
    const QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration();
    QPlatformInputContext *context = platform ? platform->inputContext() : nullptr;
    // A context that reports itself invalid counts as none, so callers have just null to test.
    return context && context->isValid() ? context : nullptr;
}

using KeyEvent = QWindowSystemInterfacePrivate::KeyEvent;

// The virtual key of the key event that marks a place in Qt's queue.
constexpr quint32 kPlaceMark = 0x7fff'fffe;

class Handler : public QWindowSystemEventHandler {
public:
    explicit Handler(std::function<bool(QWindow *, const QKeyEvent &)> keep) : m_keep(std::move(keep))
    {
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(this);
    }
    ~Handler() override { QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(this); }
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent *event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Key) {
            auto *k = static_cast<KeyEvent *>(event);
            // The marker is known by an unknown key with this native code, and just while a
            // callback waits; other keys take the normal path.
            if (k->key == Qt::Key_unknown && k->nativeVirtualKey == kPlaceMark && !m_places.empty()) {
                // Taken out of the queue before it runs, so the callback may itself call
                // AfterQueuedKeys.
                const std::function<void()> then = std::move(m_places.front());
                m_places.pop_front();
                then();
                return true;
            }
            QWindow *box = nullptr;
            // The event itself is changed, so if `keep` declines the key, Qt delivers it to the
            // box too.
            if (k->window && WindowBlocked(k->window, &box) && box)
                k->window = box;
            // A key for a window gone since (a box the key before closed) is offered with none.
            if (k->window || !k->nullWindow()) {
                // `keep` takes a QKeyEvent, so one is built from the queued event's fields, with
                // the timestamp set separately.
                QKeyEvent key(k->keyType, k->key, k->modifiers, k->nativeScanCode, k->nativeVirtualKey, k->nativeModifiers,
                              k->unicode, k->repeat, k->repeatCount);
                key.setTimestamp(k->timestamp);
                if (m_keep(k->window, key))
                    return true;
            }
        }
        if (event->type == QWindowSystemInterfacePrivate::ActivatedWindow && m_hold) {
            auto *a = static_cast<QWindowSystemInterfacePrivate::ActivatedWindowEvent *>(event);
            // An activation without a window, when the focus leaves the program, is not offered to
            // `hold`.
            if (a->activated && m_hold(a->activated))
                return true;
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

    std::function<bool(QWindow *)> m_hold;
    // First in, first out: markers leave Qt's queue in the order they were put in, so the front
    // callback belongs to the marker just met.
    std::deque<std::function<void()>> m_places;

private:
    std::function<bool(QWindow *, const QKeyEvent &)> m_keep;
};

// Null until HandleDesktopKeys has run.
Handler *g_handler = nullptr;

} // namespace

QObject *InputMethod() { return inputContext(); }

bool InputMethodTakesKeys()
{
    const QPlatformInputContext *context = inputContext();
    return context && context->inputMethodAccepted();
}

bool GiveToInputMethod(const QKeyEvent &key)
{
    QPlatformInputContext *context = inputContext();
    return context && context->filterEvent(&key);
}

bool KeysQueued() { return QWindowSystemInterfacePrivate::peekWindowSystemEvent(QWindowSystemInterfacePrivate::Key); }

void AfterQueuedKeys(QWindow *window, std::function<void()> then)
{
    // Delivered at once, nothing waits in the queue.
    if (!g_handler || QWindowSystemInterfacePrivate::synchronousWindowSystemEvents) {
        then();
        return;
    }
    // Stored before the marker is queued, so the handler finds the callback when the marker
    // arrives.
    g_handler->m_places.push_back(std::move(then));
    QWindowSystemInterface::handleExtendedKeyEvent(window, 0, QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, 0, kPlaceMark, 0);
}

bool WindowBlocked(const QWindow *window, QWindow **box)
{
    // Qt's private call takes a non-const window, hence the cast. Without a window or an
    // application the answer is false.
    return window && QGuiApplicationPrivate::instance() && QGuiApplicationPrivate::instance()->isWindowBlocked(const_cast<QWindow *>(window), box);
}

void HandleDesktopKeys(std::function<bool(QWindow *, const QKeyEvent &)> keep)
{
    // Made on the first call with that call's `keep`; a later call leaves the same handler and
    // function in place.
    static Handler handler(std::move(keep));
    g_handler = &handler;
}

void HandleActivations(std::function<bool(QWindow *)> hold)
{
    // Without a handler `hold` is dropped, so HandleDesktopKeys has to come before.
    if (g_handler)
        g_handler->m_hold = std::move(hold);
}

// This takes the same way as an activation from the window system, so `hold` is asked again and
// must let it pass this time.
void Activate(QWindow *window) { QWindowSystemInterface::handleWindowActivated(window, Qt::ActiveWindowFocusReason); }

QList<QObject *> InputMethodCalls()
{
    // The watchers are found by class name among all descendants of the context, which needs no
    // D-Bus header here.
    QList<QObject *> calls;
    if (QObject *context = InputMethod())
        for (QObject *o : context->findChildren<QObject *>())
            if (o->inherits("QDBusPendingCallWatcher"))
                calls << o;
    return calls;
}

} // namespace ui::qtkeys
