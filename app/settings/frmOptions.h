#pragma once
// The settings window: nine pages over the settings store. The values and
// their keys are OptionsModel's; this window puts them into its controls and
// collects them back. Control names are the window's own (cmdOK, cboNames,
// optTosser(0), ...), so tests find them by name.
#include "OptionsModel.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QGridLayout;

class frmOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmOptions(QWidget *parent = nullptr);
    ~frmOptions() override;

    // Shows the window modally, then runs SettingsHooks::afterSettingsClosed.
    static void ShowModal(QWidget *owner);

    // Load of the window: page 1, ReadSettings, Apply disabled.
    void Form_Load();
    void ReadSettings();
    void SaveSettings();

    // Buttons below the pages.
    void cmdOK_Click();
    void cmdApply_Click();
    void cmdCancel_Click();
    void cmdImportConfig_Click();
    void opTabStrip_Click(int index);

    // Page 1.
    void optTosser_Click(int index);
    void cmdSelectBase_Click();
    void cmdSelectSemaphore_Click();
    void cmdAdd_Click(int index);
    void cmdDel_Click(int index);
    void cboNames_Click(int index);

    // Page 2.
    void FillColors(int index);
    void SetColors(int index);
    void cboColorsSheme_Click(int index);
    void cmdAddColor_Click();
    void cmdDelColor_Click();
    void colourButton_Click(ShemeColour which);
    qint32 buttonColour(ShemeColour which) const { return m_colours[which]; }
    void Preview();

    // Page 3.
    void mnuNetmailAdd_Click();
    void mnuNetmailDel_Click();
    void chkFlags_Click(int index);
    void CheckedFlags(qint32 word);
    qint32 NetmailFlagWord() const { return m_flagWord; }

    // Page 4.
    void cmdAddSymbol_Click();
    void cmdEditSymbol_Click();
    void cmdDelSymbol_Click();

    // Page 5.
    QString GetFontString(QLabel *label);
    void SetFontAttr(QLabel *label);
    void cmdSelectFont_Click(int index);

    // Page 6 and 7.
    void npText_Change(QLineEdit *box);
    void chkExtProcess_Click();

    // Page 8: a drop on the frame of the hot-key rows from `source`.
    void fraKeyActions_DragDrop(QObject *source);
    void lblActions_RightClick(int row);
    int HotKeyCount() const { return m_hotKeyCount; }

    // What the controls hold, as the model's data.
    OptionsData collect() const;

    // The six lines of the preview.
    static QString SampleText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void build();
    QWidget *buildMain();
    QWidget *buildColours();
    QWidget *buildNetmail();
    QWidget *buildReplacements();
    QWidget *buildFonts();
    QWidget *buildNp();
    QWidget *buildProcess();
    QWidget *buildHotKeys();
    QWidget *buildTemplate();

    void apply(const OptionsData &d);
    void fillTossers(qint32 tosserId);
    void enableApply();
    void setButtonColour(ShemeColour which, qint32 colour);
    void setHotKeyRow(int row, const QString &key, const QString &action);
    void ensureHotKeyRow(int row);
    void destroyHotKeyRow();
    void destroyExtraHotKeyRows();
    // The keyboard's drop and right click: Enter in the drag box adds the key
    // as a drop does; Delete (or the menu key) on a row's label removes it.
    void addHotKeyByKeyboard();
    void removeHotKeyByKeyboard(int row);
    void nameHotKeyRow(int row);
    // The folder list's menu at a point of the screen; by a key, on its first entry.
    void netmailMenu(const QPoint &global, bool byKey);
    void netmailMenuByKey();
    int selectedListEntry(QComboBox *box) const;
    void reportFailure(const QString &location, qint32 number, const QString &description);

    bool m_loading = false;

    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_import = nullptr;

    // Page 1.
    QLineEdit *m_mainAddress = nullptr;
    QComboBox *m_names = nullptr;
    QComboBox *m_akas = nullptr;
    QLineEdit *m_semaphore = nullptr;
    QLineEdit *m_basePath = nullptr;
    QGroupBox *m_tosserFrame = nullptr;
    QVBoxLayout *m_tosserLayout = nullptr;
    QButtonGroup *m_tosserGroup = nullptr;
    QList<QRadioButton *> m_tossers;

    // Page 2.
    QComboBox *m_shemes = nullptr;
    QList<NamedSheme> m_shemeRecords;
    std::array<QPushButton *, ShemeColourCount> m_colourButtons{};
    ColorShemeRecord m_colours = ColorSheme::ButtonsBeforeScheme();
    QTextEdit *m_sample = nullptr;

    // Page 3.
    QTreeWidget *m_netmail = nullptr;
    QRadioButton *m_netmailTop = nullptr;
    QRadioButton *m_netmailBottom = nullptr;
    std::array<QCheckBox *, 6> m_flags{};
    qint32 m_flagWord = 0;

    // Page 4.
    QTreeWidget *m_replacements = nullptr;

    // Page 5.
    std::array<QLabel *, FontCount> m_fontLabels{};

    // Page 6.
    QLineEdit *m_npPrefix = nullptr;
    QLineEdit *m_stopped = nullptr;
    QLineEdit *m_uptime = nullptr;
    QLineEdit *m_notLoading = nullptr;
    QCheckBox *m_npEnabled = nullptr;
    QCheckBox *m_uptimeEnabled = nullptr;
    QLineEdit *m_example = nullptr;

    // Page 7.
    QCheckBox *m_extProcess = nullptr;
    QLineEdit *m_extProcessPath = nullptr;
    QLineEdit *m_extProcessParams = nullptr;
    QRadioButton *m_startAlways = nullptr;
    QRadioButton *m_startOnChange = nullptr;

    // Page 8.
    QWidget *m_hotKeysPage = nullptr;
    QComboBox *m_hotKeyBox = nullptr;
    QLineEdit *m_dragKey = nullptr;
    QGroupBox *m_keyActions = nullptr;
    QGridLayout *m_keyActionsLayout = nullptr;
    QList<QLabel *> m_actionLabels;
    QList<QLineEdit *> m_actionTexts;
    int m_hotKeyCount = 0;
    bool m_paintingDrop = false; // the drop area draws its focus frame over itself

    // Page 9.
    std::array<QLineEdit *, TemplateCount> m_templates{};
};
