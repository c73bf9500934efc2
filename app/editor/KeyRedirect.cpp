#include "KeyRedirect.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>

void KeyRedirect::begin(QWidget *target)
{
    if (m_running)
        return;
    m_sourceFocus.clear();
    if (!target)
        return;
    // No active window (a dialog just closed, the window manager has not
    // given the focus back yet): the keys of any other window are the target's.
    QWidget *source = QApplication::activeWindow();
    if (source == target->window())
        return;
    m_target = target;
    m_source = source;
    m_anySource = !source;
    m_sourceFocus = source ? source->focusWidget() : QApplication::focusWidget();
    m_running = true;
    qApp->installEventFilter(this);
}

void KeyRedirect::end()
{
    if (!m_running)
        return;
    m_running = false;
    m_target.clear();
    m_source.clear();
    qApp->removeEventFilter(this);
}

bool KeyRedirect::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_running)
        return false;
    QWidget *target = m_target.data();
    QWidget *own = target ? target->window() : nullptr;
    if (!target || (!m_anySource && !m_source) || QApplication::activeWindow() == own) {
        end();
        return false;
    }
    const QEvent::Type t = event->type();
    if (watched == own) {
        if (t == QEvent::WindowActivate || t == QEvent::Hide || t == QEvent::Close)
            end();
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    QWidget *from = static_cast<QWidget *>(watched)->window();
    if (t == QEvent::MouseButtonPress && from != own) {
        // The user turned to another window himself.
        end();
        return false;
    }
    if (m_anySource ? from == own || from == QApplication::activeModalWidget() : from != m_source)
        return false;
    if (m_anySource && !m_sourceFocus && (t == QEvent::KeyPress || t == QEvent::KeyRelease))
        m_sourceFocus = static_cast<QWidget *>(watched);
    if (t == QEvent::ShortcutOverride) {
        // The key is text for the target, not a command of the window it reached.
        event->accept();
        return true;
    }
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease)
        return false;
    const auto *k = static_cast<const QKeyEvent *>(event);
    const std::unique_ptr<QEvent> copy(k->clone());
    QCoreApplication::sendEvent(target, copy.get());
    return true;
}
