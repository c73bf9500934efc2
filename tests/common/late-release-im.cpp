// An input method of the tests' own (QT_IM_MODULE=vlrlate): it has no use for
// any key and gives each back as a daemon's does, a moment later, but the
// release of a key that types nothing (F2, F4) only after the key typed next,
// as fcitx5 does when it sends a release again behind text it has not sent yet.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatforminputcontextplugin_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <deque>
#include <memory>

namespace {

class LateRelease : public QPlatformInputContext {
public:
    bool isValid() const override { return true; }

    bool filterEvent(const QEvent *event) override
    {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !inputMethodAccepted())
            return false;
        const auto *k = static_cast<const QKeyEvent *>(event);
        m_keys.push_back({QGuiApplication::focusWindow(), k->clone(), new QObject(this)});
        // The call about it, answered from the event loop.
        QTimer::singleShot(2, this, [this] { answer(); });
        return true;
    }

private:
    struct Given {
        QPointer<QWindow> window;
        QEvent *key;
        QObject *call; // a daemon's plug-in has its pending call as a child meanwhile
    };

    void answer()
    {
        Given g = m_keys.front();
        m_keys.pop_front();
        std::unique_ptr<QKeyEvent> k(static_cast<QKeyEvent *>(g.key));
        // Its call ends once the key is given back; one kept back is answered
        // as used now and sent again later.
        const std::unique_ptr<QObject> call(g.call);
        if (k->type() == QEvent::KeyRelease && k->text().isEmpty() && !m_late.key) {
            m_late = {g.window, k.release(), nullptr};
            // Nothing typed after it: it comes back all the same.
            QTimer::singleShot(50, this, [this] { giveBackLate(); });
            return;
        }
        giveBack(g.window, *k);
        giveBackLate();
    }

    void giveBackLate()
    {
        if (!m_late.key)
            return;
        std::unique_ptr<QKeyEvent> k(static_cast<QKeyEvent *>(m_late.key));
        const QPointer<QWindow> window = m_late.window;
        m_late = {};
        giveBack(window, *k);
    }

    static void giveBack(QWindow *window, const QKeyEvent &k)
    {
        if (window)
            // Without its time stamp, as fcitx5's plug-in gives keys back.
            QWindowSystemInterface::handleExtendedKeyEvent(window, 0, k.type(), k.key(), k.modifiers(),
                                                           k.nativeScanCode(), k.nativeVirtualKey(),
                                                           k.nativeModifiers(), k.text(), k.isAutoRepeat());
    }

    std::deque<Given> m_keys;
    Given m_late{};
};

} // namespace

class LateReleasePlugin : public QPlatformInputContextPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformInputContextFactoryInterface_iid FILE "late-release-im.json")
public:
    QPlatformInputContext *create(const QString &key, const QStringList &) override
    {
        return key == QLatin1String("vlrlate") ? new LateRelease : nullptr;
    }
};

#include "late-release-im.moc"
