#include "AppWiring.h"

#include "CloseQuestion.h"
#include "EditorSeams.h"
#include "MainFindHost.h"
#include "MainWindowHost.h"
#include "MenuKeys.h"
#include "MessageBase.h"
#include "MessageColors.h"
#include "SettingsHooks.h"
#include "TypeAhead.h"
#include "VbError.h"
#include "ViewMail.h"
#include "ViewerCommands.h"
#include "frmDecodeUUE.h"
#include "frmEchoSelect.h"
#include "frmFindDialog.h"
#include "frmMailEditor.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "modCommon.h"
#include "modMain.h"
#include "modTextWork.h"
#include "modUUCode.h"

#include <QPointer>

namespace EditorWiring {

void Install(frmMain &main, frmMailEditor &editor, MainWindowHost &host)
{
    editor.setHost(&host);
    modCommon::setEditorWindow(&editor);
    frmMain::hooks().ViewMail = [](MessageBase *base, qint32 position, qint32 mode) {
        modCommon::ViewMail(base, position, mode);
    };
    QPointer<frmMailEditor> guard(&editor);
    // An editor asking about its text already (its own close) is not closed under its question.
    frmMain::hooks().UnloadEditor = [guard] {
        return !guard || (!ui::CloseQuestion::asking(guard) && guard->close());
    };
    // The search's View: the editor opened for this hit marks the text searched for.
    frmMain::hooks().ViewFound = [guard](MessageBase *base, qint32 position, const QString &text) {
        const bool wasOpen = guard && guard->isVisible();
        modCommon::ViewMail(base, position, 99);
        if (guard && !wasOpen && guard->isVisible())
            guard->MarkFound(text);
    };
    // The multi-area command of the toolbar.
    frmMain::hooks().ShowFromPerslist = [guard](QStringList &mailParam) {
        if (!guard)
            throw VbError(VbErr::ObjectNotSet);
        guard->ShowFromPerslist(mailParam);
    };
    (void)main;
}

void InstallSeams()
{
    EditorSeams::HingliteText = [](QTextEdit *box, MessageBase *base, bool smileys) {
        modTextWork::HingliteText(box, base, smileys, CurrentMessageColours());
    };
    // city.txt lies in the program folder, beside the libraries the start-up loads.
    EditorSeams::GetCityByAddress = [](const QString &address) {
        return modTextWork::GetCityByAddress(address, modCommon::StartupDir());
    };
    EditorSeams::EncodeFileToOneSectionUUE = [](QWidget *owner) { return modUUCode::EncodeFileToOneSectionUUE(owner); };
    EditorSeams::LoadSmiles = [] { modTextWork::LoadSmiles(); };
}

} // namespace EditorWiring

namespace ToolsWiring {

namespace {

MainFindHost &hostFor(frmMain &window)
{
    // One host per main window, living as long as the window.
    auto *holder = window.findChild<QObject *>(QStringLiteral("FindHostHolder"), Qt::FindDirectChildrenOnly);
    struct Holder : QObject {
        explicit Holder(frmMain *w) : QObject(w), host(w) {}
        MainFindHost host;
    };
    if (!holder) {
        holder = new Holder(&window);
        holder->setObjectName(QStringLiteral("FindHostHolder"));
    }
    return static_cast<Holder *>(holder)->host;
}

} // namespace

void ShowDecodeWindow(frmMain &window)
{
    // The open area's base: the messages the lists show.
    MessageBase *base = window.baseObjectIfAny(window.OpenAreaType());
    if (!base || base->DBName().isEmpty())
        return;
    frmDecodeUUE dialog(&window);
    dialog.setbase(*base);
    TypeAhead::opened(&dialog);
    TypeAhead::filled();
    dialog.exec();
}

void install(frmMain &window)
{
    QPointer<frmMain> w(&window);
    frmMain::hooks().ShowFindDialog = [w] {
        if (w)
            frmFindDialog::ShowFind(hostFor(*w), w);
    };
    auto previous = frmMain::hooks().ToolBarButtonClick;
    frmMain::hooks().ToolBarButtonClick = [w, previous](int index) {
        if (w && index == 4)
            frmFindDialog::ShowFind(hostFor(*w), w);
        else if (w && index == 21)
            ShowDecodeWindow(*w);
        else if (previous)
            previous(index);
    };
}

} // namespace ToolsWiring

namespace AppWiring {

void Install(frmMain &main, frmMailEditor &editor, MainWindowHost &host)
{
    SettingsHooks::getNP = &modCommon::getNP;
    SettingsHooks::HighlightLines = &modTextWork::HighlightLines;
    EditorWiring::InstallSeams();
    // Every menu opened by keys starts on an entry, the text boxes' own menus too.
    ui::HighlightMenusOpenedByKeys();
    // The main window runs its load again itself once the settings window has closed.
    frmMain *w = &main;
    frmMain::hooks().ShowOptions = [w] { frmOptions::ShowModal(w); };
    ToolsWiring::install(main);
    // Copy and move choose their target areas in the area-select window,
    // which hands the choice back through the main window's SelectedEchos.
    QPointer<frmMain> guard(&main);
    ViewerCommands::AreaChooser = [guard](QWidget *owner) -> std::optional<QStringList> {
        if (!guard)
            return std::nullopt;
        frmEchoSelect select(owner);
        select.setParentForm(guard.data());
        guard->setSelectedEchos({});
        TypeAhead::opened(&select);
        TypeAhead::filled();
        if (select.exec() != QDialog::Accepted || !guard)
            return std::nullopt;
        return guard->SelectedEchos();
    };
    EditorWiring::Install(main, editor, host);
    // The start-up hands the address book and the plug-ins this editor window.
    frmMailEditor *e = &editor;
    frmMain::hooks().Main = [e](frmMain *mw) { modCommon::Main(mw, e); };
}

} // namespace AppWiring
