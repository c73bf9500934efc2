// A JAM area whose base header lacks its signature (the zeros a save stopped
// before its base header left behind) is damaged, not empty: opening it says
// so once, naming the base, and a message is not saved into it.
#include "DemoProgram.h"

#include <gtest/gtest.h>

namespace {

class UnsignedBase : public DemoProgram {};

TEST_F(UnsignedBase, OpeningSaysSoOnceAndSavingLeavesTheBase)
{
    const QString jhr = areaFile(QStringLiteral("RU.LINUX"));
    ASSERT_TRUE(jhr.endsWith(QStringLiteral(".jhr"))) << jhr.toStdString();
    QByteArray h = testsupport::readFile(jhr);
    ASSERT_GT(h.size(), 1024);
    h.replace(0, 1024, QByteArray(1024, '\0'));
    ASSERT_TRUE(testsupport::writeFile(jhr, h));
    const QString stem = jhr.chopped(3);
    const QByteArray x = testsupport::readFile(stem + QStringLiteral("jdx")),
                     t = testsupport::readFile(stem + QStringLiteral("jdt"));

    openArea(QStringLiteral("RU.LINUX"));
    const QStringList shown = boxTexts();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("jamBase::OpenDB"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(jhr + QStringLiteral(" has no JAM signature"))) << shown[0].toStdString();
    MessageBase *b = w->baseObjectIfAny(BaseTypeCode::Jam);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->MessageCount(), 0);

    // A new message into the area is refused with the same words; no file changes.
    boxes.clear();
    command("mnuNewMessage");
    ASSERT_TRUE(editor.isVisible());
    boxes.clear();
    editor.ToolBar_ButtonClick(1);
    const QStringList saving = boxTexts();
    // After the question about the empty subject, the refusal.
    const QStringList refused = saving.filter(QStringLiteral("jamBase::WriteMessage"));
    ASSERT_EQ(refused.size(), 1) << saving.join(u'|').toStdString();
    EXPECT_TRUE(refused[0].contains(jhr + QStringLiteral(" has no JAM signature"))) << refused[0].toStdString();
    EXPECT_FALSE(saving.contains(QStringLiteral("Сообщение сохранено.")));
    EXPECT_EQ(testsupport::readFile(jhr), h);
    EXPECT_EQ(testsupport::readFile(stem + QStringLiteral("jdx")), x);
    EXPECT_EQ(testsupport::readFile(stem + QStringLiteral("jdt")), t);
    editor.close();
}

} // namespace
