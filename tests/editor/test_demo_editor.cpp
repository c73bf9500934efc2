// The editor on the demo point, opened by the main window's commands as a user
// would: a new message and a reply in a JAM area, read back through the base
// classes, with the new rows in the main window's list.
#include "CountedBase.h"
#include "DemoProgram.h"
#include "ListRoles.h"
#include "MainFindHost.h"
#include "frmFindDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

namespace {

class DemoEditor : public DemoProgram {};

TEST_F(DemoEditor, NewMessageAndReplyInAJamArea)
{
    openArea(QStringLiteral("RU.LINUX"));
    MessageBase *base = w->baseObject(BaseTypeCode::Jam);
    ASSERT_NE(base, nullptr);
    const QString path = base->DBName();
    const qint32 before = base->MessageCount();
    ASSERT_GT(before, 1);
    const int rowsBefore = w->flatModel()->rowCount();
    const QString countBefore = host->AreaSubItem(1);

    // F4 on the first message: a quoted reply.
    w->setCurrentMsgNum(1);
    w->ShowMail(1, 0, BaseTypeCode::Jam);
    frmMain::hooks().ViewMail(base, 1, 1);
    ASSERT_TRUE(editor.isVisible());
    look(testsupport::scratchDir() + QStringLiteral("/editor_demo_reply.png"));
    base->GetHeadesByNum(1);
    const QString original = base->From();
    EXPECT_EQ(editor.txtTo->text(), original);
    EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("Редактор::[RU.LINUX]::Ответ к ")));
    editor.WriteMessage();
    EXPECT_FALSE(editor.isVisible());

    auto back = reread(path);
    ASSERT_EQ(back->MessageCount(), before + 1);
    back->GetHeadesByNum(before + 1);
    EXPECT_EQ(back->rTo(), original);
    EXPECT_EQ(back->ReplayTo(), 1);
    EXPECT_EQ(back->MessageFlags(), 0x1000001);
    back->GetMessageByNum(before + 1);
    const QString kludges = back->GetMessageKlugeByNum(before + 1);
    EXPECT_TRUE(kludges.contains(QStringLiteral("REPLY: "))) << kludges.toStdString();
    EXPECT_TRUE(back->Message().contains(QStringLiteral(" * Origin: ")));
    EXPECT_EQ(w->flatModel()->rowCount(), rowsBefore + 1);
    EXPECT_EQ(host->AreaSubItem(1), QString::number(countBefore.toInt() + 1));
    const QModelIndex last = w->flatModel()->index(w->flatModel()->rowCount() - 1, 0);
    EXPECT_EQ(last.data(ListRoles::Tag).toString(), QStringLiteral("r%1r").arg(before + 1));

    // F2: a new message.
    frmMain::hooks().ViewMail(base, w->CurrentMsgNum(), 0);
    ASSERT_TRUE(editor.isVisible());
    look(testsupport::scratchDir() + QStringLiteral("/editor_demo_new.png"));
    editor.txtSubj->setText(QStringLiteral("Новое письмо"));
    editor.rtfMessage->moveCursor(QTextCursor::Start);
    editor.rtfMessage->insertPlainText(QStringLiteral("Привет всем!\n"));
    editor.WriteMessage();
    back = reread(path);
    ASSERT_EQ(back->MessageCount(), before + 2);
    back->GetHeadesByNum(before + 2);
    EXPECT_EQ(back->rTo(), QStringLiteral("All"));
    EXPECT_EQ(back->Subj(), QStringLiteral("Новое письмо"));
    EXPECT_EQ(back->ReplayTo(), 0);
    EXPECT_EQ(w->flatModel()->rowCount(), rowsBefore + 2);
}

