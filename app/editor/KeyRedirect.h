#pragma once
// Keys typed for a window that is shown but not yet active. The window
// manager gives a new window the keyboard some milliseconds after it appears;
// until then the desktop sends the keys to the window that had the focus. While
// it runs, the keys (presses and releases, in order) that reach the window
// active when it began go to the target widget instead, and that window's
// shortcuts stay quiet. It ends when the target's window becomes active, is
// hidden, closed or gone, when the user clicks into another window, or on end().
#include <QObject>
#include <QPointer>

class QWidget;

class KeyRedirect : public QObject {
    Q_OBJECT
public:
    explicit KeyRedirect(QObject *parent = nullptr) : QObject(parent) {}
    ~KeyRedirect() override { end(); }

    // Starts sending the keys of the now active window (of any other window
    // when none is active) to `target`; nothing when the target's window is active.
    void begin(QWidget *target);
    void end();
    bool active() const { return m_running; }
    // The widget that had the focus when the last redirect began.
    QWidget *sourceFocus() const { return m_sourceFocus.data(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_running = false;
    bool m_anySource = false;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_source; // the window the keys arrive at
    QPointer<QWidget> m_sourceFocus;
};
