#pragma once
// The main window: area list on the left, message list top right, viewer pane
// bottom right. Its load handler (Form_Load) is the program's start-up after
// modCommon::Main; closing it is the program's shut-down.
//
// The rules it applies live outside the widgets: MainRules (layout, settings
// texts, keys), AreaList (the fill and its model), MessageListModels and
// ThreadBuilder (the two message lists).
#include "AreaList.h"
#include "MessageListModels.h"

#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct VbError;
class MessageBase;
class PluginMenu;
class QAction;
class QDialog;
class QKeyEvent;
class QMenu;
class QProgressBar;
class QStatusBar;
class QSystemTrayIcon;
class QToolBar;
class VellButton;

// The selected row of EchoList as the plug-ins read it ("EchoList.SelectedItem.Text").
class AreaListItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text)
    Q_PROPERTY(QString Key READ Key)
    Q_PROPERTY(QString Tag READ Tag)
public:
    AreaListItem(const AreaListRow &row, QObject *parent) : QObject(parent), m_row(row) {}
    void setRow(const AreaListRow &row) { m_row = row; }
    QString Text() const { return m_row.Text; }
    QString Key() const { return m_row.Key; }
    QString Tag() const { return m_row.Tag; }
    Q_INVOKABLE QString SubItems(int i) const { return i >= 1 && i <= 4 ? m_row.SubItems[i] : QString(); }

private:
    AreaListRow m_row;
};

// The area list view; SelectedItem is empty (error 91 for a late-bound caller) without a selected row.
class AreaListView : public QTreeView {
    Q_OBJECT
    Q_PROPERTY(QObject *SelectedItem READ SelectedItem)
public:
    explicit AreaListView(QWidget *parent = nullptr);
    QObject *SelectedItem();
    AreaListModel *areaModel() const { return m_model; }
    // Row of the current selection, -1 when none.
    int selectedRow() const;
    void selectRow(int row);

private:
    AreaListModel *m_model;
    QPointer<AreaListItem> m_item;
};