// The main window opens another JAM area while the reply is being written:
// the reply still goes where it was opened for, and the other area's list and
// count stay as they are.
TEST_F(DemoEditor, AreaOpenedMeanwhileDoesNotRedirectTheReply)
{
    openArea(QStringLiteral("RU.LINUX"));
    MessageBase *base = w->baseObject(BaseTypeCode::Jam);
    const QString linux = base->DBName();
    const qint32 linuxCount = base->MessageCount();
    w->setCurrentMsgNum(1);
    w->ShowMail(1, 0, BaseTypeCode::Jam);
    frmMain::hooks().ViewMail(base, 1, 1);
    ASSERT_TRUE(editor.isVisible());

    openArea(QStringLiteral("SU.GENERAL"));
    ASSERT_EQ(w->baseObject(BaseTypeCode::Jam), base); // one object per type, now on another area
    const QString general = base->DBName();
    ASSERT_NE(general, linux);
    const qint32 generalCount = base->MessageCount();
    const int rows = w->flatModel()->rowCount();
    const QString shownCount = host->AreaSubItem(1);

    editor.WriteMessage();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(reread(linux)->MessageCount(), linuxCount + 1);
    EXPECT_EQ(reread(general)->MessageCount(), generalCount);
    EXPECT_EQ(w->flatModel()->rowCount(), rows);
    EXPECT_EQ(host->AreaSubItem(1), shownCount);
}

// Toolbar button 14 through the program's wiring: the areas are chosen first,
// then one message goes into every chosen area.
TEST_F(DemoEditor, MultiAreaToolbarButtonPostsIntoEveryChosenArea)
{
    openArea(QStringLiteral("RU.LINUX"));
    QStringList names, paths;
    const AreaListModel *areas = w->EchoList->areaModel();
    for (int r = 0; r < areas->size() && names.size() < 2; ++r) {
        if (areas->row(r).SubItems[4] != QLatin1String("3"))
            continue;
        names << areas->row(r).Text;
        paths << areaFile(areas->row(r).Text);
    }
    ASSERT_EQ(names.size(), 2);
    const qint32 before[] = {reread(paths[0])->MessageCount(), reread(paths[1])->MessageCount()};
    int asked = 0;
    bool shown = false;
    frmMailEditor::chooseAreas() = [&](frmMailEditor *e, bool selectEcho) {
        EXPECT_EQ(e, &editor);
        EXPECT_FALSE(selectEcho);
        ++asked;
        return names;
    };
    frmMailEditor::runModal() = [&](frmMailEditor *e) {
        shown = true;
        e->show();
        EXPECT_EQ(e->EditorMode(), 9);
        EXPECT_EQ(e->txtTo->text(), QStringLiteral("All"));
        e->txtSubj->setText(QStringLiteral("Во все эхи"));
        e->WriteMessage();
    };
    boxes.clear();
    w->findChild<QAction *>(QStringLiteral("ToolButton14"))->trigger();
    frmMailEditor::chooseAreas() = nullptr;
    frmMailEditor::runModal() = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shown);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        auto back = reread(paths[i]);
        ASSERT_EQ(back->MessageCount(), before[i] + 1);
        back->GetHeadesByNum(before[i] + 1);
        EXPECT_EQ(back->Subj(), QStringLiteral("Во все эхи"));
        EXPECT_EQ(back->rTo(), QStringLiteral("All"));
    }
    ASSERT_FALSE(boxes.boxes().isEmpty());
    EXPECT_EQ(boxes.boxes().last().prompt, QStringLiteral("Mail Sended."));
}

// The search's "Пр&осмотреть" through the program's wiring: the editor shows
// the hit in view mode with the text searched for selected and bold.
TEST_F(DemoEditor, SearchViewSelectsAndBoldsTheHit)
{
    openArea(QStringLiteral("RU.LINUX"));
    MessageBase *base = w->baseObject(BaseTypeCode::Jam);
    const QString path = base->DBName();
    base->GetMessageByNum(2, true);
    const QRegularExpressionMatch word = QRegularExpression(QStringLiteral("[A-Za-zА-Яа-я]{6,}")).match(base->Message());
    ASSERT_TRUE(word.hasMatch());
    const QString wanted = word.captured(0).toUpper(); // the search ignores case

    frmMain::hooks().ShowFindDialog();
    frmFindDialog *find = frmFindDialog::current();
    ASSERT_TRUE(find);
    find->findChild<QRadioButton *>(QStringLiteral("opCurrentEcho"))->click();
    find->findChild<QComboBox *>(QStringLiteral("cboEchos"))->setCurrentText(QStringLiteral("RU.LINUX"));
    find->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(wanted);
    find->findChild<QCheckBox *>(QStringLiteral("chkMessageFind"))->setChecked(true);
    find->findChild<QCheckBox *>(QStringLiteral("chkGoToFirstFind"))->setChecked(false);
    find->cmdBeginFind_Click();
    ASSERT_GT(find->results().rowCount(), 0);
    find->findChild<QTreeView *>(QStringLiteral("FindList"))->setCurrentIndex(find->results().index(0, 0));
    find->findChild<QPushButton *>(QStringLiteral("cmdView"))->click();

    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.EditorMode(), 99);
    EXPECT_EQ(editor.EditorBase()->DBName(), path);
    const QTextCursor c = editor.rtfMessage->textCursor();
    EXPECT_EQ(c.selectedText().toUpper(), wanted);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(editor.txtChangeFlag()); // the bolding is no change
    EXPECT_TRUE(find->isVisible());
    look(testsupport::scratchDir() + QStringLiteral("/editor_search_view.png"));
    editor.close();
    EXPECT_FALSE(editor.isVisible()); // closes without the unsaved-change question
    find->close();
}

