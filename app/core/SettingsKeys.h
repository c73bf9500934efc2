#pragma once
// Every section and key of the settings store with its default, in one place.
// Where two readers pass different defaults, the second is named after its reader.
#include <QString>
#include <QStringList>

struct SettingKey {
    const char *section;
    const char *key;
    const char *defaultValue; // UTF-8
    QString sectionName() const { return QString::fromUtf8(section); }
    QString keyName() const { return QString::fromUtf8(key); }
    QString defaultText() const { return QString::fromUtf8(defaultValue); }
};

// A list stored as one value per element: key followed by its number.
struct SettingList {
    const char *section;
    const char *prefix;
    int first;
    QString keyAt(int n) const { return QString::fromUtf8(prefix) + QString::number(n); }
};

namespace Settings {

// Reads a key with the table's default, or with the reader's own default.
QString Get(const SettingKey &k);
QString Get(const SettingKey &k, const QString &readerDefault);
bool Save(const SettingKey &k, const QString &value);
// Elements from the list's first number up to the first empty or missing one.
QStringList ReadList(const SettingList &list);
// The folder that receives netmail written outside a netmail area (the editor's
// netmail, copy and move): "Netmail Dir" when set, else the first numbered
// folder ("Netmail Dir0", as the settings window stores it), else the default.
QString NetmailFolder();

namespace Sections {
inline constexpr const char *Options = "Options";
inline constexpr const char *Process = "Options\\Process";
inline constexpr const char *Shemes = "Options\\Shemes";
inline constexpr const char *Replacments = "Options\\Replacments";
inline constexpr const char *HotKeys = "Options\\HotKeys";
inline constexpr const char *Template = "Options\\Template";
inline constexpr const char *Fonts = "Fonts";
inline constexpr const char *ScreenMain = "Screen\\Main";
inline constexpr const char *ScreenEditor = "Screen\\Editor";
inline constexpr const char *LastRead = "LastRead";
inline constexpr const char *LastReadEchos = "LastRead\\Echos";
inline constexpr const char *SearchTop = "Search\\top";
} // namespace Sections

using namespace Sections;

// Options
inline constexpr SettingList UserName{Options, "UserName", 0};
inline constexpr SettingKey UserName0{Options, "UserName0", "SysOp"};          // main window's lists
inline constexpr SettingKey UserName0Editor{Options, "UserName0", ""};         // editor, settings dialog
inline constexpr SettingKey MainAddress{Options, "MainAddress", ""};
inline constexpr SettingKey MainAddressEchoReader{Options, "MainAddress", "unknown"};
inline constexpr SettingList AkA{Options, "AkA", 0};
inline constexpr SettingKey Semaphore{Options, "Semaphore", ""};
inline constexpr SettingKey Imported{Options, "Imported", "0"};
inline constexpr SettingKey cfgMsgBase{Options, "cfgMsgBase", ""};
inline constexpr SettingKey TosserId{Options, "TosserId", "0"};
inline constexpr SettingList NetmailDir{Options, "Netmail Dir", 0};
inline constexpr SettingList NetmailName{Options, "Netmail Name", 0}; // default "Netmail" + n
inline constexpr SettingKey NetmailDirPlain{Options, "Netmail Dir", "C:\\T-Mail\\Mail"};
inline constexpr SettingKey NetmailFlags{Options, "Netmail Flags", "385"};       // flag buttons, settings dialog
inline constexpr SettingKey NetmailFlagsSaving{Options, "Netmail Flags", "289"}; // editor's saving, copy and move
inline constexpr SettingKey NetmailPosition{Options, "NetmailPosition", "Bottom"};
inline constexpr SettingKey MailListView{Options, "MailListView", "TreeView"};
inline constexpr SettingKey MainFormEffect{Options, "MainFormEffect", "1"};
inline constexpr SettingKey DefaultColorSheme{Options, "DefaultColorSheme", "0"};
inline constexpr SettingKey MainTextColor{Options, "MainTextColor", "12632256"};
inline constexpr SettingKey MainTextColorEditor{Options, "MainTextColor", "0"};
inline constexpr SettingKey BackMessageColor{Options, "BackMessageColor", "0"};
inline constexpr SettingKey BackMessageColorEditor{Options, "BackMessageColor", "16777215"};
inline constexpr SettingKey AlienCitatColor{Options, "AlienCitatColor", "65535"};
inline constexpr SettingKey MyCitatColor{Options, "MyCitatColor", "16777215"};
inline constexpr SettingKey MyMessagesColor{Options, "MyMessagesColor", "-2147483646"};
inline constexpr SettingKey TaglineColor{Options, "TaglineColor", "16777215"};
inline constexpr SettingKey TirlineColor{Options, "TirlineColor", "255"};
inline constexpr SettingKey OriginColor{Options, "OriginColor", "16777215"};
inline constexpr SettingKey msgModeratorColor{Options, "msgModeratorColor", "65280"};
inline constexpr SettingKey msgRulesColor{Options, "msgRulesColor", "&H40FF00"};
inline constexpr SettingKey msgBoldColor{Options, "msgBoldColor", "16777215"};
inline constexpr SettingKey NpEnabled{Options, "NpEnabled", "0"};
inline constexpr SettingKey UptimeEnabled{Options, "UptimeEnabled", "1"};
inline constexpr SettingKey NpPrefix{Options, "NpPrefix", "np:"};
inline constexpr SettingKey Stopped{Options, "Stopped", "Winamp Stopped"};
inline constexpr SettingKey Uptime{Options, "Uptime", "Uptime:"};
inline constexpr SettingKey NotLoading{Options, "NotLoading", "Winamp Not Found!"};
inline constexpr SettingKey StartupPluginHack{Options, "StartupPluginHack", "0"};
inline constexpr SettingKey Tembix{Options, "Tembix", "0"};
inline constexpr SettingKey UpdateServer{Options, "UpdateServer", ""};

// Options\Process
inline constexpr SettingKey ExtProcess{Process, "ExtProcess", ""};
inline constexpr SettingKey ExtProcessParams{Process, "ExtProcessParams", ""};
inline constexpr SettingKey AllowExternal{Process, "AllowExternal", "0"};
inline constexpr SettingKey StartUpType{Process, "StartUpType", "1"};

// Options\Shemes
inline constexpr SettingList ShemeName{Shemes, "ShemeName", 0};
inline constexpr SettingKey ShemeName0{Shemes, "ShemeName0", "Golded"};
inline constexpr SettingList Sheme{Shemes, "Sheme", 0};
inline constexpr const char *ShemeDefault = "65535 0 12632256 255 16777215 4259584 16777215 255 16777215 -2147483646";

// Options\Replacments (from 1)
inline constexpr SettingList Replacment{Replacments, "Replacment", 1};
inline constexpr const char *Replacment1SettingsDefault = "Н H";

// Options\HotKeys
inline constexpr SettingKey HotKeysCount{HotKeys, "Count", ""};
inline constexpr SettingList HotKey{HotKeys, "Key", 0};
inline constexpr SettingList HotKeyAction{HotKeys, "Action", 0};
inline constexpr const char *HotKeySettingsDefault = "Ctrl + x";

// Options\Template
inline constexpr SettingKey Greeting{Template, "Greeting", "Glad To Read You, @TFName !"};
inline constexpr SettingKey Changed{Template, "Changed", "*** Изменено непреднамеренно @CName ***"};
inline constexpr SettingKey Quote{Template, "Quote", "Стучал как-то по клаве некто @OName и достучался он до @DName:"};
inline constexpr SettingKey Moved{Template, "Moved", "*** Ответ на мессагу закинутую и зачитанную до битиков в арию @OEcho"};
inline constexpr SettingKey Signature{Template, "Signature", "Пока,@TFName!!! С вами был,есть и будет:@CName"};
inline constexpr SettingKey TagLine{Template, "TagLine", ""};
inline constexpr SettingKey TirLine{Template, "TirLine", ""}; // default: the application title
inline constexpr SettingKey GoldedTemplate{Template, "GoldedTemplate", "0"};
inline constexpr SettingKey FileInsertQuoteBegin{Template, "FileInsertQuoteBegin", "---Past Here---"};
inline constexpr SettingKey FileInsertQuoteEnd{Template, "FileInsertQuoteEnd", "---End Here---"};
inline constexpr SettingKey FileInsertPlainBegin{Template, "FileInsertPlainBegin", "---Past Here---"};
inline constexpr SettingKey FileInsertPlainEnd{Template, "FileInsertPlainEnd", "---End Here---"};

// Fonts
inline constexpr SettingKey EcholistFont{Fonts, "EcholistFont", "Times New Roman - Regular - 8pt"};
inline constexpr SettingKey TreeViewFont{Fonts, "TreeViewFont", "MS Sans Serif - Regular - 8pt"};
inline constexpr SettingKey MainTextViewFont{Fonts, "MainTextViewFont", "MS Sans Serif - Regular - 8pt"};
inline constexpr SettingKey EditorWindowFont{Fonts, "EditorWindowFont", "Times - Regular - 8pt"};
inline constexpr SettingKey FromFont{Fonts, "FromFont", "Arial - Bold - 8pt"};
inline constexpr SettingKey ToFont{Fonts, "ToFont", "Arial - Bold - 8pt"};
inline constexpr SettingKey SubjFont{Fonts, "SubjFont", "Arial - Bold Italic - 8pt"};

// Screen\Main and Screen\Editor: X, Y, Width, Height, WindowState (defaults from the window),
// ELSplitter, TVSplitter, MailList_ColumnHeader<n> from 1 (default 2000).
inline constexpr SettingList MailListColumnHeader{ScreenMain, "MailList_ColumnHeader", 1};
inline constexpr const char *MailListColumnDefault = "2000";

// LastRead
inline constexpr SettingKey LastReadEcho{LastRead, "Echo", "Netmail"};

// Search\top
inline constexpr SettingKey SearchCount{SearchTop, "count", "0"};
inline constexpr SettingList SearchText{SearchTop, "s ", 1}; // "s 1", "s 2", ...

} // namespace Settings
