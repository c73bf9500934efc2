#pragma once
// The key path, its whole rule. A key the X desktop sends passes three
// layers, each deciding one thing.
//
// 1. When (FromDesktop): Qt may have a key once the window it will deliver it
//    to takes keys (not blocked) and Qt has taken the key before (delivered
//    it, or given it to the input method, whose answer is not waited for).
//    Other keys are held and sent again through the X server, in order: only
//    while a window of the program comes up or closes (kFocusWaitMs at most)
//    or layer 3 asks (keysWait), and not once another program has the
//    keyboard (DesktopFocus: a box shown then takes no focus until the user
//    is back).
// 2. Reader (Qt's accessibility bridge): while a screen reader listens, each
//    key delivered is asked about in its own call and given back as a copy;
//    no key is held for the answer about another. A key's shortcut waits for
//    its own copy, so the reader hears it first. A copy for a window a box
//    now blocks or that closed, and a key the bridge drops as its window went
//    (noCopy), join the queue of layer 3; text an input method commits
//    waits for the copies of the keys the bridge took before it.
// 3. Where (the queue): which window gets a key. A queued key no input
//    method had goes to the input method of the control it reaches first, and
//    the queued keys behind it wait for that answer (a while at most). While
//    such keys wait, while the queue would take a key typed into a control
//    with an input method, and while fcitx5 makes a window's input context
//    (its first focus), layer 1 holds the desktop's keys. A key an input
//    method gives back to a window a box now blocks goes to the box; one
//    still queued in Qt goes before text committed after it; one given back
//    before the release of a key typed earlier waits for that release (fcitx5
//    gives some late); text committed while keys wait, waits in their order.
//
// The queue. A command that yields or opens a window runs inside a
// TypeAhead::Command, begun in the handler of its key, click or menu entry
// before anything yields. From then on every key at the window it started
// from or at the window it opened joins the queue in order, and no shortcut
// acts on it; a key typed in another window of the program goes there at
// once. When the command is done the keys go, in order, to the focused
// control of the window it opened once that is shown and active; else to the
// window that had the focus. A box raised meanwhile takes them while it is
// up. The keys behind a waiting key that starts a command wait for that
// command. Once the user turns to another window, the keys typed there are
// that window's.
//
// step() makes every change of a command's State; where() says where a key
// goes. The program hands the focus on (handOn) before a window closes, so
// the desktop never has none of its windows active while keys come; a key
// reaching a closing window joins the queue, and a release goes where its
// press went. Every wait has a named time-out (TypeAhead.cpp); nothing here
// runs an event loop of its own. What it needs of Qt's private interface is
// in QtKeys.
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>

