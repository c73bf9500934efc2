#pragma once
// The program's one type-ahead queue. A command that yields or opens a window
// runs inside a TypeAhead::Command, begun in the handler of its key, click or
// menu entry before anything yields. From then on every key press and release
// that arrives at the window the command started from or at the window it
// opened joins the queue in order, and no shortcut acts on it there; a key
// typed in any other window of the program goes to that window at once. When
// the command is done the keys go, in order, to the focused control of the
// window it opened, once that window is shown and active; to the window that
// had the focus when it opened nothing (or when its window is gone). A box
// raised meanwhile takes the keys that wait while it is up. A key handed on
// that starts a command of its own holds the keys behind it for that command
// in turn. Once the user turns from the opened window to another one, the
// keys typed there are that window's.
#include <QKeyEvent>
#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>
#include <vector>

class QTimer;
class QWidget;

class TypeAhead : public QObject {
    Q_OBJECT
public:
    // A command under way; commands nest, and the outermost one's end lets the keys go.
    class Command {
    public:
        Command();
        ~Command();
        Command(const Command &) = delete;
        Command &operator=(const Command &) = delete;
    };

    // A key a handler of the program sends on itself while its command runs
    // (to the view under a filter): it goes on, it does not join the queue.
    class Passing {
    public:
        explicit Passing(const QEvent *key);
        ~Passing();
        Passing(const Passing &) = delete;
        Passing &operator=(const Passing &) = delete;

    private:
        const QEvent *m_outer;
    };

    // The window the running command opened (or brought forward): its keys go there.
    static void opened(QWidget *window);
    // The same for a window a plug-in showed: the visible top-level window of that object name.
    static void opened(const QString &windowName);
    // The running command's window is filled while the command goes on (a
    // modal window runs inside its command): the keys may go to it now.
    static void filled();
    // Whether keys are being held now, and how many wait.
    static bool holding();
    static int waiting();
    // Whether a waiting key is being handed on now (the keys go on one after another).
    static bool handingOn();

    static TypeAhead &instance();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TypeAhead(QObject *parent);
    struct Context {
        QPointer<QWidget> source; // the control that had the focus when the command began
        QPointer<QWidget> target; // the window the command opened
        int depth = 0;
        bool released = false; // the command is done, or its window is filled
        bool waived = false;   // its window did not become active in time: the keys go all the same
        bool shown = false;    // its window has been on screen
        bool superseded = false; // a later command opened a window: the keys are that one's
        bool handedOver = false; // its window has the keys; the command goes on
        bool wasActive = false;  // its window has been the active one
        bool left = false;       // the user turned to another window: it takes no more keys
    };
    struct Pending {
        std::unique_ptr<QKeyEvent> key;
        QPointer<QWidget> arrivedAt;
    };

    void begin();
    void end();
    Context *top() { return m_stack.empty() ? nullptr : &m_stack.back(); }
    // The window the keys may go to now, or none while they must wait.
    QWidget *readyWindow();
    void flush();
    void scheduleFlush();
    // Drops the contexts that have nothing more to hand over.
    void settle();
    bool active() const;
    // Whether a key that arrives at `window` waits in the queue: it is a
    // window of the running command, or one the waiting keys go to.
    bool meantFor(const QWidget *window) const;
    void deliver(QWidget *window, Pending &p);

    std::vector<Context> m_stack;
    std::deque<Pending> m_queue;
    // Where the keys handed on were pressed, for their releases.
    std::vector<std::pair<int, QPointer<QWidget>>> m_pressedAt;
    const QEvent *m_passing = nullptr; // a key this queue hands on now
    bool m_passShortcut = false;       // the shortcut test of a key handed on is next
    const QEvent *m_passingOverride = nullptr; // that test, on its way up the parents
    std::vector<QPointer<QWidget>> m_delivering; // windows keys are being handed to, outermost first
    QPointer<QWidget> m_deliveringTo;            // the control the key handed on now went to
    bool m_flushQueued = false;
    QTimer *m_activation = nullptr;
};
