// Where the dialogs of saving a message open on the demo point: the message
// list's "Сохранить" (one file, or a file per subject in a folder) and the
// editor's "Сохранить сообщение как...." start in the data folder, never in
// the program folder, which is read-only.
#include "DemoProgram.h"

#include <QDir>

namespace {

// Drives five ways of saving one message and checks where each dialog opens, what it is titled and
// that a file comes out. A table holds, for each case, the scripted answers, the command that uses
// them and the dialog expected; one loop runs them all. The cases share the program, the scripted
// boxes and one target folder, so the number of files there at the end is the sum of the whole
// run.
class DemoSaveFolder : public DemoProgram {};

TEST_F(DemoSaveFolder, SaveDialogsOpenInTheDataFolder)
{
    const QString data = modCommon::UserDataDir();
    // If both folders were the same, the start checks below could not tell a right start from a
    // wrong one.
    ASSERT_NE(QDir(data).absolutePath(), QDir(testsupport::binDir()).absolutePath());
    const QString folder = out + QStringLiteral("/saved");
    ASSERT_TRUE(QDir().mkpath(folder));
    openArea(QStringLiteral("RU.LINUX"));
    clickRow(1);

    const struct {
        const char *what;
        bool inEditor;
        std::function<void()> run;
        const char *kind, *title;
        // A save dialog is expected to start at the folder with a trailing slash, the folder
        // picker at the folder without one.
        QString start;
    } cases[] = {
        {"list, one file", false,
         [&] {
             boxes.msgBoxAnswers = {ui::vbYes};
             boxes.textAnswers = {folder + QStringLiteral("/one.txt")};
             command("mcSaveMessage");
         },
         "save", "Выберете файл для сохранения...", data + QLatin1Char('/')},
        {"list, a file per subject", false,
         [&] {
             boxes.msgBoxAnswers = {ui::vbNo};
             boxes.textAnswers = {folder};
             command("mcSaveMessage");
         },
         "folder", "Выбор папки для сохранения", data},
        {"editor, the button", true, [&] {
             boxes.textAnswers = {folder + QStringLiteral("/button")};
             editor.ToolBar_ButtonClick(10);
         },
         "save", "Сохранить сообщение как....", data + QLatin1Char('/')},
        {"editor, as text", true, [&] {
             boxes.textAnswers = {folder + QStringLiteral("/text")};
             editor.ToolBar_ButtonMenuClick(10, 1);
         },
         "save", "Сохранить сообщение как....", data + QLatin1Char('/')},
        {"editor, as rich text", true, [&] {
             boxes.textAnswers = {folder + QStringLiteral("/rich")};
             editor.ToolBar_ButtonMenuClick(10, 2);
         },
         "save", "Сохранить сообщение как....", data + QLatin1Char('/')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first editor case opens the editor; a later one opens it again if the save before
        // has closed it.
        if (c.inEditor && !editor.isVisible()) {
            command("mnuEditMessage");
            ASSERT_TRUE(editor.isVisible());
        }
        // Clearing comes before run, which sets the answers, so the single dialog counted below
        // belongs to this case.
        boxes.clear();
        c.run();
        QList<ui::ShownBox> dialogs;
        for (const ui::ShownBox &b : boxes.shown)
            if (b.kind == QLatin1String("save") || b.kind == QLatin1String("folder"))
                dialogs << b;
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs[0].kind, QLatin1String(c.kind));
        EXPECT_EQ(dialogs[0].title, QString::fromUtf8(c.title));
        // The two kinds record their start differently: a save dialog in file.directory, a folder
        // picker in prompt.
        const QString start = dialogs[0].kind == QLatin1String("save") ? dialogs[0].file.directory : dialogs[0].prompt;
        EXPECT_EQ(start, c.start);
        // The file chosen is written; a success box tells so.
        const QStringList said = boxTexts();
        EXPECT_TRUE(said.contains(QStringLiteral("Сохранение выполнено успешно."))
                    || said.contains(QStringLiteral("Сообщение успешно сохранено.")))
            << said.join(QLatin1Char('|')).toStdString();
    }
    // One file for each case: the names differ, and the folder case has a single row selected, so
    // it adds a single file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
}

} // namespace
