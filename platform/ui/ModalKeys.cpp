#include "ModalKeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace ui {

namespace {

// The program's window with this X id; none is made on the way.
QWindow *windowOf(xcb_window_t id)
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *w : windows)
        if (w->handle() && xcb_window_t(w->winId()) == id)
            return w;
    return nullptr;
}

// As Qt decides it: an application-modal window blocks every window but
// itself and the windows it owns; a window-modal one blocks the windows it
// stands on.
bool blockedBy(QWindow *window, QWindow *modal)
{
    if (window == modal || modal->isAncestorOf(window, QWindow::IncludeTransients))
        return false;
    if (modal->modality() == Qt::WindowModal)
        return window->isAncestorOf(modal, QWindow::IncludeTransients);
    return modal->modality() == Qt::ApplicationModal;
}

class ModalKeysFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        QWindow *modal = QGuiApplication::modalWindow();
        if (!modal || !modal->handle() || !modal->isVisible())
            return false;
        // Press and release have one layout.
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        QWindow *at = windowOf(key->event);
        if (at && blockedBy(at, modal))
            key->event = xcb_window_t(modal->winId());
        return false;
    }
};

} // namespace

void InstallModalKeys()
{
    static ModalKeysFilter *filter = nullptr;
    if (filter || !qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    filter = new ModalKeysFilter;
    qApp->installNativeEventFilter(filter);
}

} // namespace ui