class frmMain : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(QString CurrentEchoFile READ CurrentEchoFile)
    // The areas chosen in the area-select window, handed back by that window.
    Q_PROPERTY(QStringList SelectedEchos READ SelectedEchos WRITE setSelectedEchos)
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // ---- start-up and shut-down ----
    // The start-up sequence; run by the program after modCommon::Main and again
    // by the settings command. False when it closed the window (no configuration).
    bool Form_Load();
    // The start-up, then the message loop until the shut-down has run; the
    // loop is not entered when the window was closed during the start-up.
    int RunProgram();
    // The shut-down has run.
    bool Unloaded() const { return m_closed; }
    void ReadSettings();
    Q_INVOKABLE void LoadEchoList();
    void ArrangeControls();
    // Ask the window to close (the exit commands).
    void Unload();
    bool SkipSplash() const { return m_SkipSplash; }

    // ---- area ----
    QString CurrentEchoFile();
    QStringList SelectedEchos() const { return m_SelectedEchos; }
    void setSelectedEchos(const QStringList &names) { m_SelectedEchos = names; }
    // Button 1 opens (or reopens) the selected area, 2 shows the area information.
    Q_INVOKABLE void EchoList_MouseUp(int Button = 1, int Shift = 0, double X = 0, double Y = 0);
    void EchoList_KeyDown(int KeyCode, int Shift);
    void EchoList_DblClick();
    // Type code text of the selected area row (sub-item 4), empty without one.
    QString SelectedAreaType() const;
    // Adds delta to the selected area's count (a message written or deleted).
    Q_INVOKABLE void ChangeSelectedAreaCount(int delta);

    // ---- open area ----
    qint32 CurrentMsgNum() const { return m_CurrentMsgNum; }
    void setCurrentMsgNum(qint32 n) { m_CurrentMsgNum = n; }
    qint32 CountSnapshot() const { return m_CountSnapshot; }
    bool KeepBuilding() const { return m_KeepBuilding; }
    void setKeepBuilding(bool v) { m_KeepBuilding = v; }
    QString ListViewMode() const { return m_ListViewMode; }
    bool AreaOpening() const { return m_AreaOpening; }
    // MsgRowMap(p): row (flat) or node (tree) number of position p, 0 for none or outside.
    qint32 MsgRowMap(qint32 position) const;
    qint32 MsgRowMapSize() const { return m_MsgRowMap.empty() ? 0 : qint32(m_MsgRowMap.size()) - 1; }
    // The window's one base object of a type code (1, 2, 3, 9), created on first use; null for others.
    MessageBase *baseObject(qint32 typeCode);
    MessageBase *baseObjectIfAny(qint32 typeCode) const;
    // Puts an object of one's own in the place of a type's base object (tests).
    void setBaseObject(qint32 typeCode, std::unique_ptr<MessageBase> base);
    void ClearMailView();
    void CreateMailList(qint32 type);
    // Viewer pane (frmMain_ShowMail.cpp).
    void ShowMail(qint32 number, qint32 openInEditor, qint32 typeCode);
    // Connects the viewer pane, the message commands and the toolbar (frmMain_ShowMail.cpp).
    void WireViewer();
    // Selects the row of a position in the list of the mode and scrolls to it.
    void SelectRowOfPosition(qint32 position, const QString &mode);
    // After DeleteMessageByNum: the row's icon, *.MSG renumbering, the area count
    // and the selection moving on. countBefore is MessageCount before the delete.
    void MessageDeleted(qint32 typeCode, qint32 position, qint32 countBefore);
    // A message written into the open area (the editor): its row is added,
    // in the JAM tree under the row of the message it answers.
    Q_INVOKABLE void AddMessageRow(qint32 position);
    // The multi-area command: the editor's ShowFromPerslist with "All", "", "EchoMail".
    void SendMultiEchoMail();
    // Messages were written to or deleted from the base at `dbName` (base file,
    // or folder of a *.MSG area): the count of its area rows follows the base,
    // a row that grew is bold, and when it is the open area the new messages
    // get rows and the caption's count follows.
    // When the base read again no longer holds the listed messages at their
    // positions (a message deleted or moved before), the list is built anew
    // and the shown message keeps its row.
    void BaseChanged(const QString &dbName);
    // Type code of the area the lists show (0 when none was opened).
    qint32 OpenAreaType() const;
    // Key of the area row the lists show (empty when none was opened).
    QString OpenAreaKey() const { return m_openAreaKey; }
    // The area list's row of the area the lists show, also when the highlight
    // was moved on by keys without opening another; the highlighted row when
    // no area is open; -1 when neither.
    int OpenAreaRow() const;
    // The message the commands act on: CurrentMsgNum when it is a message of
    // the open area and the one the viewer shows; 0 when there is none.
    qint32 MessageInView() const;
    // The message a reply or a forward takes: the one in view; with none in
    // view (a JAM area opened at last-read 0), the highlighted row's message
    // is shown first, so that the user sees what he answers. 0 when none.
    qint32 MessageToAnswer();

    // ---- list events ----
    Q_INVOKABLE void MailList_Click();
    Q_INVOKABLE void MailList2_Click();
    void MailList_DblClick();
    void MailList2_DblClick();
    void MailList_KeyDown(int &KeyCode, int Shift);
    void MailList2_KeyDown(int &KeyCode, int Shift);
    void MailList_KeyUp(int KeyCode, int Shift);
    void MailList2_KeyUp(int KeyCode, int Shift);
    void MailList_MouseUp(int Button, const QPoint &global);
    void MailList2_MouseUp(int Button, const QPoint &global);
    // Shift+F10 and the menu key on a list: its context menu at the selected row.
    void MailContextByKey(bool tree);

    // ---- layout state (twips) ----
    qint32 AreaPaneWidth() const { return m_AreaPaneWidth; }
    void setAreaPaneWidth(qint32 v) { m_AreaPaneWidth = v; }
    qint32 ListPaneHeight() const { return m_ListPaneHeight; }
    void setListPaneHeight(qint32 v) { m_ListPaneHeight = v; }
    qint32 PixelTwipsX() const { return m_PixelTwipsX; }
    qint32 PixelTwipsY() const { return m_PixelTwipsY; }
    // One drag step of the splitter timer with the cursor at `cursor` (screen pixels).
    void SpliterTimer_Timer(const QPoint &cursor);
    void Splitter_MouseDown(int which, const QPoint &cursor);
    void Splitter_MouseUp(int which);

    // ---- menus ----
    void mnuPlugins_Click(int index);
    void setListMode(const QString &mode); // "Деревовидный" / "Обычный"
    void setToolbarCaptionMode(int mode);   // 0 none, 1 beside, 2 below
    void mnuTrayShowHide_Click();
    void mnuOptions_Click();
    QSystemTrayIcon *trayIcon() const { return m_tray; }

    // ---- controls, by their names ----
    QWidget *CoolBar = nullptr;
    QToolBar *NavigationToolBar = nullptr;
    QStatusBar *StatusBar = nullptr;
    AreaListView *EchoList = nullptr;
    QTreeView *MailList = nullptr;
    QTreeView *MailList2 = nullptr;
    QWidget *Picture1 = nullptr;
    QWidget *PrBar = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QWidget *MailViewerC = nullptr;
    QGroupBox *MailHead = nullptr;
    QLabel *flFrom = nullptr, *hfTo = nullptr, *flFromAddr = nullptr;
    QLabel *picDec = nullptr;
    VellButton *cmdUUEDec = nullptr;
    QTextEdit *MailViewer = nullptr;
    QWidget *Splitter1 = nullptr, *Splitter2 = nullptr;
    QTimer *SpliterTimer = nullptr;
    QLabel *picShow = nullptr;
    PluginMenu *mnuPlugins = nullptr;
    QMenu *MailContext = nullptr, *mnuTrayIcon = nullptr, *mncToolBarView = nullptr;
    FlatMessageModel *flatModel() const { return m_flat; }
    TreeMessageModel *treeModel() const { return m_tree; }
    QAction *action(const QString &name) const; // a menu entry by its name

    // ---- hooks for windows built elsewhere; empty does nothing ----
    struct Hooks {
        std::function<void(frmMain *)> Main;    // replaces modCommon::Main (tests)
        std::function<void(MessageBase *base, qint32 position, qint32 mode)> ViewMail;
        std::function<void()> ShowOptions;      // frmOptions, modal
        std::function<void()> ShowFindDialog;   // frmFindDialog, modeless
        // frmMailEditor.UnloadMe; false when the editor stays open (the user
        // kept an unsaved message), which stops the main window's closing.
        std::function<bool()> UnloadEditor;
        std::function<void(int index)> ToolBarButtonClick;
        std::function<void(const QString &program, const QString &params)> StartProgram;
        std::function<void(QDialog *)> ShowAreaInfo; // instead of showing frmAreaInfo modally (tests)
        std::function<void()> LoadSmiles;       // the viewer's smiley table
        std::function<void(QStringList &MailParam)> ShowFromPerslist; // frmMailEditor.ShowFromPerslist
        // The editor in view mode with the first occurrence of a text bold (the search's View).
        std::function<void(MessageBase *base, qint32 position, const QString &text)> ViewFound;
    };
    static Hooks &hooks();
    // Replaces the yield to the message loop (tests).
    static void setYieldHook(std::function<void()> hook);
    static void DoEvents();
    // The area list is filled once per run.
    static void resetForTesting();

