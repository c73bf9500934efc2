#pragma once
// The key path. Outside a command a key goes as in a bare Qt program, but
// for the order an input method breaks: its text waits for the keys typed
// before it; the keys fcitx5 gives back after a press that acts on its release
// (F2) wait for that release; a key that went past Qt's compose context while
// it was off goes to it after the kept keys.
//
// A command (a key, click or menu entry that opens, shows or closes a window)
// runs in a TypeAhead::Command. Until its window is shown, filled and active,
// the keys typed at it or at the window it started from are kept in one queue
// in typed order, then go to the window's focused control through its input
// method; back where they were typed when it opened nothing. A box shown
// meanwhile takes them; a key typed in another window stays there. One
// deadline a command (kActivationWaitMs): then the keys go to its window all
// the same, and kGiveUpMs later where the desktop sends them. The control a
// command started from takes no input method while it runs, so input methods
// pass the keys typed meanwhile on raw; under fcitx5 another window's
// activation waits for its answers about them (kInputMethodAnswerMs).
//
// where() decides where each key goes. The hooks ask it: Qt's window-system
// handler (QtKeys), a filter on each window run after a screen reader's
// bridge, and the application filter. Beside a reader a shortcut acts on the
// bridge's copy of its key. A closing window hands the keyboard on (handOn);
// a release goes where its press went.
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

class QWidget;
class QWindow;

class TypeAhead : public QObject {
    Q_OBJECT
public:
    // A command under way; commands nest, and the outermost one's end lets the keys go.
    class Command {
    public:
        Command();
        ~Command();
        Q_DISABLE_COPY(Command)
    };

    // A key a handler of the program sends on itself while its command runs
    // (to the view under a filter): it goes on, it does not join the queue.
    class Passing {
    public:
        explicit Passing(const QEvent *key);
        ~Passing();
        Q_DISABLE_COPY(Passing)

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
    // `window` is closing: the focus goes on now to the window the keys go to
    // next (the one active before it), unless the user turned to another program.
    static void handOn(QWidget *window);
    // `window` closes as soon as the box coming up is answered: that box hands
    // the focus past it, to the window that comes back.
    static void closesAfterBox(QWidget *window);
    // Whether keys are kept now, and how many.
    static bool holding();
    static int waiting();
    // Whether a kept key is being delivered now.
    static bool delivering();

    static TypeAhead &instance();
    // Starts following the keys, once, as the program starts.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TypeAhead(QObject *parent);

    enum class State {
        Running,    // the command runs, its window not filled yet
        Ready,      // done, or its window filled: the keys go once that window is active
        Waived,     // its window was not active by the deadline: the keys go to it all the same
        HandedOver, // its window takes the keys itself while the command goes on
        Superseded, // a later command opened a window: the keys are that one's
        Left,       // the user turned to another window: the keys typed there are that window's
    };
    enum class Event { Opened, Filled, Ended, TimedOut, Closed, TurnedAway, Overtaken, Settled };
    struct Context {
        QPointer<QWidget> source; // the control that had the focus when the command began
        QPointer<QWidget> target; // the window the command opened
        int depth = 0;
        State state = State::Running;
        bool shown = false;     // its window has been on screen
        bool activated = false; // the desktop made it active since it was shown
        QDeadlineTimer due = QDeadlineTimer(QDeadlineTimer::Forever);
    };
    struct Kept {
        std::unique_ptr<QKeyEvent> key;
        QPointer<QWidget> arrivedAt;
        std::unique_ptr<QInputMethodEvent> text; // text an input method made, in the key's place
        bool answered = false;                   // an input method gave it back
    };
    enum class Go {
        Through, // a key arriving: on where it was sent, now
        Keep,    // a key arriving: into the queue
        To,      // the first kept key: to `window`
        Wait,    // the first kept key: it stays first
        Drop,    // the first kept key: it has nowhere to go
    };
    struct Where {
        Go go;
        QWidget *window = nullptr;
    };

    void step(Context &c, Event e);
    // Where a key goes now: one arriving at `at` (`kept` false), or the first kept one.
    Where where(const QKeyEvent &key, QWidget *at, bool kept);
    // The hooks: a desktop key for `window` (the window-system handler), a key at a window.
    bool fromDesktop(QWindow *window, const QKeyEvent &key);
    bool atWindow(QWindow *window, QEvent *event);

