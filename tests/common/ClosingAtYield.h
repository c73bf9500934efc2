#pragma once
// The program run (frmMain::RunProgram) with a close arriving from the
// message loop at one yield of its start-up: the start-up ends the program,
// the message loop is never entered, nothing of the main window is left shown.
#include "frmMain.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

// Closes at yield `k` (k 0: a close waiting in the queue from the start, which
// the start-up's first yield delivers) and checks the program ended there.
inline void runClosingAtYield(frmMain &w, int k)
{
    int yields = 0;
    bool loopEntered = false;
    frmMain::setYieldHook([&] {
        if (++yields != k)
            return;
        QMetaObject::invokeMethod(&w, "close", Qt::QueuedConnection);
        QCoreApplication::processEvents();
        // Were the message loop entered after this, this call would end it. An
        // exit outside a loop would end the next dialog's loop at once.
        QMetaObject::invokeMethod(qApp, [&loopEntered] {
            loopEntered = true;
            if (QThread::currentThread()->loopLevel() > 0)
                QCoreApplication::exit(99);
        }, Qt::QueuedConnection);
    });
    if (k == 0)
        QMetaObject::invokeMethod(&w, "close", Qt::QueuedConnection);
    const int rc = w.RunProgram();
    frmMain::setYieldHook({});
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(loopEntered);
    EXPECT_TRUE(w.Unloaded());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(TrayIconOf(&w));
    // The probe above, left in the queue, goes while `loopEntered` still lives.
    QCoreApplication::processEvents();
}
