// The viewer pane offscreen: links without an address book, keys, layout.
#include "MailViewerPane.h"
#include "ScriptedUi.h"
#include "VellButton.h"
#include "modTextWork.h"

#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

TEST(MailViewerPane, LabelsWithoutAnAddressBook)
{
    const struct { const char *what; const char *from, *to; bool fromClick; int boxes; } cases[] = {
        {"no message shown yet: sender", "От кого", "Кому", true, 0},
        {"no message shown yet: addressee", "От кого", "Кому", false, 0},
        {"addressee All", "От кого: Ivan", "Кому: ALL ", false, 0},
        {"sender shown", "От кого: Ivan", "Кому: All", true, 1},
        {"addressee shown", "От кого: Ivan", "Кому: Petr", false, 1},
        {"empty addressee still asks the book", "От кого: Ivan", "Кому: ", false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi script;
        MailViewerPane pane;
        pane.flFrom()->setText(QString::fromUtf8(c.from));
        pane.hfTo()->setText(QString::fromUtf8(c.to));
        if (c.fromClick)
            pane.flFrom_Click();
        else
            pane.hfTo_Click();
        ASSERT_EQ(script.boxes().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(script.boxes().first().prompt, QStringLiteral("Плугин Perslist.dll не зарегистрирован или не найден."));
            EXPECT_FALSE(script.boxes().first().systemModal());
        }
    }
}

TEST(MailViewerPane, TextClicks)
{
    const struct { const char *what; const char *text; int caret; QStringList prompts; } cases[] = {
        {"an address without the address book", "see 2:5020/1 now", 7,
         {"Плагин Perslist.dll не зарегистрирован или не найден."}},
        {"a plus word running into the next line", "send +AREA\r\nnext word", 6,
         {"Test!\r\nGenerate AreaFix request for +AREA\r"}},
        {"a plus word without a line end", "send +AREA here", 6, {}},
        {"a plain word", "just words", 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi script;
        MailViewerPane pane;
        pane.MailViewer()->setPlainText(QString::fromUtf8(c.text));
        modTextWork::SetCaretOffset(pane.MailViewer(), c.caret);
        pane.MailViewer_Click();
        QStringList prompts;
        for (const auto &b : script.boxes())
            prompts << b.prompt;
        EXPECT_EQ(prompts, c.prompts);
    }
}

TEST(MailViewerPane, KeyReleasesReachTheMainWindow)
{
    MailViewerPane pane;
    pane.resize(400, 300);
    pane.show();
    QSignalSpy spy(&pane, &MailViewerPane::viewerKeyUp);
    QTest::keyRelease(pane.MailViewer(), Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyRelease(pane.MailViewer(), Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyRelease(pane.MailViewer(), Qt::Key_Asterisk, Qt::KeypadModifier);
    QTest::keyRelease(pane.MailViewer(), Qt::Key_A);
    ASSERT_EQ(spy.size(), 4);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 107);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 109);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 106);
    EXPECT_EQ(spy.at(3).at(0).toInt(), 65);
}

TEST(MailViewerPane, LayoutAndFontSteps)
{
    MailViewerPane pane;
    pane.resize(500, 300);
    pane.show();
    EXPECT_EQ(pane.MailHead()->width(), 498);
    EXPECT_EQ(pane.MailViewer()->width(), 500);
    EXPECT_EQ(pane.MailViewer()->y(), pane.MailHead()->height() + 3);
    EXPECT_LT(pane.cmdUUEDec()->x(), pane.picDec()->x());
    EXPECT_FALSE(pane.cmdUUEDec()->isVisible());
    pane.MailViewer()->setPlainText(QStringLiteral("text"));
    QFont f = pane.MailViewer()->font();
    f.setPointSize(10);
    pane.setViewerFont(f);
    pane.stepFontSize(2);
    QTextCursor c(pane.MailViewer()->document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontPointSize(), 12);
    pane.stepFontSize(-20);
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontPointSize(), 1);
    pane.setTerminalFont(true);
    EXPECT_TRUE(QFontInfo(pane.MailViewer()->font()).fixedPitch());
    pane.setViewerFont(f); // settings read again: the terminal font stays
    EXPECT_TRUE(QFontInfo(pane.MailViewer()->font()).fixedPitch());
    pane.setTerminalFont(false);
    EXPECT_EQ(pane.MailViewer()->font().pointSize(), 10);
}

