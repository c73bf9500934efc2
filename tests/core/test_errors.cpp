/*
 * Checks the boxes that ReportError and ShowSystemError put up, with a ScriptedUi recording their
 * text, title and buttons. It also checks that ReportError releases a window frozen by
 * LockWindowUpdate before its box appears.
 */
#include "ScriptedUi.h"
#include "modErrors.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <cerrno>

using modErrors::ReportError;
using modErrors::ShowSystemError;

TEST(ReportError, TextLayout)
{
    // Lines are joined by CR LF, and the Info line exists only when there is info. Numbers are
    // printed signed, so a negative code keeps its minus.
    const struct { const char *what; qint32 number; const char *info; const char *expected; } cases[] = {
        {"no info: three lines", 91, "", "Error #91\r\nLocation: modCommon::ViewMail\r\nDescription: desc"},
        {"one-letter info: four lines", 5, "x", "Error #5\r\nLocation: modCommon::ViewMail\r\nDescription: desc\r\nInfo: x"},
        {"negative number", -2147024770, "", "Error #-2147024770\r\nLocation: modCommon::ViewMail\r\nDescription: desc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi boxes;
        ui::setAppTitle(QStringLiteral("Vellora 1.0 build 1"));
        ReportError(c.number, QStringLiteral("desc"), QStringLiteral("modCommon::ViewMail"), QString::fromUtf8(c.info));
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].prompt, QString::fromUtf8(c.expected));
        EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Vellora 1.0 build 1"));
        EXPECT_EQ(boxes.shown[0].buttons, 0x1030);
    }
}

TEST(ReportError, ReleasesFrozenWindow)
{
    ui::ScriptedUi boxes;
    QWidget w;
    ASSERT_TRUE(ui::LockWindowUpdate(&w));
    // Starts as true so that the test also fails if no box is shown and the hook never runs.
    bool frozenWhileShown = true;
    // The hook looks at the window while the box is up; checking afterwards could not tell whether
    // it was released in time.
    boxes.onShow = [&](const ui::ShownBox &) { frozenWhileShown = !w.updatesEnabled(); };
    ReportError(13, QStringLiteral("Type mismatch"), QStringLiteral("a::b"));
    EXPECT_FALSE(frozenWhileShown);
    EXPECT_TRUE(w.updatesEnabled());
    EXPECT_EQ(ui::lockedWindow(), nullptr);
}

TEST(ShowSystemError, Boxes)
{
    ui::ScriptedUi boxes;
    // Code 0 means no error, so nothing may be shown.
    ShowSystemError(0, QStringLiteral("x::y"));
    EXPECT_TRUE(boxes.shown.isEmpty());

    ShowSystemError(ENOENT, QStringLiteral("jamBase::GetMessageByNum"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].prompt,
              QStringLiteral("Error #2 in jamBase::GetMessageByNum\r\nDescription: No such file or directory"));
    EXPECT_EQ(boxes.shown[0].buttons, 0x1010);

    // A code the system does not know gets a fixed sentence as its description. The same
    // ScriptedUi is still in use, so this is the second box.
    ShowSystemError(987654, QStringLiteral("Аварийное завершение"));
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[1].prompt, QStringLiteral("Error #987654 in Аварийное завершение\r\nDescription: There is no error description for this code."));
}