// A hit in another area than the one open in the main window, viewed by keys
// (Home in the result list, Alt+О): the editor's caption names the hit's area.
TEST_F(DemoEditor, SearchViewCaptionNamesTheHitsArea)
{
    openArea(QStringLiteral("RU.LINUX"));
    auto eng = reread(areaFile(QStringLiteral("FIDONET.ENG")));
    ASSERT_GT(eng->MessageCount(), 0);
    eng->GetMessageByNum(1, true);
    const QRegularExpressionMatch word = QRegularExpression(QStringLiteral("[A-Za-z]{6,}")).match(eng->Message());
    ASSERT_TRUE(word.hasMatch());

    frmMain::hooks().ShowFindDialog();
    frmFindDialog *find = frmFindDialog::current();
    ASSERT_TRUE(find);
    find->findChild<QRadioButton *>(QStringLiteral("opCurrentEcho"))->click();
    find->findChild<QComboBox *>(QStringLiteral("cboEchos"))->setCurrentText(QStringLiteral("FIDONET.ENG"));
    find->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(word.captured(0));
    find->findChild<QCheckBox *>(QStringLiteral("chkMessageFind"))->setChecked(true);
    find->findChild<QCheckBox *>(QStringLiteral("chkGoToFirstFind"))->setChecked(false);
    find->cmdBeginFind_Click();
    ASSERT_GT(find->results().rowCount(), 0);
    QApplication::setActiveWindow(find);
    auto *list = find->findChild<QTreeView *>(QStringLiteral("FindList"));
    list->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    ASSERT_EQ(list->currentIndex().row(), 0);
    // Alt with the Cyrillic O of "Пр&осмотреть".
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(0x041E), QStringLiteral("о"), Qt::AltModifier);
    // The mnemonic clicks the button as a click shows: a moment later.
    ASSERT_TRUE(QTest::qWaitFor([this] { return editor.isVisible(); }));
    EXPECT_EQ(editor.EditorMode(), 99);
    EXPECT_EQ(editor.EditorBase()->DBName(), areaFile(QStringLiteral("FIDONET.ENG")));
    EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("Редактор::[FIDONET.ENG]::Просмотр письма от ")))
        << editor.windowTitle().toStdString();
    look(testsupport::scratchDir() + QStringLiteral("/editor_search_view_other_area.png"));
    editor.close();
    find->close();
    // The main window's own view keeps naming its open area.
    MessageBase *base = w->baseObject(BaseTypeCode::Jam);
    frmMain::hooks().ViewMail(base, 1, 99);
    ASSERT_TRUE(editor.isVisible());
    EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("Редактор::[RU.LINUX]::Просмотр письма от ")))
        << editor.windowTitle().toStdString();
    editor.close();
}

// The search host hands the hit's base to the editor and keeps none of its own.
TEST_F(DemoEditor, SearchViewKeepsNoBase)
{
    openArea(QStringLiteral("RU.LINUX"));
    const QString path = w->baseObject(BaseTypeCode::Jam)->DBName();
    MainFindHost findHost(w.get());
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        bool gone = false;
        std::unique_ptr<MessageBase> b = makeCountedJam(&gone);
        b->setDBName(path);
        b->OpenDB();
        findHost.ViewMessage(std::move(b), 1, QStringLiteral("zzz-not-there"));
        EXPECT_TRUE(gone);
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.EditorBase()->DBName(), path);
        EXPECT_FALSE(editor.rtfMessage->textCursor().hasSelection()); // nothing found, nothing bold
        editor.close();
    }
}

} // namespace
