#include "QtKeys.h"

#include <QGuiApplication>
#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface_p.h>

namespace ui::qtkeys {

namespace {

QPlatformInputContext *inputContext()
{
    const QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration();
    QPlatformInputContext *context = platform ? platform->inputContext() : nullptr;
    return context && context->isValid() ? context : nullptr;
}

using KeyEvent = QWindowSystemInterfacePrivate::KeyEvent;

// ibus and fcitx5 give a key they had no use for back to the window that had
// the focus when they took it: a key typed right after the one that raised a
// box (Return after the editor's F2) comes back so. It is the box's, as any
// key typed while the box is up.
class ToTheBox : public QWindowSystemEventHandler {
public:
    ToTheBox() { QWindowSystemInterfacePrivate::installWindowSystemEventHandler(this); }
    ~ToTheBox() override { QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(this); }
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent *event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Key) {
            auto *key = static_cast<KeyEvent *>(event);
            QWindow *box = nullptr;
            if (key->window && inputContext() && QGuiApplicationPrivate::instance()->isWindowBlocked(key->window, &box) && box)
                key->window = box;
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }
};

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

bool KeyQueued() { return QWindowSystemInterfacePrivate::peekWindowSystemEvent(QWindowSystemInterfacePrivate::Key); }

bool TakeQueuedKey(const QWindow *window, std::unique_ptr<QKeyEvent> *key)
{
    auto *queued = static_cast<KeyEvent *>(QWindowSystemInterfacePrivate::peekWindowSystemEvent(QWindowSystemInterfacePrivate::Key));
    if (!queued || queued->window != window)
        return false;
    // Out of the queue before it is delivered: a box it raises runs the queue again.
    KeyEvent k(*queued);
    QWindowSystemInterfacePrivate::removeWindowSystemEvent(queued);
    if (!key) {
        if (QWindowSystemInterfacePrivate::eventHandler)
            QWindowSystemInterfacePrivate::eventHandler->sendEvent(&k);
        else
            QGuiApplicationPrivate::processWindowSystemEvent(&k);
        return true;
    }
    *key = std::make_unique<QKeyEvent>(k.keyType, k.key, k.modifiers, k.nativeScanCode, k.nativeVirtualKey, k.nativeModifiers,
                                       k.unicode, k.repeat, k.repeatCount);
    (*key)->setTimestamp(k.timestamp);
    return true;
}

void KeysOfBlockedWindowsToTheirBox() { static ToTheBox toTheBox; }

} // namespace ui::qtkeys
