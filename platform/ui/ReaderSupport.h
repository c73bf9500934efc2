#pragma once
// What a screen reader is told about every window of the program, beyond what
// Qt tells it:
// - a window whose title changes is announced under its new name (Qt sends no
//   name change for a title, so a reader that keeps names keeps the old one);
// - Tab and Shift+Tab enter a group of radio buttons on its checked button;
// - a combo box is named by its label (its accessible name, else the label
//   whose buddy it is); one that cannot be typed into is named
//   "label: current text", so its value reaches a reader on focus, and has
//   a value (its item's index) whose change, told after the new name, has a
//   reader read the box again; its list marks the current item selected.
//   Windows leave the text field of an editable combo box unnamed: a reader
//   reads its text, else its name, as the box's value.
// InstallReaderSupport is called once, after the application object exists.
//
// Everything a screen reader is told goes through one handler, installed by
// InstallReaderSupport, between the program and Qt's bridge. It drops what is
// stale or not yet (or no longer) true:
// - a window's active state told against the window system's focus: Qt tells
//   it as the focus leaves a window it still counts active, and as the focus
//   comes to a window it does not count active yet; the bridge tells every
//   activation and deactivation itself;
// - a window's turn told while a popup menu is up (the menu counts as the
//   active window; the one under it stays as a reader was told it), or told
//   as it was told last (a half-pair: a window told inactive twice);
// - everything while a window is built (SilentSetup), but a box's;
// - the focus of a control whose window is not the active one, or is hidden;
//   the focus of a list's item while the list has not the keyboard focus;
// - everything of a window that is closing (WindowClosing);
// - the focus and the turn the window under a menu takes as the menu closes,
//   while the entry's command runs: a window the command opens tells its own
//   focus; else, once the command has run (or the program waits for the user
//   again), the focus is told once where it stands (a list's as the focus of
//   its current row); a menu closed with nothing chosen drops it at once
//   (MenuClosedUnchosen);
// - a focus the program moves in place of the user (QuietFocusMove);
// - a caret or text selection moved in a control without the keyboard focus
//   (a field filled by the program): told, a reader takes the control as met
//   when the focus comes and says nothing of it;
// - a caret or text selection moved in a control as it takes the focus (a
//   line edit given it by Tab selects its text), before its focus is told:
//   a reader would go there in silence and take the focus for old news. The
//   focus is told first of all, and a reader reads the field as it stands.
// A focus on a tab strip is told as the focus of its current tab, as a page
// turn tells it; a focus on a list, as the focus of its current row (a list
// the program moved while its window was not active, or while it had not the
// keyboard focus, is heard where it stands once it takes the focus). The
// commands only tell it what is happening, through the markers below; none
// of them touches Qt's hook.
#include <QAccessible>
#include <QPointer>

class QStackedWidget;
class QWidget;

namespace ui {

void InstallReaderSupport();

// Whether a window has been on screen since it was made: a reader may keep
// the names and states it was told then.
bool ShownToReaders(const QWidget *window);

// The name a control is read by: its accessible name, else the text of the
// label whose buddy it is (without its '&'), else its tooltip.
QString LabelOf(const QWidget *control);

// While a window's controls are given their starting states, nothing is
// announced: a reader reads a window's states when it is shown, and a window
// being filled has changed nothing anybody set. Holds for a short, synchronous
// stretch of code; a message box shown meanwhile is heard as always.
class SilentSetup {
public:
    SilentSetup();
    ~SilentSetup();
    SilentSetup(const SilentSetup &) = delete;
    SilentSetup &operator=(const SilentSetup &) = delete;

    // Lets announcements through for its lifetime (a box shown during a setup).
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    };
};

// While it lives, `window` is closing: nothing of it is told (a box it raises
// is heard as always). Should the window stay after all (its question answered
// "no"), the focus it took meanwhile is told when the marker ends.
class WindowClosing {
public:
    explicit WindowClosing(QWidget *window);
    ~WindowClosing();
    WindowClosing(const WindowClosing &) = delete;
    WindowClosing &operator=(const WindowClosing &) = delete;

private:
    const QWidget *m_key;      // compared only: the window may be gone by the end
    QPointer<QWidget> m_window; // the window, while it lives
};

// While it lives, the program moves the focus in place of the user, from a
// control it is about to disable to the one that stands in its place (the
// search's "Начать поиск" and "Стоп"): the move is not told; to a reader the
// focus stays on the spot it was told on.
class QuietFocusMove {
public:
    QuietFocusMove();
    ~QuietFocusMove();
    QuietFocusMove(const QuietFocusMove &) = delete;
    QuietFocusMove &operator=(const QuietFocusMove &) = delete;
};

// A popup menu closed with no entry chosen (Escape): no command runs that the
// focus under it waits for; what was held of that focus is dropped, as the
// caller tells the focus itself.
void MenuClosedUnchosen();

// Shows page `index` of `pages`. A focus inside the page shown so far moves
// into the new page (to the control that last had it there, else its first
// control) before the old page is hidden, so that nothing of the old page is
// told on the way.
void TurnPage(QStackedWidget *pages, int index);

} // namespace ui
