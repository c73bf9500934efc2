#include "ScriptedUi.h"
#include "TestSupport.h"
#include "VbColor.h"
#include "modCommonDialog.h"

#include <gtest/gtest.h>

using namespace modCommonDialog;

TEST(CommonDialog, Helpers)
{
    EXPECT_EQ(DirectoryOfPath(QStringLiteral("C:\\Fido\\areas.bbs")), QStringLiteral("C:\\Fido\\"));
    EXPECT_EQ(DirectoryOfPath(QStringLiteral("C:\\Fido\\")), QStringLiteral("C:\\Fido\\"));
    EXPECT_EQ(DirectoryOfPath(QStringLiteral("areas.bbs")), QString());
    EXPECT_EQ(DirectoryOfPath(QStringLiteral("/home/u/fido/areas.bbs")), QStringLiteral("/home/u/fido/"));
    EXPECT_EQ(PipesToNulls(QStringLiteral("a|b|")), QString::fromUtf16(u"a\0b\0", 4));
    EXPECT_EQ(FilterToNameFilters(QStringLiteral("All Files (*.*)|*.*|Text Files(*.txt)|*.txt|")),
              (QStringList{QStringLiteral("All Files (*)"), QStringLiteral("Text Files (*.txt)")}));
    EXPECT_EQ(FilterToNameFilters(QStringLiteral("Pictures|*.bmp;*.gif")), QStringList{QStringLiteral("Pictures (*.bmp *.gif)")});
}

TEST(CommonDialog, SaveAppendsPresetExtensionOnlyWhenMissing)
{
    const QString dir = testsupport::scratchDir();
    const struct { const char *what; int index; QString typed; QString expected; } cases[] = {
        {"index 2 appends", 2, dir + "/letter", dir + "/letter.txt"},
        {"already has it", 2, dir + "/letter.txt", dir + "/letter.txt"},
        {"case of the extension ignored", 2, dir + "/LETTER.TXT", dir + "/LETTER.TXT"},
        {"index 1 appends nothing", 1, dir + "/letter", dir + "/letter"},
        {"blanks trimmed", 1, "  " + dir + "/x  ", dir + "/x"},
        {"cancel", 2, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi boxes;
        boxes.textAnswers.push_back(c.typed);
        DialogFilter = QStringLiteral("All Files (*.*)|*.*|Text Files(*.txt)|*.txt|");
        DialogFilterIndex = c.index;
        SaveDialogTitle = QStringLiteral("Сохранить");
        EXPECT_EQ(ShowSaveDialog(dir + QStringLiteral("/old.txt"), QStringLiteral("msg.txt")), c.expected);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("save"));
        EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Сохранить"));
        EXPECT_EQ(boxes.shown[0].file.directory, dir + QLatin1Char('/'));
        EXPECT_EQ(boxes.shown[0].file.fileName, QStringLiteral("msg.txt"));
        EXPECT_EQ(boxes.shown[0].file.filterIndex, c.index - 1);
    }
}

TEST(CommonDialog, SaveAsksBeforeReplacing)
{
    const QString existing = testsupport::scratchDir() + QStringLiteral("/exists.txt");
    ASSERT_TRUE(testsupport::writeFile(existing, "old"));
    DialogFilter = QStringLiteral("Text Files(*.txt)|*.txt|");
    DialogFilterIndex = 1;
    for (int answer : {ui::vbYes, ui::vbNo}) {
        ui::ScriptedUi boxes;
        boxes.textAnswers.push_back(existing);
        boxes.msgBoxAnswers.push_back(answer);
        EXPECT_EQ(ShowSaveDialog(QString()), answer == ui::vbYes ? existing : QString());
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.boxes()[0].prompt.contains(existing));
    }
}

TEST(CommonDialog, OpenReturnsExactlyTheChosenPath)
{
    ui::ScriptedUi boxes;
    boxes.textAnswers.push_back(QStringLiteral("/a/b.txt"));
    DialogFilter = QStringLiteral("All Files (*.*)|*.*|");
    DialogFilterIndex = 1;
    OpenDialogTitle = QStringLiteral("Открыть");
    EXPECT_EQ(ShowOpenDialog(QString(), QString(300, QLatin1Char('x'))), QStringLiteral("/a/b.txt"));
    EXPECT_EQ(boxes.shown[0].kind, QStringLiteral("open"));
}

TEST(CommonDialog, ColourAndFont)
{
    ui::ScriptedUi boxes;
    qint32 white = 0xFFFFFF;
    EXPECT_EQ(ShowColorDialog(white), -1);
    boxes.colorAnswers.push_back(QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(ShowColorDialog(white), 0x332211);

    qint32 colour = 255;
    EXPECT_FALSE(ShowFontDialog(QFont(QStringLiteral("Arial")), colour).has_value());
    EXPECT_EQ(colour, 255);
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPointSizeF(10.26);
    chosen.setBold(true);
    boxes.fontAnswers.push_back(std::make_pair(chosen, QColor(0, 0, 255)));
    const auto f = ShowFontDialog(QFont(QStringLiteral("Arial")), colour);
    ASSERT_TRUE(f.has_value());
    EXPECT_DOUBLE_EQ(f->pointSizeF(), 10.3);
    EXPECT_TRUE(f->bold());
    EXPECT_EQ(colour, 0xFF0000);
}

TEST(CommonDialog, FolderCancelGivesEmpty)
{
    ui::ScriptedUi boxes;
    BrowseDialogTitle = QStringLiteral("Папка");
    EXPECT_EQ(BrowseForFolder(QStringLiteral("/tmp")), QString());
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Папка"));
}
