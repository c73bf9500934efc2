#pragma once
// What a running screen reader is told while a test drives a window, as it
// arrives on the AT-SPI bus (AtspiListener): each focus move as
// "focus <name>", each change of a checked state as "<name> checked" /
// "<name> unchecked", with " (check box)" when the object has the check box
// role, the role whose state readers speak, and each notification shown as
// "notification <text>". ear() gives every other event and the tree.
// Qt sends nothing while no bridge is active, as on the offscreen platform.
// A test that checks what is heard starts with
//     if (!testsupport::ReaderLog::inSession()) return;
// which, outside a reader session, runs that one test again in a process of
// its own under X with the AT-SPI bus and Qt's bridge on (reader-session
// beside this file) and takes that run's result as the test's; a session
// that cannot start (a tool missing, the bridge not coming up) fails the test
// with the reason.
#include "AtspiListener.h"

#include <QAccessible>
#include <QStringList>

namespace testsupport {

class ReaderLog {
public:
    ReaderLog();
    ReaderLog(const ReaderLog &) = delete;
    ReaderLog &operator=(const ReaderLog &) = delete;

    static bool hears() { return QAccessible::isActive(); }
    // True in a process where the bridge is on; elsewhere runs the current
    // test in a reader session, reports its outcome, and returns false.
    static bool inSession();
    // The same, with a window manager on that X server (openbox), which
    // activates each window a moment after it is shown, as a desktop does.
    static bool inDesktopSession();
    // The same, on a session bus and AT-SPI registry of its own: a screen
    // reader's keystroke listener (ReaderEar) makes every program on its
    // registry hand it each key, so such a test runs apart from the others.
    static bool inDesktopSessionOfItsOwn();
    // The same, typed through an input method ("compose", "ibus",
    // "ibus-desktop", "fcitx5" or "fcitx5-default", see reader-session)
    // started in that session, on a bus of its own.
    static bool inDesktopSessionWith(const char *inputMethod);
    // The same, with Orca itself listening in that session (and its bus of
    // its own), through an input method when one is named; OrcaSpeech has
    // what it speaks.
    static bool inOrcaSession(const char *inputMethod = nullptr);
    // The input method of this session, empty where none was started.
    static QString inputMethod();
    // Test main: in a reader session, waits for the bridge to come up.
    static void awaitBridge();
    // While one lives, keys typed through the X server go through Qt's
    // bridge as with a screen reader running: it holds each one until the
    // registry has offered it to the readers. Otherwise, in a reader session,
    // each is handed on at once (TestMain).
    class KeysThroughBridge {
    public:
        KeysThroughBridge() { ++s_throughBridge; }
        ~KeysThroughBridge() { --s_throughBridge; }
        KeysThroughBridge(const KeysThroughBridge &) = delete;
        KeysThroughBridge &operator=(const KeysThroughBridge &) = delete;
    };
    // Orca is a screen reader listening to keys: its sessions take that path throughout.
    static bool keysThroughBridge() { return s_throughBridge > 0 || qEnvironmentVariableIsSet("VLR_ORCA_SPEECH"); }
    QStringList take();
    AtspiListener &ear() { return m_ear; }

private:
    static bool runInSession(bool windowManager, bool ownBus = false, const char *inputMethod = nullptr, bool orca = false);
    static inline int s_throughBridge = 0;
    AtspiListener m_ear;
};

} // namespace testsupport
