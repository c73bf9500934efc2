/*
 * Turns Esc and Enter presses that reach a plain window into callbacks, through an event filter on
 * the window itself. A key that a focused child accepts does not propagate up, so the filter acts
 * on what is left over.
 */
#include "WindowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace ui {

namespace {

class WindowKeys : public QObject {
public:
    WindowKeys(QWidget *window, std::function<void()> escape, std::function<void()> enter)
        : QObject(window), m_window(window), m_escape(std::move(escape)), m_enter(std::move(enter))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl, Alt or Meta leaves the key alone, while the keypad bit must pass because keypad
        // Enter carries it.
        if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            return false;
        if (key->key() == Qt::Key_Escape && m_escape) {
            m_escape();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A focused push button is pressed by Enter; other controls leave it to the default.
            if (auto *button = qobject_cast<QPushButton *>(m_window->focusWidget()); button && button->isEnabled()) {
                button->click();
                return true;
            }
            if (m_enter) {
                m_enter();
                return true;
            }
        }
        // An empty callback ends here too, so the window's own key handling still runs.
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_escape, m_enter;
};

} // namespace

void InstallWindowKeys(QWidget *window, std::function<void()> escape, std::function<void()> enter)
{
    // The window is the filter's QObject parent and deletes it.
    new WindowKeys(window, std::move(escape), std::move(enter));
}

} // namespace ui
