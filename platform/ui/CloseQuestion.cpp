#include "CloseQuestion.h"

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

// Drops the close events of the native windows whose widgets are asking.
class CloseFilter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && windows.contains(watched)) {
            event->ignore();
            return true;
        }
        return false;
    }
    QHash<const QObject *, int> windows; // native window -> questions open on it
    QHash<const QWidget *, int> widgets; // window -> questions open on it
};

CloseFilter &filter()
{
    static CloseFilter f;
    return f;
}

// One question less on `key`; true when none is left.
template <typename K>
bool release(QHash<K, int> &counts, K key)
{
    const auto it = counts.find(key);
    if (it == counts.end())
        return false;
    if (--it.value() > 0)
        return false;
    counts.erase(it);
    return true;
}

} // namespace

CloseQuestion::CloseQuestion(QWidget *window) : m_window(window ? window->window() : nullptr)
{
    if (!m_window)
        return;
    ++filter().widgets[m_window];
    m_native = m_window->windowHandle();
    m_alive = m_native;
    if (m_native && filter().windows[m_native]++ == 0)
        m_native->installEventFilter(&filter());
}

CloseQuestion::~CloseQuestion()
{
    if (!m_window)
        return;
    release(filter().widgets, m_window);
    // The key is only compared: the native window may be gone by now.
    if (m_native && release(filter().windows, static_cast<const QObject *>(m_native)) && m_alive)
        m_native->removeEventFilter(&filter());
}

bool CloseQuestion::asking(const QWidget *window) { return window && filter().widgets.contains(window->window()); }

} // namespace ui
