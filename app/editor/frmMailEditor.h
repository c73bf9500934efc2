#pragma once
// The editor window: a new message, reply, forward, change or view of the
// message context it is opened with. It works on a base object of its own,
// opened on the area it was handed, so that what the main window opens
// meanwhile never redirects what it saves. The rules it applies live in
// EditorRules (opening, keys, flag lights) and EditorSave (saving, export).
#include "EditorSave.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class EditorHost;
class MessageBase;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QAction;
class VellButton;

class frmMailEditor : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool txtChangeFlag READ txtChangeFlag WRITE settxtChangeFlag)
    Q_PROPERTY(QStringList SelectedEchos READ SelectedEchos WRITE setSelectedEchos)
    Q_PROPERTY(QString Origin READ Origin WRITE setOrigin)

public:
    explicit frmMailEditor(QWidget *parent = nullptr);
    ~frmMailEditor() override;

    // The main window as the editor sees it; not owned.
    void setHost(EditorHost *host) { m_host = host; }
    EditorHost *host() const { return m_host; }

    // Opens the window for a message context: its own base object on the
    // area of `source`, the position and the mode. An open window is only
    // brought forward; false then.
    bool Open(MessageBase *source, qint32 msgNum, qint32 mode);
    // The address book's and the multi-area command's entry: name, address,
    // "EchoMail" or "NetMail". Returns when the editor has closed.
    Q_INVOKABLE void ShowFromPerslist(QStringList &MailParam);
    // Closes as the user does: the unsaved-change question applies.
    Q_INVOKABLE void UnloadMe();
    // Selects the first occurrence of `text` in the message (case ignored) and
    // makes it bold; the change flag is cleared, so that this counts as no change.
    void MarkFound(const QString &text);
    // The save command (toolbar, F2).
    Q_INVOKABLE void WriteMessage();

    bool txtChangeFlag() const { return m_txtChangeFlag; }
    void settxtChangeFlag(bool v) { m_txtChangeFlag = v; }
    QStringList SelectedEchos() const { return m_SelectedEchos; }
    void setSelectedEchos(const QStringList &v) { m_SelectedEchos = v; }
    QString Origin() const { return m_lastOrigin; }
    void setOrigin(const QString &text);

    // The context this opening works on.
    qint32 EditorMode() const { return m_mode; }
    qint32 EditorMsgNum() const { return m_msgNum; }
    MessageBase *EditorBase() const { return m_base.get(); }
    QString OriginAddress() const { return m_OriginAddress; }
    bool AskDeleteOriginal() const { return m_AskDeleteOriginal; }
    bool ContactMailPending() const { return m_ContactMailPending; }
    // Flag buttons now lit (indexes 0..11, 15).
    QList<int> LitFlags() const;
    // The message text with CR LF line ends.
    QString MessageText() const;
    // The caret as a CR LF offset.
    qsizetype CaretOffset() const;
    void setCaretOffset(qsizetype offset);

    // Event handlers the key and click wiring calls (also from tests).
    void cboAddress_Click();
    void cmdFlag_Click(int index);
    void cmdSmile_Click(int index);
    void cmdOrigin_Click();
    void ToolBar_ButtonClick(int index);
    void ToolBar_ButtonMenuClick(int button, int entry);
    void mnuAltRFilePlain_Click();
    void mnuAltRFileCitat_Click();
    void mnuAltRFileUUE_Click();
    // Key presses and releases in the text (Qt key, shift state 1 Shift 2 Ctrl 4 Alt).
    // KeyPress returns false when the key is dropped.
    bool rtfMessage_KeyPress(int qtKey, const QString &text, int shift);
    void rtfMessage_KeyUp(int qtKey, int shift);
    void header_KeyUp(QWidget *field, int qtKey);
    void rtfMessage_Click();

    // Controls, by their names.
    QWidget *CoolBar1 = nullptr;
    QToolBar *ToolBar = nullptr;
    QWidget *Picture1 = nullptr;
    QLabel *lblFrom = nullptr, *lblTo = nullptr, *lblSubj = nullptr, *lblFlags = nullptr;
    QComboBox *txtFrom = nullptr, *cboAddress = nullptr, *cboToAddress = nullptr;
    QLineEdit *txtTo = nullptr, *txtSubj = nullptr;
    QGroupBox *fraFlags = nullptr;
    QList<VellButton *> cmdFlag; // indexes 0..15; 12..14 unused (null)
    QList<QLabel *> lblFlg;
    VellButton *cmdOrigin = nullptr;
    QTextEdit *rtfMessage = nullptr;
    QGroupBox *fraSmiles = nullptr;
    QList<VellButton *> cmdSmile;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusPanel1 = nullptr, *StatusPanel2 = nullptr;
    QMenu *mnuAltR = nullptr;
    QAction *toolButton(int index) const; // 1..10

    // Test seams.
    // Runs the window modally for ShowFromPerslist; by default an event loop until it closes.
    static std::function<void(frmMailEditor *)> &runModal();
    // The area choice (frmEchoSelect, modal); returns the chosen names (one empty text for none).
    static std::function<QStringList(frmMailEditor *, bool selectEcho)> &chooseAreas();
    // The flag-light sweep with its pauses; off in tests.
    static bool &sweepLights();
    // The program folder (templates, origins); the running program's folder when empty.
    static QString &programDir();
    // The window's yields to the message loop; processEvents when empty.
    static std::function<void()> &yieldHook();

    // Smiley texts by button index.
    static const QStringList &SmileyTexts();