#include <algorithm>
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
    // next (the one active before it), before the desktop is left with none;
    // when the user has turned to another program it stays there. Boxes and
    // dialogs hand it on by themselves.
    static void handOn(QWidget *window);
    // `window` closes as soon as the box coming up is answered: that box hands
    // the focus past it, to the window that comes back.
    static void closesAfterBox(QWidget *window);
    // Whether keys wait now (in the queue or on their way from the desktop), and how many wait in the queue.
    static bool holding();
    static int waiting();
    // Whether a waiting key is being delivered now (the keys go on one after another).
    static bool delivering();

    static TypeAhead &instance();
    // Starts following the desktop's keys: once, as the program starts,
    // before a screen reader's bridge can have started.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TypeAhead(QObject *parent);
    // The keys as they come from the X desktop (layers 1 and 2).
    class FromDesktop;
    static FromDesktop &desktop();
    // Whether the desktop's keys wait now, before the input method gets them.
    static bool keysWait();
    // Looks again in a moment for keys on their way, an input context, the bridge's keys.
    void lookAgainSoon();
    static void lookAgain();
    bool m_lookAgain = false;

    enum class State {
        Running,    // the command runs, its window not filled yet: the keys wait
        Ready,      // done, or its window filled: the keys go once that window is active
        Waived,     // its window did not become active in time: the keys go to it all the same
        HandedOver, // its window takes the keys itself while the command goes on
        Superseded, // a later command opened a window: the keys are that one's
        Left,       // the user turned to another window: the keys typed there are that window's
    };
    enum class Event {
        Opened,     // the command opened a window of its own (again)
        Filled,     // its window is filled while the command goes on
        Ended,      // the outermost Command of it ended
        TimedOut,   // its window did not become active in time
        Closed,     // its window closed while the command goes on
        TurnedAway, // the user made another window active or clicked one
        Overtaken,  // a later command opened a window
        Settled,    // nothing waits for its window, the command goes on
    };
    struct Context {
        QPointer<QWidget> source; // the control that had the focus when the command began
        QPointer<QWidget> target; // the window the command opened
        int depth = 0;
        State state = State::Running;
        bool shown = false;     // its window has been on screen
        bool activated = false; // the desktop made it active since it was shown
    };
    struct Pending {
        std::unique_ptr<QKeyEvent> key; // for a commit, a press carrying its text
        QPointer<QWidget> arrivedAt;
        bool inputMethodSaw = false; // an input method had it as Qt made it
        std::unique_ptr<QInputMethodEvent> commit = nullptr; // text an input method made of a key
        quint64 typed = 0; // the how-manieth key from the desktop (0: unknown); the queue keeps their order
    };
    // What to do with a key now.
    enum class Go {
        Through, // a key arriving: on to the window it arrived at, now
        Queue,   // a key arriving: into the queue, behind the keys there
        To,      // the first waiting key: to `window`
        Wait,    // the first waiting key: it stays first
        Drop,    // the first waiting key: it has nowhere to go, ever
    };
    struct Where {
        Go go;
        QWidget *window = nullptr;
    };

    // The one transition function of a command's state.
    void step(Context &c, Event e);
    // Where a key goes now: one arriving at `at` (`waiting` false), or the first waiting one.
    Where where(const QKeyEvent &key, QWidget *at, bool waiting);

    void begin();
    void end();
    Context *top() { return m_stack.empty() ? nullptr : &m_stack.back(); }
    // The innermost command still running.
    Context *running();
    void flush();
    void scheduleFlush();
    // Drops the contexts that have nothing more to hand over.
    void settle();
    bool active() const;
    // A window marked by closesAfterBox, its box answered, is still on screen (kAfterBoxWaitMs at most).
    bool goingAfterBox();
    // The window to hand the focus to when `closing` goes.
    QWidget *nextWindow(const QWidget *closing) const;
    void deliver(QWidget *window, Pending &p);
    // Sends `k` to `to`, a control of `window`, as the desktop would.
    void send(QWidget *window, QWidget *to, const QKeyEvent &k);
    // Delivers a key or text to `to` in `window` past this queue's filter.
    void sendTo(QWidget *window, QWidget *to, QEvent &e);
    // Gives `k` to the input method of `to` first, as Qt gives it a desktop key; returns whether it took it.
    bool giveToInputMethod(QWidget *window, QWidget *to, const QKeyEvent &k);
    // The input method has answered about the key given to it.
    void inputMethodAnswered();
    // The key the input method gave back (it had no use for it) reaches a window: it goes on as the queue's.
    bool claimFromInputMethod(const QEvent *event);
    // fcitx5 is still making the input context of a window that just took the
    // focus (its first focus); it lets keys through unchanged until then.
    bool inputContextComingUp();
    // An input method commits text to `to`: the keys it gave back before,
    // still queued in Qt, go first, now or (`queue`) into this queue.
    bool keysBeforeCommit(QWidget *to, bool queue);
    // A commit an input method makes while keys wait for a window waits in their order.
    bool queueCommit(QWidget *at, const QInputMethodEvent &commit);
    // Sends `commit` to `to` past this queue's filter.
    void sendCommit(QWidget *to, QInputMethodEvent &commit);
    // Sees that `commit` reaches `to` after the keys the input method gave back before it and before its later commits.
    bool commitInTurn(QWidget *to, const QInputMethodEvent &commit);
    void startActivationWait();
    // A desktop key that reached `at` (none: its window went) joins the queue, before the keys typed after it.
    void enqueue(const QKeyEvent &k, QWidget *at, quint64 typed = 0);
    // The first key in the queue typed after key `typed`.
    std::deque<Pending>::iterator typedAfter(quint64 typed);
    // A commit waits while keys the input method gave back before it are with a screen reader's bridge.
    bool behindReader(QWidget *to, const QInputMethodEvent &commit);
    // The commits that waited for the bridge's keys up to `back` go on.
    void releaseBehindReader(quint64 back);

    std::vector<Context> m_stack;
    std::deque<Pending> m_queue;
    // Where the keys delivered were pressed, for their releases.
    std::vector<std::pair<int, QPointer<QWidget>>> m_pressedAt;
    auto pressedAt(int key)
    {
        return std::find_if(m_pressedAt.begin(), m_pressedAt.end(), [key](const auto &e) { return e.first == key; });
    }
    // The program's windows, the one active last at the end.
    std::vector<QPointer<QWidget>> m_activeOrder;
    std::vector<QPointer<QWidget>> m_closingAfterBox;
    const QEvent *m_passing = nullptr; // a key this queue delivers now
    bool m_passShortcut = false;       // the shortcut test of a key delivered is next
    const QEvent *m_passingOverride = nullptr; // that test, on its way up the parents
    void passed() { m_passShortcut = false; m_passingOverride = nullptr; }
    std::vector<QPointer<QWidget>> m_delivering; // windows keys are being delivered to, outermost first
    QPointer<QWidget> m_deliveringTo;            // the control the key delivered now went to
    bool m_flushQueued = false;
    QTimer *m_activation = nullptr;
    QTimer *m_afterBox = nullptr;
    bool m_orphansExpired = false; // keys whose window closed waited for another one in vain
    QPointer<QWidget> m_handing;   // a window that closed as it handed the focus on
    QPointer<QWidget> m_handingTo; // the window it is handed to
    QTimer *m_handOnWait = nullptr; // the keys wait for m_handingTo to become active
    QPointer<QWidget> m_handedTo;   // it became active; the keys that waited go at the next flush
    // A waiting key given to an input method whose answer (a commit, the key given back, or nothing) is to come.
    struct WithInputMethod {
        std::unique_ptr<QKeyEvent> key;
        QPointer<QWidget> window;
        int calls = 0; // its calls to the input method not answered yet
        int id = 0;    // which key given it was
    } m_withInputMethod;
    QTimer *m_inputMethodWait = nullptr;
    // fcitx5's input contexts not made yet, and when the queue first saw each.
    std::vector<std::pair<QPointer<QObject>, QElapsedTimer>> m_contextsSeen;
    bool m_keysBeforeCommit = false;  // keys given back before a commit are being delivered
    QPointer<QWidget> m_gaveTo;       // the control whose input method this queue gave a key last
    QElapsedTimer m_gaveAt;
    std::deque<std::pair<QPointer<QWidget>, std::unique_ptr<QInputMethodEvent>>> m_laterCommits; // commits that came meanwhile
    struct BehindReader {
        QPointer<QWidget> to;
        std::unique_ptr<QInputMethodEvent> commit;
        quint64 after = 0; // the last key the bridge had taken before it
    };
    std::deque<BehindReader> m_behindReader;
    bool m_releasingBehindReader = false;
    QObject *m_givenBack = nullptr; // sees the key an input method gives back, ahead of a screen reader's bridge
    void handedOn(bool now = true);
};
