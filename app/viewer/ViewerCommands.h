#pragma once
// The message commands of the main window that act on the open area: delete,
// copy and move, save, print, refresh, the reply-chain keys and the navigation
// toolbar. The main window fills a ViewerHost with what they need of it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class MessageBase;
class QWidget;

// Icons of message rows.
namespace RowIcon {
constexpr int Read = 2, Deleted = 4;
}

struct ViewerHost {
    // The open area: its type code (0 when none is open) and base object.
    std::function<qint32()> openTypeCode;
    std::function<MessageBase *(qint32 typeCode)> baseForType;
    // The base file (or *.MSG folder) of the open area.
    std::function<QString()> openAreaPath;
    std::function<qint32()> currentMsgNum;
    std::function<void(qint32)> setCurrentMsgNum;
    // The message the viewer shows, when it is the current one of the open
    // area; 0 for none. Unset: the current position counts as one.
    std::function<qint32()> messageInView;
    // The message a reply or a forward takes: the one in view, else the
    // highlighted row's, shown first; 0 for none. Unset: messageInView.
    std::function<qint32()> messageToAnswer;
    // Tag of the selected row of the list in use ("r17r"), empty when none.
    std::function<QString()> selectedTag;
    // Tags of the selected rows of the flat list, in list order.
    std::function<QStringList()> selectedFlatTags;
    // Rows by message position.
    std::function<bool(qint32 position)> hasRow;
    std::function<void(qint32 position, bool selected)> selectRow; // selects (and scrolls to) or deselects
    std::function<void(qint32 position, int icon)> setRowIcon;
    // The base dropped a message and closed the gap: the rows follow.
    std::function<void(qint32 position)> messageRemoved;
    // After a delete: the row's icon, the rows of *.MSG, the area count and the
    // selection moving on, all at once (the main window's own step); when set,
    // it takes the place of the four members above.
    std::function<void(qint32 typeCode, qint32 position, qint32 countBefore)> messageDeleted;
    // Messages were written to the base at a path (base file or *.MSG folder):
    // that area's count, and the open list when it is that area, follow.
    std::function<void(const QString &dbName)> baseChanged;
    // Messages the list shows now (to notice mail added by the tosser).
    std::function<qint32()> listedCount;
    // Count text of the selected area row.
    std::function<QString()> areaCountText;
    std::function<void(const QString &)> setAreaCountText;
    // Description, AKA and name of the open area.
    std::function<QStringList()> areaInfo;
    // Opens the selected area again, as a left click on the area list.
    std::function<void()> reopenArea;
    std::function<void(qint32 position, qint32 openInEditor, qint32 typeCode)> showMail;
    // The areas chosen for a copy or move; nullopt when the choice was cancelled or closed.
    std::function<std::optional<QStringList>()> chooseAreas;
    // Base file of an area by its exact name.
    std::function<QString(const QString &area)> echoFileByName;
    // Hands a message to the editor; unset until the editor is there.
    std::function<void(MessageBase *base, qint32 position, qint32 mode)> viewMail;
    std::function<void()> sendMultiEchoMail;
    std::function<void()> showSearch;
    std::function<void(MessageBase *base)> showUuDialog;
    std::function<void()> printMessage;
    std::function<void(int points)> stepViewerFont;
    // The first UU file of a message text: the name on its begin line and the
    // bytes up to its end line; nullopt when the text holds none. Unset until
    // the UU routines are there.
    struct UuFile {
        QString name;
        QByteArray bytes;
    };
    std::function<std::optional<UuFile>(const QString &messageText)> decodeUUFile;
    // Shows the filled print window modally.
    std::function<void(class frmPrint &window)> showPrintWindow;
    QWidget *window = nullptr;
};

namespace ViewerCommands {

// The area-select window the main window uses for copy and move; unset: no copy or move.
inline std::function<std::optional<QStringList>(QWidget *owner)> AreaChooser;

// The list in use: "TreeView" (default) or "ListView".
QString ListMode();

// Context menu "Удалить" (ask) and toolbar button 11 (no question, silent for Squish and FIPS).
void DeleteMessage(ViewerHost &h, bool fromToolbar);
// Copy (move false) or move of the selected row's message.
void CopyOrMove(ViewerHost &h, bool move, const QString &location);
// "Сохранить": the selected rows of the flat list to text files.
void SaveMessages(ViewerHost &h);
// The export text of message n of the open area (header, then the text as the base gives it).
QString ExportText(ViewerHost &h, MessageBase &base, qint32 n);
// "Обновить": opens the area again when the base holds another count than the list.
void Refresh(ViewerHost &h);
// Keys released in the viewer while the flat list is in use: + - * walk the JAM reply chain.
void ViewerKeyUp(ViewerHost &h, int keyCode);
// A button of the navigation toolbar.
void ToolbarClick(ViewerHost &h, int index);
// The print preview of the selected row's message.
void PrintMessage(ViewerHost &h);
// The decode button: saves the UU-encoded file of the shown message.
void UuDecodeClick(ViewerHost &h);
// Menu commands that open the editor: position of the current message or of the selected row.
void OpenEditor(ViewerHost &h, qint32 mode, bool fromRow, const QString &location);

} // namespace ViewerCommands
