#pragma once
// What a screen reader is told about every window of the program, beyond what
// Qt tells it:
// - a window whose title changes is announced under its new name (Qt sends no
//   name change for a title, so a reader that keeps names keeps the old one);
// - Tab and Shift+Tab enter a group of radio buttons on its checked button;
// - a combo box is named by its label (its accessible name, else the label
//   whose buddy it is); one that cannot be typed into is named
//   "label: current text", so its value reaches a reader on focus and on
//   every change, and its list marks the current item selected.
// InstallReaderSupport is called once, after the application object exists.
#include <QAccessible>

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

    private:
        bool m_paused = false;
        QAccessible::UpdateHandler m_silent = nullptr;
    };

private:
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace ui
