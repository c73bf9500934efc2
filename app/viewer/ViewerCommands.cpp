/*
 * Carries out the commands of the message viewer: delete, copy or move, save, print, refresh,
 * decode, open the editor, and step by key or toolbar. The commands reach the main window only
 * through the callbacks of ViewerHost, many of which may be unset. A command typically takes the
 * base and the position from the selected row's tag or the current number, acts on the base, and
 * then has the host update rows and numbers. Failures travel as VbError to the command's own
 * catch, which reports them under a location name; PrintMessage leaves them to its caller.
 * ToolbarClick routes button numbers to these commands.
 */
#include "ViewerCommands.h"

#include "BaseBusy.h"
#include "CodePage.h"
#include "ComObject.h"
#include "CrLfPositions.h"
#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "MoveCopy.h"
#include "NavigationButtons.h"
#include "SettingsKeys.h"
#include "TypeAhead.h"
#include "Ui.h"
#include "VbError.h"
#include "ViewerRules.h"
#include "modCommon.h"
#include "modCommonDialog.h"
#include "modErrors.h"
#include "modMain.h"

#include "frmPrint.h"
#include "modTextWork.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTextEdit>

namespace ViewerCommands {

namespace {

// The type code is written even when the result is null, so a caller can judge the type before it
// looks at the base. Without the openTypeCode callback the code is 0.
MessageBase *openBase(ViewerHost &h, qint32 *type = nullptr)
{
    const qint32 t = h.openTypeCode ? h.openTypeCode() : 0;
    if (type)
        *type = t;
    return h.baseForType ? h.baseForType(t) : nullptr;
}

// Case counts: "r" and "c" give Jam, but "R" gives 0, as do an empty tag and an unknown letter.
qint32 typeOfTagLetter(const QString &tag)
{
    switch (tag.isEmpty() ? u'\0' : tag.at(0).unicode()) {
    case u'r': case u'c': return BaseTypeCode::Jam;
    case u'N': return BaseTypeCode::Msg;
    case u'S': return BaseTypeCode::Squish;
    case u'F': return BaseTypeCode::Fips;
    default: return 0;
    }
}

void report(const VbError &e, const QString &location) { modErrors::ReportError(e.number, e.description, location); }

// A reply or a forward takes the message on screen; without one it has nothing to take.
bool hasMessage(ViewerHost &h)
{
    // When set, messageToAnswer decides alone and messageInView is not asked. With neither
    // callback set the answer is true, so the command goes ahead.
    if (h.messageToAnswer)
        return h.messageToAnswer() > 0;
    return !h.messageInView || h.messageInView() > 0;
}

} // namespace

QString ListMode() { return Settings::Get(Settings::MailListView); }

// Called from the toolbar, this deletes without a question and passes over unsupported types in
// silence; from the menu it asks first and shows a box. With a messageDeleted callback the host
// does all the updating of counts and rows; without one it is done here, differently for Msg and
// Jam.
void DeleteMessage(ViewerHost &h, bool fromToolbar)
{
    const QString location = fromToolbar ? QStringLiteral("frmMain::ToolBar_ButtonClick") : QStringLiteral("frmMain::mcDeleteMail_Click");
    try {
        qint32 type = 0;
        MessageBase *base = openBase(h, &type);
        if (type == BaseTypeCode::Squish || type == BaseTypeCode::Fips) {
            if (!fromToolbar)
                ui::MsgBox(QStringLiteral("Пока не поддерживается."), ui::vbOKOnly | ui::vbExclamation);
            return;
        }
        if (!base || (type != BaseTypeCode::Jam && type != BaseTypeCode::Msg))
            return;
        const QString tag = h.selectedTag ? h.selectedTag() : QString();
        if (tag.isEmpty())
            return;
        const qint32 n = ViewerRules::PositionOfTag(tag);
        if (!fromToolbar && ui::MsgBox(QStringLiteral("Удалить письмо?"), ui::vbYesNo | ui::vbQuestion) != ui::vbYes)
            return;
        // Taken before the delete, because the base's own count may be lower afterwards. The Jam
        // branch below needs the old number to know whether a next row exists.
        const qint32 countBefore = base->MessageCount();
        if (h.messageDeleted) {
            base->DeleteMessageByNum(n);
            h.messageDeleted(type, n, countBefore);
            return;
        }
        if (h.areaCountText && h.setAreaCountText)
            h.setAreaCountText(QString::number(modCommon::CLng(h.areaCountText()) - 1));
        base->DeleteMessageByNum(n);
        qint32 cur = h.currentMsgNum();
        if (type == BaseTypeCode::Msg) {
            // The folder closed the gap: rows follow, and the message after the
            // deleted one now stands at its position.
            if (h.messageRemoved)
                h.messageRemoved(n);
            if (cur > n)
                --cur;
            // With 7 messages and number 7 both current and deleted, the count is now 6 and 6
            // becomes current. With current 5 and 3 deleted, the step above has already given 4.
            // After the sole message goes, the result is 0 and no row is selected.
            cur = std::min(cur, base->MessageCount());
            h.setCurrentMsgNum(cur);
            if (cur >= 1)
                h.selectRow(cur, true);
            return;
        }
        // A Jam row stays in the list with a deleted icon, so positions do not shift and the
        // selection moves on by one. On the last message it stays where it is.
        h.setRowIcon(n, RowIcon::Deleted);
        if (cur < countBefore) {
            h.selectRow(cur, false);
            h.setCurrentMsgNum(++cur);
            h.selectRow(cur, true);
        }
    } catch (const VbError &e) {
        report(e, location);
    }
}

void CopyOrMove(ViewerHost &h, bool move, const QString &location)
{
    try {
        const QString mode = ListMode();
        if (mode != QLatin1String("TreeView") && mode != QLatin1String("ListView"))
            return;
        const QString tag = h.selectedTag ? h.selectedTag() : QString();
        if (tag.isEmpty()) {
            // Without a selected row the menu copy ends quietly, while the other callers get an
            // error box. The choice hangs on the location text, so renaming a location changes
            // this behaviour.
            if (location.contains(QLatin1String("mnuCopyMessage")))
                return;
            throw VbError(VbErr::ObjectNotSet);
        }
        const qint32 n = ViewerRules::PositionOfTag(tag);
        const std::optional<QStringList> chosen = h.chooseAreas ? h.chooseAreas() : std::nullopt;
        // An unset callback, no choice, an empty list and an empty first entry all end the command
        // before anything is touched.
        if (!chosen || chosen->isEmpty() || chosen->first().isEmpty())
            return;
        qint32 type = 0;
        MessageBase *source = openBase(h, &type);
        if (!source)
            throw VbError(VbErr::ObjectNotSet);
        MoveCopyEnv env;
        env.echoFileByName = h.echoFileByName;
        env.createBase = [](const QString &path) { return MessageBase::createForPath(path); };
        env.netmailDir = Settings::NetmailFolder();
        env.netmailFlags = modCommon::CLng(Settings::Get(Settings::NetmailFlagsSaving));
        // Read before the call below, since a move can delete from the source and the host is told
        // the count from before.
        const qint32 countBefore = source->MessageCount();
        const MoveCopyOutcome o = MoveCopyMessages(*source, type, n, move, *chosen, env);
        // Each area that got the message counts it.
        if (h.baseChanged)
            for (const QString &path : o.writtenBases)
                h.baseChanged(path);
        // The source's row and count follow its delete (a *.MSG folder closed the gap).
        if (o.sourceDeleted) {
            if (h.messageDeleted)
                h.messageDeleted(type, n, countBefore);
            else if (type == BaseTypeCode::Msg && h.messageRemoved)
                h.messageRemoved(n);
        }
        // The box comes last, so the list is already up to date while it waits for the user.
        const MoveCopyReport r = ReportMoveCopy(o, move);
        ui::MsgBox(r.text, r.buttons);
    } catch (const VbError &e) {
        report(e, location);
    }
}

// Leaves the base holding message n, and SaveMessages relies on that when it asks for Subj() and
// TextUnreadable() afterwards. The order of the calls matters too: the header is emptied first,
// then filled, then given its stored addresses; emptying it later would lose them.
QString ExportText(ViewerHost &h, MessageBase &base, qint32 n)
{
    base.GetMessageByNum(n);
    // The header of this message alone: the base object is shared, and what an
    // earlier command left in it (the addressee's address a reply or forward
    // set) is not this message's.
    base.restoreHeader({});
    base.GetHeadesByNum(n);
    // The addresses as the message stores them: *.MSG with their points, JAM
    // the addressee's from its subfield (the other headers hold them whole).
    base.GetHeadesByNumAll(n);
    // value() gives an empty string past the end of the list, so without the callback or with a
    // short list these fields are just empty.
    const QStringList info = h.areaInfo ? h.areaInfo() : QStringList();
    ViewerRules::ExportHeaderFields f;
    f.Description = info.value(0);
    f.Aka = info.value(1);
    f.AreaName = info.value(2);
    f.Position = n;
    f.Count = base.MessageCount();
    f.From = base.From();
    f.FromAddr = base.FromAddr();
    f.DateWritten = Mod_UnixTime::MessageDateText(base.DateWritten());
    f.To = base.rTo();
    f.ToAddr = base.rToAddr();
    f.DateArrived = Mod_UnixTime::MessageDateText(base.DateArrived());
    f.Subj = base.Subj();
    return ViewerRules::MessageExportHeader(f) + base.Message();
}

void SaveMessages(ViewerHost &h)
{
    try {
        const int answer = ui::MsgBox(QStringLiteral("Сохранять в один файл(Да), в файлы с именем по полю subj писем(Нет)?"),
                                      ui::vbYesNoCancel);
        if (answer == ui::vbCancel)
            return;
        const bool oneFile = answer == ui::vbYes;
        QString target;
        // Both dialogs open in the data folder: the program folder is read-only.
        if (oneFile) {
            // These dialog settings are shared variables that keep what the previous command put
            // there, so they are set anew before the dialog opens.
            modCommonDialog::SaveDialogTitle = QStringLiteral("Выберете файл для сохранения...");
            modCommonDialog::DialogFilter = QStringLiteral("All Files (*.*)|*.*|Text Files(*.txt)|*.txt|");
            modCommonDialog::DialogFilterIndex = 1;
            modCommonDialog::DialogFlags = 1;
            target = modCommonDialog::ShowSaveDialog(modCommon::UserDataDir() + QLatin1Char('/'));
        } else {
            modCommonDialog::BrowseDialogTitle = QStringLiteral("Выбор папки для сохранения");
            target = modCommonDialog::BrowseForFolder(modCommon::UserDataDir());
        }
        if (target.isEmpty())
            return;
        if (ListMode() != QLatin1String("ListView"))
            return;
        int written = 0;
        QStringList unread; // positions whose text could not be read: not saved
        for (const QString &tag : h.selectedFlatTags ? h.selectedFlatTags() : QStringList()) {
            // The base is chosen by the tag's letter for each row, not by the type of the open
            // area.
            MessageBase *base = h.baseForType ? h.baseForType(typeOfTagLetter(tag)) : nullptr;
            if (!base)
                throw VbError(VbErr::ObjectNotSet);
            const qint32 n = ViewerRules::PositionOfTag(tag);
            h.setCurrentMsgNum(n);
            const QString text = ExportText(h, *base, n) + QStringLiteral("\r\n");
            // Asked only after ExportText has read the message, and before the file is opened, so
            // an unreadable message leaves no empty file behind. The loop goes on with the
            // remaining rows.
            if (base->TextUnreadable()) {
                unread << QString::number(n);
                continue;
            }
            QFile f(oneFile ? target
                            : ViewerRules::SaveFileName(target, base->Subj(), [](const QString &p) { return QFile::exists(p); }));
            // A single target is reopened for each message and extended, so what it held before
            // stays. Separate files are opened with NewOnly, which fails on an existing file
            // instead of overwriting one that appeared after the name was picked.
            if (!f.open(oneFile ? QIODevice::Append : QIODevice::NewOnly))
                throw VbError(VbErr::PathFileAccess, f.errorString() + QStringLiteral(": ") + f.fileName());
            // A text file of this system: one LF per line, whatever ends the base's lines.
            const QByteArray bytes = CodePage::toCp1251(TextOffsets::FromCrLf(oneFile ? text + QStringLiteral("\r\n") : text));
            // QFile buffers its output, so a full disk may show up only at the flush. A failure
            // here ends the whole command, but messages already written stay on disk.
            if (f.write(bytes) != bytes.size() || !f.flush())
                throw VbError(VbErr::PathFileAccess, f.errorString() + QStringLiteral(": ") + f.fileName());
            ++written;
        }
        if (!unread.isEmpty())
            ui::MsgBox((written > 0 ? QStringLiteral("Сохранено писем: ") + QString::number(written) + QStringLiteral(".\r\n")
                                    : QString())
                           + QStringLiteral("Текст не удалось прочитать, не сохранены письма № ") + unread.join(QStringLiteral(", "))
                           + QLatin1Char('.'),
                       ui::vbOKOnly | ui::vbExclamation);
        else if (written > 0)
            ui::MsgBox(QStringLiteral("Сохранение выполнено успешно."), ui::vbOKOnly | ui::vbInformation);
        else
            ui::MsgBox(QStringLiteral("Не выбрано ни одного письма: ничего не сохранено."), ui::vbOKOnly | ui::vbExclamation);
    } catch (const VbError &e) {
        report(e, QStringLiteral("frmMain::mcSaveMessage_Click"));
    }
}

void Refresh(ViewerHost &h)
{
    try {
        MessageBase *base = openBase(h);
        if (!base || !h.openAreaPath)
            return;
        const QString path = h.openAreaPath();
        const qint32 now = base->MessageCountByEcho(path);
        const qint32 listed = h.listedCount ? h.listedCount() : base->MessageCount();
        // With 10 rows listed and 12 messages counted at the path, the area is opened again; so it
        // is when only the base object's own count differs. Without the listedCount callback the
        // base's count stands in for the list, and only the first test can differ.
        if (now != listed || base->MessageCount() != listed)
            h.reopenArea();
    } catch (const VbError &e) {
        report(e, QStringLiteral("frmMain::mcRefresh_Click"));
    }
}

void ViewerKeyUp(ViewerHost &h, int keyCode)
{
    try {
        if (ListMode() != QLatin1String("ListView"))
            return;
        const QString tag = h.selectedTag ? h.selectedTag() : QString();
        // No selected row (an empty list): the key does nothing.
        if (tag.isEmpty())
            return;
        const qint32 cur = ViewerRules::PositionOfTag(tag);
        // This comes before the key is examined, so any key released makes the selected row the
        // current message, even one that follows no link.
        h.setCurrentMsgNum(cur);
        if (keyCode != 107 && keyCode != 109 && keyCode != 106)
            return;
        if (typeOfTagLetter(tag) != BaseTypeCode::Jam)
            return;
        MessageBase *jam = h.baseForType(BaseTypeCode::Jam);
        if (!jam)
            return;
        // The links are read from the header the base holds, so the header of the selected message
        // has to be loaded first. Key 107 follows ReplayFirst, 109 ReplayTo and 106 ReplayNext; a
        // link below 1 leads nowhere and leaves the view as it is.
        jam->GetHeadesByNumForTree(cur);
        const qint32 link = keyCode == 107 ? jam->ReplayFirst() : keyCode == 109 ? jam->ReplayTo() : jam->ReplayNext();
        if (link < 1)
            return;
        h.selectRow(cur, false);
        // The number changes before showMail runs, as in ToolbarClick, so code that showMail sets
        // off already finds the new message as the current one.
        h.setCurrentMsgNum(link);
        h.showMail(link, 0, BaseTypeCode::Jam);
        h.selectRow(link, true);
    } catch (const VbError &e) {
        report(e, QStringLiteral("frmMain::MailViewer_KeyUp"));
    }
}

void OpenEditor(ViewerHost &h, qint32 mode, bool fromRow, const QString &location)
{
    // A base another program keeps locked is told of in one box, at the end.
    const BaseBusy::Command busy;
    // Keys typed from the command on wait for the editor it opens.
    const TypeAhead::Command command;
    // The two objects above stand outside the try, so they are still alive while the catch reports
    // an error and end only when the function returns.
    try {
        MessageBase *base = openBase(h);
        if (!base)
            return;
        qint32 position = 0;
        if (fromRow) {
            const QString tag = h.selectedTag ? h.selectedTag() : QString();
            if (tag.isEmpty()) {
                if (location.contains(QLatin1String("mcOpenMail")))
                    throw VbError(VbErr::ObjectNotSet);
                return;
            }
            position = ViewerRules::PositionOfTag(tag);
        } else {
            // Mode 0 needs no message to answer; the other modes end here without one. A call from
            // a row skips this check, because the row's tag names the message.
            if (mode != 0 && !hasMessage(h))
                return;
            // Taken once the message to answer is on screen.
            position = h.currentMsgNum();
        }
        if (h.viewMail)
            h.viewMail(base, position, mode);
    } catch (const VbError &e) {
        report(e, location);
    }
}

void PrintMessage(ViewerHost &h)
{
    // Errors go to the caller's box (the toolbar's).
    const QString mode = ListMode();
    if (mode != QLatin1String("TreeView") && mode != QLatin1String("ListView"))
        throw VbError(VbErr::ObjectNotSet);
    const QString tag = h.selectedTag ? h.selectedTag() : QString();
    if (tag.isEmpty())
        throw VbError(VbErr::ObjectNotSet);
    MessageBase *base = h.baseForType ? h.baseForType(typeOfTagLetter(tag)) : nullptr;
    if (!base)
        throw VbError(VbErr::ObjectNotSet);
    const qint32 n = ViewerRules::PositionOfTag(tag);
    h.setCurrentMsgNum(n);
    const QString text = ExportText(h, *base, n);
    // The window lives on the stack, so it is gone once this function returns: a showPrintWindow
    // callback has to finish with it before returning and must not keep the reference.
    frmPrint window(h.window);
    window.MailViewer()->setPlainText(text);
    modTextWork::ReplaceSmiles(window.MailViewer()->document());
    if (h.showPrintWindow)
        h.showPrintWindow(window);
    else
        window.exec();
}

void UuDecodeClick(ViewerHost &h)
{
    try {
        // Nothing is loaded here: the text is what the base object holds from its last read.
        // Without a base the decoder gets an empty text.
        MessageBase *base = openBase(h);
        const QString text = base ? base->Message() : QString();
        // The message's own text, decoded line by line: "end" counts only as a line of its own.
        const std::optional<ViewerHost::UuFile> file = h.decodeUUFile ? h.decodeUUFile(text) : std::nullopt;
        if (!file)
            return;
        const QByteArray &bytes = file->bytes;
        modCommonDialog::DialogOwner = h.window;
        modCommonDialog::SaveDialogTitle = QStringLiteral("Сохранение раскодированного UUE файла...");
        modCommonDialog::DialogFilter = QStringLiteral("All Files (*.*)|*.*|");
        modCommonDialog::DialogFilterIndex = 1;
        modCommonDialog::DialogFlags = 4;
        // Only a file name is offered, in the data folder (the program folder is read-only);
        // the dialog asks before replacing a file.
        const QString path = modCommonDialog::ShowSaveDialog(modCommon::UserDataDir() + QLatin1Char('/'),
                                                             ViewerRules::SafeSuggestedFileName(file->name));
        if (path.isEmpty())
            return;
        QFile f(path);
        // The steps run from left to right and stop at the first failure, so nothing is written
        // unless the file opened. A short write counts as a failure too.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
            throw VbError(VbErr::PathFileAccess, f.errorString() + QStringLiteral(": ") + path);
    } catch (const VbError &e) {
        report(e, QStringLiteral("frmMain::cmdUUEDec_Click"));
    }
}

// Button numbers are those of NavigationButtons, which also decides whether a button acts for the
// current message. Types and base stay 0 and null for buttons that need no base, so a new case
// that uses the base also needs NeedsBase to say so.
void ToolbarClick(ViewerHost &h, int index)
{
    try {
        qint32 cur = h.currentMsgNum();
        if (NavigationButtons::at(index).separator() || !NavigationButtons::Acts(index, cur))
            return;
        const QString mode = ListMode();
        qint32 type = 0;
        MessageBase *base = nullptr;
        if (NavigationButtons::NeedsBase(index)) {
            base = openBase(h, &type);
            if (!base)
                return;
        }
        switch (index) {
        case 1:
            if (cur < 2)
                return;
            // From 5 this goes to 4: message 4 is shown and its row selected. Tree mode then marks
            // row 4 as read, while list mode takes the selection off row 5 and marks that one.
            h.setCurrentMsgNum(--cur);
            h.showMail(cur, 0, type);
            h.selectRow(cur, true);
            if (mode == QLatin1String("TreeView")) {
                h.setRowIcon(cur, RowIcon::Read);
            } else if (mode == QLatin1String("ListView")) {
                h.selectRow(cur + 1, false);
                h.setRowIcon(cur + 1, RowIcon::Read);
            }
            break;
        case 2:
            // On the last message, or in an empty area, there is nothing to step to.
            if (cur >= base->MessageCount())
                return;
            h.setCurrentMsgNum(++cur);
            h.showMail(cur, 0, type);
            h.selectRow(cur, true);
            if (mode == QLatin1String("ListView"))
                h.selectRow(cur - 1, false);
            break;
        case 4:
            if (h.showSearch)
                h.showSearch();
            break;
        case 6: case 7: case 8: case 9: case 13: {
            // Buttons 6, 7, 8 and 9 give editor modes 1, 2, 3 and 4, and button 13 gives 0, the
            // one mode that needs no message on screen.
            const qint32 editorMode = index == 13 ? 0 : index - 5;
            if (editorMode != 0 && !hasMessage(h))
                return;
            if (h.viewMail)
                h.viewMail(base, h.currentMsgNum(), editorMode);
            break;
        }
        case 11:
            DeleteMessage(h, true);
            break;
        case 14:
            if (h.sendMultiEchoMail)
                h.sendMultiEchoMail();
            break;
        case 16:
        case 17:
            if (h.stepViewerFont)
                h.stepViewerFont(index == 16 ? 2 : -2);
            break;
        case 19:
            // The inner try gives a missing plug-in its own message instead of the general error
            // box below. The type-ahead call is reached only if the address book call raised no
            // error.
            try {
                com::Call(modCommon::AddressBook, QStringLiteral("DisplayContacts"));
                TypeAhead::opened(QStringLiteral("frmAddress"));
            } catch (const VbError &e) {
                if (e.number == VbErr::ObjectNotSet)
                    ui::MsgBox(QStringLiteral("Плугин Perslist.dll не зарегистрирован или не найден."),
                               ui::vbOKOnly | ui::vbExclamation);
            }
            break;
        case 21:
            if (h.showUuDialog)
                h.showUuDialog(base);
            break;
        case 22:
            if (h.reopenArea)
                h.reopenArea();
            break;
        case 24:
            // A printMessage callback replaces the built-in printing. Errors PrintMessage throws
            // end up in the catch below, under the toolbar's location.
            if (h.printMessage)
                h.printMessage();
            else
                PrintMessage(h);
            break;
        default:
            break;
        }
    } catch (const VbError &e) {
        report(e, QStringLiteral("frmMain::ToolBar_ButtonClick"));
    }
}

} // namespace ViewerCommands
