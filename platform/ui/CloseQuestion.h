#pragma once
// While a window asks whether it may close (an unsaved text, say), a close of
// it from the window system (its close button, Alt+F4) is dropped, and a
// caller that would close it checks asking() first. Left to itself, Qt takes
// a close that arrives during the window's own close for done: the native
// window goes while the widget still counts as shown, or the caller goes on
// as if the window were closed while its question is still up.
// Given the answer that lets it close, the box answered so hands the focus
// past the window to the one that comes back: the window going is neither
// activated again nor heard.
#include <QPointer>
#include <QWindow>

class QWidget;

namespace ui {

class CloseQuestion {
public:
    // `closingAnswer`: the box's answer (vbYes, ...) after which the window closes; 0 when none is known.
    explicit CloseQuestion(QWidget *window, int closingAnswer = 0);
    ~CloseQuestion();
    CloseQuestion(const CloseQuestion &) = delete;
    CloseQuestion &operator=(const CloseQuestion &) = delete;

    // Whether the window is asking now.
    static bool asking(const QWidget *window);

private:
    const QWidget *m_window;
    QWindow *m_native = nullptr;
    QPointer<QWindow> m_alive; // m_native, while it lives
    class AnswerWatch *m_answer = nullptr;
};

} // namespace ui