    void begin();
    void end();
    Context *top() { return m_stack.empty() ? nullptr : &m_stack.back(); }
    Context *running();
    bool active() const;
    void settle();
    void flush();
    void flushSoon();
    void keep(const QKeyEvent &k, QWidget *at);
    void deliver(QWidget *window, Kept &k);
    void send(QWidget *window, QWidget *to, QEvent &e);
    bool toInputMethod(QWidget *to, const QKeyEvent &k);
    struct Given {
        std::unique_ptr<QKeyEvent> key;
        int command; // the commands begun when it was given
        bool back = false; // the window-system handler saw its answer come
    };
    std::vector<Given>::iterator given(const QKeyEvent &k);
    // The input method gave `k` back: the keys given before it are answered too.
    // `current`: only when no command began since it was given.
    bool answered(const QKeyEvent &k, bool current);
    // The bridge's copy of a key came to `at` (none: looks at the keys it has).
    // Returns the time of the key the desktop sent itself that the copy is of (0: an input method's answer, or none).
    ulong readerAnswered(const QKeyEvent *copy, const QWindow *at);
    // The X time `k` was typed at (0: none known, or an input method's answer).
    ulong typedAt(const QKeyEvent &k) const;
    bool contextComingUp();
    bool inputMethodOff(const QObject *o) const;
    // Tells the input method whether the focused control takes it now (inputMethodOff).
    void inputMethodChanged();
    // Whether the desktop sent `k` while the input method was off for the control
    // that has the focus, and it takes one now: it went past the input method.
    bool wentPastInputMethod(const QKeyEvent &k, const QWindow *window);
    bool goingAfterBox();
    QWidget *nextWindow(const QWidget *closing) const;
    // Starts `c`'s deadline when it has none, and the timer for the nearest one.
    void deadline(Context *c);
    void handedOn(bool now);

    std::vector<Context> m_stack;
    std::deque<Kept> m_queue;
    // Where the keys delivered from the queue were pressed, for their releases.
    std::vector<std::pair<int, QPointer<QWidget>>> m_pressedAt;
    std::vector<QPointer<QWidget>> m_activeOrder; // the program's windows, the one active last at the end
    std::vector<QPointer<QWidget>> m_closingAfterBox;
    std::vector<QPointer<QWidget>> m_delivering;   // windows keys are being delivered to, outermost first
    QPointer<QWidget> m_deliveringTo;              // the control the key delivered now went to
    QPointer<QWidget> m_giving;                    // the control whose input method is given a kept key now
    bool m_gaveText = false;                       // it made text of that key at once
    const QEvent *m_passing = nullptr;             // the event the queue or a handler sends on now
    QPointer<QWidget> m_handing, m_handingTo;      // a window closing, and the one it hands the focus to
    QPointer<QWidget> m_handedTo;                  // that one became active by the program's own call
    // Keys given to an input method from the queue, until it answers about the last.
    std::vector<Given> m_withInputMethod;
    // Stretches (after, until] of X time the input method was off for a control that takes one.
    std::vector<std::pair<ulong, ulong>> m_pastInputMethod;
    int m_commands = 0; // commands begun so far
    bool m_atDesktop = false; // the window-system handler asks now
    const QEvent *m_fromDesktop = nullptr; // the bridge's copy delivered now is of a desktop key
    ulong m_fromDesktopTime = 0;           // that key's time
    // The release of a key the input method gave back, awaited till then, before the keys it gives back after.
    int m_lateKey = 0;
    QDeadlineTimer m_lateRelease;
    int m_returned = 0; // kept keys at the queue's front that came back from an input method
    QDeadlineTimer m_inputMethodDue;               // the answer about the last of them is due by then
    QDeadlineTimer m_contextDue = QDeadlineTimer(QDeadlineTimer::Forever);                   // the input context of the focused window is awaited till then
    bool m_flushSoon = false;
    QTimer m_activation;
    QTimer m_afterBox;
    QTimer m_handOnWait;
    QTimer m_answers; // looks again when an awaited answer is due
    QObject *m_windowFilter = nullptr;
    // Desktop keys a screen reader's bridge may have, in typed order, till it
    // has been silent kReaderAnswerMs; an input method's text made after an
    // answer of its own goes once the bridge has given that on.
    struct WithReader {
        std::unique_ptr<QKeyEvent> key;
        QPointer<QWindow> window;
        QDeadlineTimer due;
        bool answer = false; // typed outside a command
        std::shared_ptr<QInputMethodEvent> text;
        QPointer<QWidget> to; // the text's control
        bool plain = false;   // typed outside a command, no input method's answer: no text waits for it
    };
    std::deque<WithReader> m_withReader;
    // Sends the texts at the front of m_withReader on; returns how many.
    int textsAfterReader();
    // Sends an input method's text that waited behind keys (m_throughQueue).
    void sendText(QWidget *to, QInputMethodEvent &text);
    // A window the desktop made active while fcitx5 still had keys typed at
    // the window before it: it drops its answers about them once another
    // window has the focus, so the activation waits for them.
    bool holdActivation(QWindow *window);
    void activateHeld();
    // Starts the answer timer for the nearest answer awaited.
    void awaitAnswers();
    QPointer<QWindow> m_heldActivation;
    QDeadlineTimer m_activationDue;
    bool m_orphansExpired = false;          // keys whose window closed waited for another in vain
    bool m_passShortcut = false;            // the shortcut test of the key sent now comes next
    const QEvent *m_passingOverride = nullptr;
    const QEvent *m_throughQueue = nullptr; // an input method's text sent now from Qt's queue
};
