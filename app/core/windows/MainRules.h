#pragma once
// Rules of the main window that need no widget: the pane layout, the texts of
// the stored settings, the title, the exit-program decision and the key codes.
// Lengths are twips (1/1440 inch) held in 32 bits, so big screens do not wrap.
#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

namespace MainRules {

// ---- layout ----
struct LayoutInput {
    qint32 W = 0, H = 0;         // inner size of the window (without menu bar)
    qint32 CB = 0, SB = 0;       // heights of the cool bar and the status bar
    qint32 PixelTwipsX = 15, PixelTwipsY = 15;
    bool minimized = false;
    bool echoListVisible = true;
    bool picture1Visible = true;
    QString listMode;            // "Options" "MailListView"
    qint32 AreaPaneWidth = 0, ListPaneHeight = 0;
    QRect listPane;              // current place of Picture1 and the two lists
    qint32 prBarW = 0, prBarH = 0;
};

struct LayoutResult {
    bool applied = false;        // false: minimised, nothing changes
    qint32 AreaPaneWidth = 0, ListPaneHeight = 0;
    std::optional<bool> showEchoList;
    // Visibility changes of the list pane: Picture1, MailList, MailList2.
    std::optional<bool> showPicture1, showMailList, showMailList2;
    QRect echoList, splitter1;
    std::optional<QRect> listPane; // unset: the panes keep their place
    QPoint prBar;                  // inside Picture1
    QPoint viewerPos;
    qint32 viewerH = 0;
    qint32 viewerW = 0;
    bool viewerWSet = false;
    std::optional<QRect> splitter2;
};

LayoutResult ArrangeControls(const LayoutInput &in);

// ---- stored numbers ----
// Geometry and splitters are stored with a leading blank before a value that
// is not negative (" 120", "-5"); column widths without it.
QString StoredNumber(qint64 value);
// Reads such a number; blanks around it are allowed. nullopt for no number.
std::optional<qint64> ReadStoredNumber(const QString &text);

// ---- settings texts ----
// A colour text: decimal or "&H" hexadecimal, signed 32-bit. Throws VbError
// (13 not a number, 6 out of range).
qint32 ColorFromText(const QString &text);

// "Name - Style - 8pt" as FontText reads it. Throws VbError 9 when the text has
// fewer than three parts, 13 when the size is not a number.
struct FontSpec {
    QString name;
    bool bold = false, italic = false;
    double size = 8;
};
FontSpec ParseFontText(const QString &text);
// The desktop font for a parsed font text (FontText::SetFace); a size of 0 or less keeps the default.
QFont ToQFont(const FontSpec &spec);

// ---- title ----
QString AppTitle(int major, int minor, int revision);

// ---- external program at exit ----
struct AreaCount {
    QString name;
    qint32 type = 0;
    std::function<qint32()> current; // MessageCountByEcho of the area's base
};
// True when the external program is to be started. storedCount(name, default)
// reads "LastRead\Echos".
bool ShouldStartExternal(const QString &allowExternal, const QString &startUpType, const QString &extProcess,
                         const std::vector<AreaCount> &areas,
                         const std::function<QString(const QString &, const QString &)> &storedCount);

// ---- keys ----
// Windows virtual-key code of a Qt key event (0 for keys the window does not name).
int VirtualKey(int qtKey, Qt::KeyboardModifiers mods);
// Shift state as a bit set: 1 Shift, 2 Ctrl, 4 Alt.
int ShiftState(Qt::KeyboardModifiers mods);

namespace Vk {
constexpr int Enter = 13, Escape = 27, PageUp = 33, PageDown = 34, Left = 37, Up = 38, Right = 39, Down = 40,
              Insert = 45, Delete = 46, Num2 = 98, Num4 = 100, Num6 = 102, Num8 = 104, Multiply = 106, Add = 107,
              Subtract = 109, F2 = 113, F4 = 115, F5 = 116;
}

} // namespace MainRules
