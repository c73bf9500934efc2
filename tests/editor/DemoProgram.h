#pragma once
// The program on the demo point, built and wired as main() does it: the demo
// user's settings and bases, the editor, the main window and their host joined
// by AppWiring::Install, the start-up (modCommon::Main) run by the main
// window's load, the splash closed. DemoProgramRun instead runs the whole
// program (RunProgram) with the test's step inside its message loop. Every
// static the fixture or the wiring sets is put back afterwards, so the order
// of the tests does not matter.
#include "AppWiring.h"
#include "ComObject.h"
#include "DemoPoint.h"
#include "EditorSeams.h"
#include "MainWindowHost.h"
#include "MessageBase.h"
#include "RegistryStore.h"
#include "ScriptedUi.h"
#include "SettingsHooks.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "Ui.h"
#include "ViewMail.h"
#include "ViewerCommands.h"
#include "frmEchoSelect.h"
#include "frmMailEditor.h"
#include "frmMain.h"
#include "frmStart.h"
#include "modCommon.h"
#include "modMain.h"
#include "modPlugins.h"
#include "modTextWork.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

// The editor's own area choice (the area-select window) and modal run, taken
// before any test replaces them.
inline const std::function<QStringList(frmMailEditor *, bool)> kProgramChooseAreas = frmMailEditor::chooseAreas();
inline const std::function<void(frmMailEditor *)> kProgramRunModal = frmMailEditor::runModal();

class DemoProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(buildPoint());
        start();
    }

    // Writes the demo user's settings and the demo point into a folder of this test.
    void buildPoint()
    {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        out = testsupport::scratchDir() + QStringLiteral("/demo-") + QString::fromLatin1(test->test_suite_name())
              + QLatin1Char('-') + QString::fromLatin1(test->name());
        QDir(out).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(writeSettings());
        QString error;
        ASSERT_GT(DemoPoint::build(QStringLiteral(VLR_DEMO_SOURCE), out, &error), 0) << error.toStdString();
        netFolder = out + QStringLiteral("/netmail");
    }
    // The demo user's settings for the point in `out`, alone: none a test
    // before (or a shut-down in the middle of the start-up) left.
    void writeSettings()
    {
        removeKey(modCommon::kSettingsRoot.chopped(1));
        ASSERT_TRUE(DemoPoint::writeSettings(out));
        Settings::Save(Settings::MailListView, QStringLiteral("ListView"));
        Settings::Save(Settings::Semaphore, out + QStringLiteral("/toss.now"));
        // As the installer does: the libraries beside the program register themselves.
        ASSERT_EQ(DemoPoint::registerLibraries(testsupport::binDir()), QStringList());
    }

    // Removes a settings key with everything under it.
    static void removeKey(const QString &path)
    {
        for (const QString &sub : RegistryStore::subkeyNames(RegRoot::CurrentUser, path))
            removeKey(path + QLatin1Char('\\') + sub);
        RegistryStore::deleteKey(RegRoot::CurrentUser, path);
    }
    // The editor's seams as the program has them. The test runs outside the
    // program folder (bin/), where the libraries, the plug-ins and the
    // editor's template lie; the flag lights do not sweep.
    static void programSeams()
    {
        modCommon::setStartupDirForTesting(testsupport::binDir());
        frmMailEditor::programDir() = testsupport::binDir();
        frmMailEditor::sweepLights() = false;
        frmMailEditor::chooseAreas() = kProgramChooseAreas;
        frmMailEditor::runModal() = kProgramRunModal;
    }
    // The windows as main() makes and wires them.
    void install()
    {
        programSeams();
        w = std::make_unique<frmMain>();
        host = std::make_unique<MainWindowHost>(w.get());
        AppWiring::Install(*w, editor, *host);
    }
    // The widget the desktop gives keys to now.
    QWidget *focused() const
    {
        QWidget *f = QApplication::focusWidget();
        return f ? f : w->focusWidget();
    }
    // A key typed: its press and its release posted back to back, to the widget focused now.
    void type(Qt::Key key)
    {
        QWidget *to = focused();
        ASSERT_NE(to, nullptr);
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    }
    // The windows as main() makes and wires them, and the main window's load.
    void start()
    {
        install();
        ASSERT_TRUE(w->Form_Load());
        if (frmStart *s = frmStart::openForm())
            s->UnloadMe();
        // The start-up made the readers and the address book without a word.
        ASSERT_TRUE(modCommon::EchoReader);
        ASSERT_TRUE(modCommon::AddressBook);
        ASSERT_EQ(boxTexts(), QStringList());
    }

    // The program as main() runs it (the windows of install() unless made
    // already): `step` runs once its message loop runs, the splash closed and
    // the main window active; then the editor and the program, if still up,
    // are closed.
    void runProgram(std::function<void()> step)
    {
        if (!w)
            install();
        inTheLoop([this, step] {
            if (frmStart *s = frmStart::openForm())
                s->UnloadMe();
            QApplication::setActiveWindow(w.get());
            const auto finish = qScopeGuard([this] {
                if (editor.isVisible()) {
                    editor.settxtChangeFlag(false);
                    editor.close();
                }
                if (!w->Unloaded())
                    w->close();
            });
            step();
        });
        EXPECT_EQ(w->RunProgram(), 0);
    }
    // Runs `step` once the message loop runs, after the start-up's own yields.
    static void inTheLoop(std::function<void()> step)
    {
        QTimer::singleShot(0, [step] {
            if (QThread::currentThread()->loopLevel() == 0)
                inTheLoop(step);
            else
                step();
        });
    }

    void TearDown() override { shutProgram(); }

    // Closes the editor and the main window and puts the program's state back.
    void shutProgram()
    {
        frmMain::setYieldHook({});
        editor.settxtChangeFlag(false);
        editor.close();
        if (w)
            w->close();
        host.reset();
        w.reset();
        frmStart::resetForTesting();
        frmMain::resetForTesting();
        modCommon::ReleaseObjects();
        modPlugins::resetForTesting();
        QCoreApplication::processEvents();
        saved.restore();
    }

    int rowOf(const QString &name) const
    {
        for (int r = 0; r < w->EchoList->areaModel()->size(); ++r)
            if (w->EchoList->areaModel()->row(r).Text == name)
                return r;
        return -1;
    }
    // The user moves the area list's selection without opening the area.
    void select(const QString &name) { w->EchoList->selectRow(rowOf(name)); }
    // Opens an area as a click in the area list does.
    void openArea(const QString &name)
    {
        ASSERT_GE(rowOf(name), 0) << name.toStdString();
        select(name);
        w->EchoList_MouseUp(1);
    }
    // The user clicks the row of a position.
    void clickRow(qint32 position)
    {
        w->SelectRowOfPosition(position, QStringLiteral("ListView"));
        w->MailList2_Click();
        ASSERT_EQ(w->CurrentMsgNum(), position);
    }
    // Shows a message and selects its row.
    void showMessage(qint32 position, qint32 type)
    {
        w->setCurrentMsgNum(position);
        w->ShowMail(position, 0, type);
        w->SelectRowOfPosition(position, QStringLiteral("ListView"));
    }
    // A menu command of the main window.
    void command(const char *name)
    {
        QAction *a = w->action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }
    // Empties two areas of the demo point: the *.MSG netmail folder and SU.GENERAL (JAM).
    void emptyNetmailAndSuGeneral()
    {
        for (const QString &f : QDir(netFolder).entryList({QStringLiteral("*.msg")}, QDir::Files))
            ASSERT_TRUE(QFile::remove(netFolder + QLatin1Char('/') + f));
        for (const char *ext : {"jhr", "jdt", "jdx", "jlr"}) {
            const QString f = out + QStringLiteral("/echo/su.general.") + QLatin1String(ext);
            ASSERT_TRUE(!QFile::exists(f) || QFile::remove(f)) << qPrintable(f);
        }
    }
    // The text of the print window (toolbar button 24) for the selected row.
    QString printedText()
    {
        QString shown;
        QTimer::singleShot(0, [&shown] {
            QWidget *window = QApplication::activeModalWidget();
            auto *text = window ? window->findChild<QTextEdit *>(QStringLiteral("MailViewer")) : nullptr;
            if (!text) {
                ADD_FAILURE() << "no print window";
                return;
            }
            shown = text->toPlainText();
            window->close();
        });
        QAction *button = w->findChild<QAction *>(QStringLiteral("ToolButton24"));
        if (!button)
            ADD_FAILURE() << "no print button";
        else
            button->trigger();
        return shown;
    }
    // The base file of an area, as the echo-area reader names it.
    QString areaFile(const QString &name) const
    {
        return com::Call(modCommon::EchoReader, QStringLiteral("GetEchoFileByName"), {name}).toString();
    }
    // A base read anew from its files.
    static std::unique_ptr<MessageBase> reread(const QString &path)
    {
        auto b = MessageBase::createForPath(path);
        b->setDBName(path);
        b->OpenDB();
        return b;
    }
    std::unique_ptr<MessageBase> netmail() const
    {
        auto b = MessageBase::create(BaseTypeCode::Msg);
        b->setDBName(netFolder);
        b->OpenDB();
        return b;
    }
    // The text of a control line of a stored message, empty when it has none.
    static QByteArray kludge(const QByteArray &bytes, const QByteArray &name)
    {
        const qsizetype at = bytes.indexOf("\x01" + name);
        if (at < 0)
            return QByteArray();
        const qsizetype from = at + 1 + name.size();
        return bytes.mid(from, bytes.indexOf('\r', from) - from);
    }
    // While the next area-select window is open: note its lines, tick these, OK.
    void chooseOnNextSelect(const QStringList &names, const QString &png = QString())
    {
        QTimer::singleShot(0, [this, names, png] {
            auto *dlg = qobject_cast<frmEchoSelect *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            listed.clear();
            for (int r = 0; r < dlg->model()->rowCount(); ++r) {
                const QModelIndex i = dlg->model()->index(r);
                listed << i.data().toString();
                dlg->model()->setData(i, names.contains(i.data().toString()) ? Qt::Checked : Qt::Unchecked,
                                      Qt::CheckStateRole);
            }
            if (!png.isEmpty())
                dlg->grab().save(png);
            dlg->cmdOk->click();
        });
    }
    // The address book, with a contact imported from the demo pointlist as the
    // user does: the record of `address`, or the first one when it is empty.
    void openBookImporting(QWidget *&book, const QString &address = QString())
    {
        com::Call(modCommon::AddressBook, QStringLiteral("DisplayContacts"));
        book = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("frmAddress") && t->isVisible())
                book = t;
        ASSERT_NE(book, nullptr);
        boxes.textAnswers = {out + QStringLiteral("/pointlist/points.pnt")};
        QAction *import = book->findChild<QAction *>(QStringLiteral("mnuImport"));
        ASSERT_NE(import, nullptr);
        import->trigger();
        QWidget *select = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("frmSelectImport") && t->isVisible())
                select = t;
        ASSERT_NE(select, nullptr);
        auto *records = select->findChild<QTreeWidget *>(QStringLiteral("lvRecords"));
        ASSERT_NE(records, nullptr);
        ASSERT_GT(records->topLevelItemCount(), 0);
        bool found = false;
        for (int i = 0; i < records->topLevelItemCount(); ++i)
            if (address.isEmpty() ? i == 0 : records->topLevelItem(i)->text(0) == address) {
                records->topLevelItem(i)->setCheckState(0, Qt::Checked);
                found = true;
            }
        ASSERT_TRUE(found) << address.toStdString();
        select->findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
    }
    // The address book, a contact imported from the pointlist as the user does,
    // the focus on it in the contact list.
    void openBookOnContact(QWidget *&book, QTreeWidget *&contacts)
    {
        ASSERT_NO_FATAL_FAILURE(openBookImporting(book));
        focusBook(book, contacts);
    }
    // The book active, the focus on its first contact.
    void focusBook(QWidget *book, QTreeWidget *&contacts)
    {
        contacts = book->findChild<QTreeWidget *>(QStringLiteral("ListContacts"));
        ASSERT_NE(contacts, nullptr);
        ASSERT_GT(contacts->topLevelItemCount(), 0);
        contacts->setCurrentItem(contacts->topLevelItem(0));
        QApplication::setActiveWindow(book);
        contacts->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), contacts);
    }
    // The texts of the boxes shown; the take clears them.
    QStringList boxTexts() const
    {
        QStringList t;
        for (const ui::ShownBox &b : boxes.boxes())
            t << b.prompt;
        return t;
    }
    QStringList takeBoxTexts()
    {
        const QStringList t = boxTexts();
        boxes.clear();
        return t;
    }
    // A picture of the editor.
    void look(const QString &png)
    {
        editor.resize(760, 560);
        QCoreApplication::processEvents();
        editor.grab().save(png);
    }

    // What the fixture and the wiring set, as it was before the test.
    struct Saved {
        frmMain::Hooks hooks = frmMain::hooks();
        decltype(ViewerCommands::AreaChooser) areaChooser = ViewerCommands::AreaChooser;
        decltype(EditorSeams::HingliteText) hinglite = EditorSeams::HingliteText;
        decltype(EditorSeams::GetCityByAddress) city = EditorSeams::GetCityByAddress;
        decltype(EditorSeams::EncodeFileToOneSectionUUE) uue = EditorSeams::EncodeFileToOneSectionUUE;
        decltype(EditorSeams::LoadSmiles) loadSmiles = EditorSeams::LoadSmiles;
        decltype(SettingsHooks::getNP) getNP = SettingsHooks::getNP;
        decltype(SettingsHooks::HighlightLines) highlight = SettingsHooks::HighlightLines;
        std::function<QStringList(frmMailEditor *, bool)> chooseAreas = frmMailEditor::chooseAreas();
        std::function<void(frmMailEditor *)> runModal = frmMailEditor::runModal();
        bool sweep = frmMailEditor::sweepLights();
        QString programDir = frmMailEditor::programDir();
        QString startupDir = modCommon::StartupDir();
        frmMailEditor *editorWindow = modCommon::EditorWindow();
        qint32 editorMode = modCommon::EditorMode;
        MessageBase *editorBase = modCommon::EditorBase;
        qint32 editorMsgNum = modCommon::EditorMsgNum;
        QStringList smileys = modTextWork::SmileyTable;

        void restore() const
        {
            frmMain::hooks() = hooks;
            ViewerCommands::AreaChooser = areaChooser;
            EditorSeams::HingliteText = hinglite;
            EditorSeams::GetCityByAddress = city;
            EditorSeams::EncodeFileToOneSectionUUE = uue;
            EditorSeams::LoadSmiles = loadSmiles;
            SettingsHooks::getNP = getNP;
            SettingsHooks::HighlightLines = highlight;
            frmMailEditor::chooseAreas() = chooseAreas;
            frmMailEditor::runModal() = runModal;
            frmMailEditor::sweepLights() = sweep;
            frmMailEditor::programDir() = programDir;
            modCommon::setStartupDirForTesting(startupDir);
            modCommon::setEditorWindow(editorWindow);
            modCommon::EditorMode = editorMode;
            modCommon::EditorBase = editorBase;
            modCommon::EditorMsgNum = editorMsgNum;
            modTextWork::SmileyTable = smileys;
        }
    };

    const Saved saved; // taken first, before any member below sets something
    ui::ScriptedUi boxes;
    QString out, netFolder;
    QStringList listed; // the lines of the last area-select window
    frmMailEditor editor;
    std::unique_ptr<frmMain> w;
    std::unique_ptr<MainWindowHost> host;
};

// The demo point with no window made: the test runs the program as main()
// does (runProgram); the main window closes without its shrinking effect.
class DemoProgramRun : public DemoProgram {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(buildPoint());
        Settings::Save(Settings::MainFormEffect, QStringLiteral("0"));
    }
};