signals:
    // The shut-down has run: the program may end.
    void unloaded();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildMenus();
    void buildControls();
    void buildToolbar();
    void applyLayout();
    void Form_QueryUnload();
    void Form_Unload();
    void restoreGeometry();
    bool openArea(qint32 type, const AreaListRow &area);
    // The area list's row of the open area, -1 when none.
    int rowOfOpenArea() const;
    void deleteSelected(bool tree, qint32 type, qint32 pos);
    // "Удалить" of the menu "Сообщение": enabled exactly when the lists'
    // Delete key deletes, and doing what it does.
    void updateDeleteEntry();
    void mnuDeleteMessage_Click();
    // F2 or Insert in a list without rows: a new message in the open area;
    // false when nothing opened.
    bool newMessageInOpenArea();
    void showAreaInfo();
    bool showRowMessage(const QString &tag);
    // Shows the selected row of the list of a mode, as a click does.
    void showSelectedRow(const QString &mode);
    QString selectedTag(bool tree) const;
    // A key on a list with no row highlighted (Ctrl+Space, an input method's
    // own key, takes the highlight off): the row of the message on screen is
    // highlighted again, so the key acts on that message.
    void highlightShown(bool tree);
    void MailListKeyDown(bool tree, int &KeyCode, int Shift);
    void MailListKeyUp(bool tree, int KeyCode, int Shift);
    void MailListClick(bool tree);
    void MailListDblClick(bool tree);
    void listError(const VbError &e, const char *where);
    void setSelectedIcon(bool tree, int icon, bool keepDeleted);
    void runListBuild(qint32 type, MessageBase *base);
    // After a list key moved the highlight: the viewer shows the row reached.
    void followHighlight(bool tree);
    // Each row of the base counts what the base holds (`counted`, when given).
    void recountAreas(const QString &dbName, std::optional<qint32> counted = std::nullopt);
    // The name of the listed area whose base is `dbName`; empty when none is.
    QString areaNameOfBase(const QString &dbName) const;
    ListSource listSource(qint32 type, MessageBase *base) const;

    // state
    bool m_loaded = false, m_closing = false, m_closed = false;
    // The stored window layout was read: only then does the shut-down store it again.
    bool m_layoutRestored = false;
    bool m_SkipSplash = false;
    qint32 m_PixelTwipsX = 15, m_PixelTwipsY = 15;
    qint32 m_AreaPaneWidth = 0, m_ListPaneHeight = 0;
    bool m_DraggingAreaSplitter = false, m_DraggingListSplitter = false;
    qint32 m_DragLastX = 0, m_DragLastY = 0;
    QString m_ListViewMode;
    bool m_KeepBuilding = false;
    bool m_AreaOpening = false;
    bool m_building = false;
    bool m_reopenPending = false;
    QString m_changedWhileOpening; // a base written while an opening ran, for its end
    // Builds the open area's list anew from the table its base object now
    // holds; the message of `shownKey` stays the current one.
    void relistOpenArea(qint32 type, MessageBase *b, const QString &shownKey);
    QString m_openAreaKey; // Key of the row last opened
    bool m_programReopen = false; // the opening under way is the program's own (a list's error path)
    QString m_openingKey;  // Key of the row an opening under way opens
    QStringList m_SelectedEchos;
    qint32 m_CurrentMsgNum = 0;
    qint32 m_shownPos = -1;       // position the viewer shows, -1 none
    QString m_keyPressTag[2];     // selected row when a key went down (flat, tree)
    QSet<int> m_listKeysDown[2];  // keys pressed in the list and not yet released (flat, tree)
    const QEvent *m_passToView = nullptr; // a key the window handled, now the view's
    qint32 m_CountSnapshot = 0;
    std::vector<qint32> m_MsgRowMap; // index 0 unused
    std::unique_ptr<MessageBase> m_jam, m_msg, m_squish, m_fips;
    std::vector<std::unique_ptr<MessageBase>> m_released; // kept alive until the window goes
    FlatMessageModel *m_flat = nullptr;
    TreeMessageModel *m_tree = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    QWidget *m_client = nullptr;
    QList<QAction *> m_toolButtons;
    int m_toolbarCaptionMode = 0;
};

// The tray icon of a window: operation 0 adds, 1 changes, 2 removes. The tip
// is cut to 63 characters. Lets pending events run once.
bool NotifyTrayIcon(int operation, QWidget *window, const QIcon &icon, const QString &tip);
void RemoveTrayIcon(QWidget *window);
QSystemTrayIcon *TrayIconOf(QWidget *window);