protected:
    void closeEvent(QCloseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void buildToolbar();
    void buildHeader();
    void resetState();
    void Form_Load();
    void ReadFonts();
    // The lights of the message's flags, set before the window is shown.
    void DoBulbs();
    // The lights' sweep once it is shown: their pictures only.
    void SweepLights();
    void SetFlagLight(int index, int state);
    // The light of a flag button: its pictures and the state a screen reader is told.
    void showLight(int index, bool lit);
    void setBody(const QString &crlfText);
    void colourText(MessageBase *base, bool smileys);
    void markChanged();
    bool Form_QueryUnload();
    void storeGeometry();
    void restoreGeometryFromSettings();
    // Takes the frame's place as the window system shows it, when that can be trusted.
    void notePlace();
    void saveCurrentArea();
    void saveChosenAreas();
    void saveFromAddressBook();
    // Confirmation or the delete question, the semaphore file, closing.
    void closingSteps();
    // Shows the addressee address and checks it before a netmail target is
    // written; false (box shown, draft kept) when it is empty or malformed.
    bool checkNetmailAddress();
    // Deletes the message worked on, found again by its key where the base has one.
    void deleteOriginal();
    void insertFile(bool quoted);
    void insertAtCaret(const QString &crlfText);
    // The selection (or the whole text) for the clipboard, smileys as their text.
    QString clipboardText(bool selection) const;
    void exportMessage(int kind);
    QStringList exportHeader() const;
    EditorSave::Fields fields() const;
    qint32 flagsFor(const QString &baseType) const;
    class QTextDocument *document() const;

    EditorHost *m_host = nullptr;
    // The frame's place: where the opening put it, then where it is seen once
    // the window was active (`m_activeSinceShown`); `m_framed`: a window
    // manager's frame was seen, so a reading without one is not yet known.
    QPoint m_framePlace;
    bool m_activeSinceShown = false;
    bool m_framed = false;
    std::unique_ptr<MessageBase> m_base;
    qint32 m_mode = 0, m_msgNum = 0;
    QString m_msgKey; // what names the message worked on in its base (MessageBase::MessageKeyByNum)
    QString m_sourceFromAddr;
    QString m_sourceMsgId, m_sourceReplyId; // the MSGID (a reply's REPLY) and REPLY (a change keeps it)
    qint32 m_sourceReplayTo = 0;
    bool m_sourceTextUnread = false; // the message's text could not be read: shown empty, never saved as it
    QString m_lightsType;
    bool m_txtChangeFlag = false;
    bool m_loading = false;
    bool m_opening = false; // Open runs (it yields)
    bool m_quietLights = false; // lights change unannounced while a message is put in
    bool m_saving = false;
    bool m_robotBodySet = false;
    QStringList m_SelectedEchos;
    QStringList m_written; // areas written by the save so far (modes 4, 5, 9)
    QString m_OriginAddress, m_lastOrigin;
    bool m_AskDeleteOriginal = false;
    QStringList m_ContactRequest;
    bool m_ContactMailPending = false;
    bool m_ShownModally = false;
    QList<EditorSave::Replacement> m_ReplacementPairs;
    QList<EditorSave::HotKeyEntry> m_HotKeyTable;
    QList<int> m_litAtOpening;
    QList<bool> m_lit; // per flag index 0..15
    // Keys pressed in this window and not yet let go; a release acts only on these.
    class OwnKeyPresses *m_ownPresses = nullptr;
};
