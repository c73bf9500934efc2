// The two plug-in libraries as the host sees them: registered, created by
// ProgID and asked late-bound for their texts, icon and menu action.
#include "StandInHost.h"

#include "ScriptedUi.h"

#include <QImage>

// Each library gets fresh boxes, a fresh host and a fresh editor, so nothing carries over from one
// row to the next, and SCOPED_TRACE names the library in a failure.
TEST(Plugins, AnswerTheHostsQuestions)
{
    const struct {
        const char *library, *about, *menu;
    } cases[] = {
        {"Palmexport", "JAM Base To PocketVLR Base Converter", "Jam To PocketVLR 1.0.49"},
        {"Phonexport", "JAM Base To Mobile VLR Base Converter", "Jam To MobileVLR 1.0.39"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library);
        ui::ScriptedUi boxes;
        com::Object p = createPlugin(QString::fromLatin1(c.library));
        ASSERT_TRUE(p);
        StandInMainForm host;
        QObject editor;
        com::Set(p, QStringLiteral("frmMainForm"), com::FromObject(&host));
        com::Set(p, QStringLiteral("frmMailEditorForm"), com::FromObject(&editor));
        EXPECT_EQ(com::ToObject(com::Get(p, QStringLiteral("frmMainForm"))), &host);
        EXPECT_EQ(com::Get(p, QStringLiteral("About")).toString(), QString::fromLatin1(c.about));
        EXPECT_EQ(com::Get(p, QStringLiteral("MenuItemString")).toString(), QString::fromLatin1(c.menu));
        const QImage icon = com::Get(p, QStringLiteral("ThumbImg")).value<QImage>();
        EXPECT_EQ(icon.size(), QSize(32, 32));
        com::Call(p, QStringLiteral("Work"));
        // Work has to accept a call with and without an argument. Both must stay silent: the shown
        // list checked below covers dialogs as well as message boxes.
        com::Call(p, QStringLiteral("Work"), {QStringLiteral("params")});
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
}

TEST(Plugins, MenuEntryWithoutASelectedAreaShowsTheErrorBoxOnly)
{
    for (const char *library : {"Palmexport", "Phonexport"}) {
        SCOPED_TRACE(library);
        ui::ScriptedUi boxes;
        com::Object p = createPlugin(QString::fromLatin1(library));
        StandInMainForm host;
        // The path is set but select() is not called, so SelectedItem is null. The plug-in must
        // fail on the missing list entry even though a base path is there. Error 91 is Visual
        // Basic's "Object variable or With block variable not set".
        host.currentEchoFile = QStringLiteral("/b/x.jhr");
        com::Set(p, QStringLiteral("frmMainForm"), com::FromObject(&host));
        com::Call(p, QStringLiteral("MenuExecute"));
        ASSERT_EQ(boxes.boxes().size(), 1);
        const ui::ShownBox box = boxes.boxes().first();
        EXPECT_EQ(box.title, QString::fromLatin1(library) + QStringLiteral(" - clsPlugin::MenuExecute"));
        EXPECT_EQ(box.icon(), ui::vbCritical);
        EXPECT_TRUE(box.prompt.startsWith(QStringLiteral("Error: 91\r\nDescription:"))) << qPrintable(box.prompt);
        // The error has to end MenuExecute before the converter window is shown.
        EXPECT_EQ(converterWindow(), nullptr);
    }
}

