#include "CloseQuestion.h"

#include "TypeAhead.h"
#include "Ui.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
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

QMessageBox::StandardButton buttonOf(int answer)
{
    switch (answer) {
    case vbOK: return QMessageBox::Ok;
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

} // namespace

// Sees the window's box close (before the type-ahead queue hands the focus
// on from it): answered so, the window goes after it.
class AnswerWatch : public QObject {
public:
    AnswerWatch(QWidget *window, int answer) : m_window(window), m_button(buttonOf(answer))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || !m_window)
            return false;
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && box->isVisible() && box->parentWidget() && box->parentWidget()->window() == m_window
            && box->clickedButton() && box->standardButton(box->clickedButton()) == m_button)
            TypeAhead::closesAfterBox(m_window);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QMessageBox::StandardButton m_button;
};

CloseQuestion::CloseQuestion(QWidget *window, int closingAnswer) : m_window(window ? window->window() : nullptr)
{
    if (!m_window)
        return;
    if (closingAnswer && qApp)
        m_answer = new AnswerWatch(const_cast<QWidget *>(m_window), closingAnswer);
    ++filter().widgets[m_window];
    m_native = m_window->windowHandle();
    m_alive = m_native;
    if (m_native && filter().windows[m_native]++ == 0)
        m_native->installEventFilter(&filter());
}

CloseQuestion::~CloseQuestion()
{
    delete m_answer;
    if (!m_window)
        return;
    release(filter().widgets, m_window);
    // The key is only compared: the native window may be gone by now.
    if (m_native && release(filter().windows, static_cast<const QObject *>(m_native)) && m_alive)
        m_native->removeEventFilter(&filter());
}

bool CloseQuestion::asking(const QWidget *window) { return window && filter().widgets.contains(window->window()); }

} // namespace ui
