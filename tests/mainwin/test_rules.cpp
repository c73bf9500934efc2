// Rules of the main window without widgets: layout, stored numbers, settings
// texts, the title, the exit program and the key codes.
#include "MainRules.h"
#include "SettingsKeys.h"
#include "VbError.h"
#include "modCommon.h"

#include <gtest/gtest.h>

using namespace MainRules;

namespace {

// The starting window for the ArrangeControls tests, measured in twips, 15 to a pixel as the big
// screen case below multiplies them. Every case takes a new copy and changes a few fields, so the
// numbers expected below can be worked out from these values. The visibility flags keep their
// defaults, under which this window needs no pane shown or hidden.
LayoutInput base()
{
    LayoutInput in;
    in.W = 9000;
    in.H = 6000;
    in.CB = 600;
    in.SB = 300;
    in.AreaPaneWidth = 3525;
    in.ListPaneHeight = 3000;
    in.listMode = QStringLiteral("TreeView");
    // The former place of the list pane, made tiny on purpose. It counts when the window is too
    // narrow for a new one: the progress panel is then centred in this rectangle, at (3 - 0) / 2 =
    // 1 and (4 - 0) / 2 = 2.
    in.listPane = QRect(1, 2, 3, 4);
    return in;
}

} // namespace

TEST(ArrangeControls, PlacesThePanes)
{
    const LayoutResult r = ArrangeControls(base());
    ASSERT_TRUE(r.applied);
    // The height is what the two bars leave: 6000 - 600 - 300 = 5100. The right panes start 45
    // twips past the area list, at 3525 + 45 = 3570, and are 9000 - 3570 = 5430 wide. The splitter
    // is 60 wide, so it overlaps them by 15.
    EXPECT_EQ(r.echoList, QRect(0, 600, 3525, 5100));
    EXPECT_EQ(r.splitter1, QRect(3525, 600, 60, 5100));
    ASSERT_TRUE(r.listPane);
    EXPECT_EQ(*r.listPane, QRect(3570, 600, 5430, 3000));
    // The viewer starts 45 below the list pane, at 600 + 3000 + 45 = 3645, and ends at the status
    // bar: 6000 - 300 - 3645 = 2055. The second splitter covers that gap with 15 twips to spare on
    // both sides, from 3585 to 3660.
    EXPECT_EQ(r.viewerPos, QPoint(3570, 3645));
    EXPECT_EQ(r.viewerH, 2055);
    EXPECT_EQ(r.viewerW, 5430);
    ASSERT_TRUE(r.splitter2);
    EXPECT_EQ(*r.splitter2, QRect(3570, 3585, 5430, 75));
    // These are optionals, so a false here means that no value is set and the pane is left as it
    // is. An order to hide a pane is a set optional holding false, which the cases below compare
    // in full.
    EXPECT_FALSE(r.showEchoList);
    EXPECT_FALSE(r.showPicture1);
}

TEST(ArrangeControls, HideRulesAndClamps)
{
    // One case changes the starting window and then checks the parts of the result that the change
    // touches. What it does not check is not promised to stay the same.
    struct Case {
        const char *what;
        std::function<void(LayoutInput &)> change;
        std::function<void(const LayoutResult &)> check;
    };
    const Case cases[] = {
        {"minimised: nothing", [](LayoutInput &in) { in.minimized = true; },
         [](const LayoutResult &r) { EXPECT_FALSE(r.applied); }},
        {"area list at the left edge hides", [](LayoutInput &in) { in.AreaPaneWidth = 30; },
         [](const LayoutResult &r) {
             // The width comes back raised to 45 twips, three pixels, although 30 went in. The
             // caller needs the corrected width as well as the order to hide the list.
             EXPECT_EQ(r.AreaPaneWidth, 45);
             EXPECT_EQ(r.showEchoList, std::optional<bool>(false));
         }},
        {"area list exactly three pixels hides", [](LayoutInput &in) { in.AreaPaneWidth = 45; },
         [](const LayoutResult &r) { EXPECT_EQ(r.showEchoList, std::optional<bool>(false)); }},
        {"hidden area list dragged out shows", [](LayoutInput &in) { in.echoListVisible = false; },
         [](const LayoutResult &r) { EXPECT_EQ(r.showEchoList, std::optional<bool>(true)); }},
        {"list pane taller than the window shrinks", [](LayoutInput &in) { in.H = 3000; },
         [](const LayoutResult &r) { EXPECT_EQ(r.ListPaneHeight, 3000 - 600 - 300 - 90); }},
        {"list pane collapsed hides the panel and both lists", [](LayoutInput &in) { in.ListPaneHeight = 10; },
         [](const LayoutResult &r) {
             EXPECT_EQ(r.ListPaneHeight, 45);
             EXPECT_EQ(r.showPicture1, std::optional<bool>(false));
             EXPECT_EQ(r.showMailList, std::optional<bool>(false));
             EXPECT_EQ(r.showMailList2, std::optional<bool>(false));
         }},
        {"collapsed pane dragged open shows the tree", [](LayoutInput &in) { in.picture1Visible = false; },
         [](const LayoutResult &r) {
             EXPECT_EQ(r.showPicture1, std::optional<bool>(true));
             EXPECT_EQ(r.showMailList, std::optional<bool>(true));
             // The list of the other mode gets no order at all, neither show nor hide; the flat
             // list case below expects the same the other way round.
             EXPECT_FALSE(r.showMailList2);
         }},
        {"... or the flat list",
         [](LayoutInput &in) {
             in.picture1Visible = false;
             in.listMode = QStringLiteral("ListView");
         },
         [](const LayoutResult &r) {
             EXPECT_FALSE(r.showMailList);
             EXPECT_EQ(r.showMailList2, std::optional<bool>(true));
         }},
        {"area list wider than the window: right panes keep their place",
         [](LayoutInput &in) {
             // The area list alone is wider than the window, so nothing is left for the right
             // panes: the viewer's width stops at 0 instead of going negative, and the list pane
             // and second splitter have no new place.
             in.W = 3000;
             in.AreaPaneWidth = 4000;
         },
         [](const LayoutResult &r) {
             EXPECT_FALSE(r.listPane);
             EXPECT_EQ(r.viewerW, 0);
             EXPECT_FALSE(r.splitter2);
             EXPECT_EQ(r.prBar, QPoint((3 - 0) / 2, (4 - 0) / 2));
         }},
        {"window lower than its bars", [](LayoutInput &in) { in.H = 800; },
         [](const LayoutResult &r) {
             // 800 - 600 - 300 would be -100; the heights are held at 0.
             EXPECT_EQ(r.echoList.height(), 0);
             EXPECT_EQ(r.splitter1.height(), 0);
             EXPECT_EQ(r.viewerH, 0);
         }},
        {"big screen beyond 16-bit twips",
         [](LayoutInput &in) {
             // 3840 * 15 is 57600 twips, above the 32767 a signed 16-bit number can hold. The
             // expected viewer is 57600 - 40000 - 45 = 17555 wide and 32400 - 600 - 300 - 20000 -
             // 45 = 11455 high.
             in.W = 3840 * 15;
             in.H = 2160 * 15;
             in.AreaPaneWidth = 40000;
             in.ListPaneHeight = 20000;
         },
         [](const LayoutResult &r) {
             EXPECT_EQ(r.AreaPaneWidth, 40000);
             EXPECT_EQ(r.ListPaneHeight, 20000);
             EXPECT_EQ(r.viewerW, 3840 * 15 - 40000 - 45);
             EXPECT_EQ(r.viewerH, 2160 * 15 - 600 - 300 - 20000 - 45);
         }},
        {"progress panel centred", [](LayoutInput &in) { in.prBarW = 3000; in.prBarH = 601; },
         [](const LayoutResult &r) { EXPECT_EQ(r.prBar, QPoint((5430 - 3000) / 2, (3000 - 601) / 2)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LayoutInput in = base();
        c.change(in);
        c.check(ArrangeControls(in));
    }
}

TEST(StoredNumbers, LeadingBlankBeforeNonNegative)
{
    // Zero counts as non-negative and gets the blank too. The reader below has to take both forms,
    // because settings may hold a number with or without it.
    EXPECT_EQ(StoredNumber(120), QStringLiteral(" 120"));
    EXPECT_EQ(StoredNumber(0), QStringLiteral(" 0"));
    EXPECT_EQ(StoredNumber(-5), QStringLiteral("-5"));
    EXPECT_EQ(StoredNumber(70000), QStringLiteral(" 70000"));
    EXPECT_EQ(ReadStoredNumber(QStringLiteral(" 2")), std::optional<qint64>(2));
    EXPECT_EQ(ReadStoredNumber(QStringLiteral("-7")), std::optional<qint64>(-7));
    EXPECT_EQ(ReadStoredNumber(QStringLiteral("40000")), std::optional<qint64>(40000));
    EXPECT_FALSE(ReadStoredNumber(QStringLiteral("abc")));
    // An empty setting gives no value instead of 0, so a caller can tell a number that was not
    // stored from a stored zero.
    EXPECT_FALSE(ReadStoredNumber(QString()));
}

TEST(SettingsTexts, Colours)
{
    // An error of 0 marks a text that has to convert. The second row is a signed number whose bits
    // are wanted: -2147483646 is 0x80000002 as 32 bits. A number out of range is an Overflow,
    // while a word, "nan" and "-inf" are a TypeMismatch.
    const struct { const char *text; qint32 value; int error; } cases[] = {
        {"&H40FF00", 0x40FF00, 0},
        {"-2147483646", qint32(0x80000002), 0},
        {"65280", 65280, 0},
        {"green", 0, VbErr::TypeMismatch},
        {"99999999999", 0, VbErr::Overflow},
        {"1e20", 0, VbErr::Overflow},
        {"nan", 0, VbErr::TypeMismatch},
        {"-inf", 0, VbErr::TypeMismatch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(ColorFromText(QString::fromLatin1(c.text)), c.value);
            // Reached when nothing was thrown, so a text that should have failed but converted is
            // caught here. A good text that throws is caught in the handler, where its number is
            // compared with 0.
            EXPECT_EQ(c.error, 0);
        } catch (const VbError &e) {
            EXPECT_EQ(e.number, c.error);
        }
    }
}

TEST(SettingsTexts, Fonts)
{
    // The parts are separated by " - ": name, style and size with "pt". The style is read without
    // regard to case, and the last row expects a style of two words to set both flags, even
    // "Regular Oblique".
    const struct { const char *text; const char *name; bool bold, italic; double size; } cases[] = {
        {"Times New Roman - Regular - 8pt", "Times New Roman", false, false, 8},
        {"Arial - Bold - 10pt", "Arial", true, false, 10},
        {"Arial - Italic - 9pt", "Arial", false, true, 9},
        {"Arial - Bold Italic - 12pt", "Arial", true, true, 12},
        {"Courier New - bold - 8.25pt", "Courier New", true, false, 8.25},
        {"Tahoma - Regular Oblique - 8pt", "Tahoma", true, true, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const FontSpec f = ParseFontText(QString::fromLatin1(c.text));
        EXPECT_EQ(f.name, QString::fromLatin1(c.name));
        EXPECT_EQ(f.bold, c.bold);
        EXPECT_EQ(f.italic, c.italic);
        EXPECT_DOUBLE_EQ(f.size, c.size);
    }
    EXPECT_THROW(ParseFontText(QStringLiteral("Arial - Bold")), VbError);
    // Sizes that no font takes fail as a word does; converting them would be undefined.
    const struct { const char *text; qint32 number; } bad[] = {
        {"Arial - Bold", 9}, {"Arial", 9}, {"Arial - Bold - big", 13}, {"Arial - Bold - 1e20pt", 13},
        {"Arial - Bold - nanpt", 13}, {"Arial - Bold - infpt", 13}, {"Arial - Bold - -1e300pt", 13}};
    // Error 9 stands for a missing part and 13 for a size that is there but cannot be used.
    // "1e20pt" is a readable number and still gives 13, since it is far beyond a font size.
    for (const auto &b : bad) {
        SCOPED_TRACE(b.text);
        try {
            ParseFontText(QString::fromLatin1(b.text));
            ADD_FAILURE() << "no error";
        } catch (const VbError &e) {
            EXPECT_EQ(e.number, b.number);
        }
    }
    // A size of nothing keeps the default size of the font.
    EXPECT_GT(ToQFont(ParseFontText(QStringLiteral("Arial - Bold - 0pt"))).pointSizeF(), 0);
    EXPECT_EQ(ToQFont(ParseFontText(QStringLiteral("Arial - Bold - 10pt"))).pointSizeF(), 10.0);
}

TEST(Title, VersionParts)
{
    EXPECT_EQ(AppTitle(1, 1, 967), QStringLiteral("Vellora 1.1 build 967"));
    EXPECT_EQ(AppTitle(1, 0, 1), QStringLiteral("Vellora 1.0 build 1"));
}

TEST(ExternalProgram, DecisionTable)
{
    // Stands in for the stored counts. A name it does not know gets the caller's default back,
    // which is how the "NEW" area comes to have no stored count.
    const auto stored = [](const QString &name, const QString &def) {
        if (name == QLatin1String("GREW"))
            return QStringLiteral("5");
        if (name == QLatin1String("SHRANK"))
            return QStringLiteral("50");
        if (name == QLatin1String("BAD"))
            return QStringLiteral("x");
        return def;
    };
    const auto area = [](const char *name, qint32 type, qint32 count) {
        return AreaCount{QString::fromLatin1(name), type, [count] { return count; }};
    };
    // With type "1" the program starts when an area now holds more messages than its stored count,
    // as 10 against the 5 stored for GREW. Type codes 2, 3 and 9 count, 1 does not. In the BAD row
    // the unreadable count must not end the search, because the area after it has grown from 5 to
    // 9.
    const struct {
        const char *what;
        const char *allow, *type, *program;
        std::vector<AreaCount> areas;
        bool start;
    } cases[] = {
        {"not allowed", "0", "0", "tosser", {}, false},
        {"always", "1", "0", "tosser", {}, true},
        {"always, no program", "1", "0", "", {}, false},
        {"grown JAM area", "1", "1", "tosser", {area("GREW", 3, 10)}, true},
        {"grown Squish area", "1", "1", "tosser", {area("GREW", 2, 10)}, true},
        {"grown FIPS area", "1", "1", "tosser", {area("GREW", 9, 10)}, true},
        {"grown *.MSG area does not count", "1", "1", "tosser", {area("GREW", 1, 10)}, false},
        {"shrunk area", "1", "1", "tosser", {area("SHRANK", 3, 10)}, false},
        {"no stored count", "1", "1", "tosser", {area("NEW", 3, 10)}, false},
        {"stored count no number", "1", "1", "tosser", {area("BAD", 3, 10), area("GREW", 3, 9)}, true},
        {"grown but no program", "1", "1", "", {area("GREW", 3, 10)}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShouldStartExternal(QString::fromLatin1(c.allow), QString::fromLatin1(c.type),
                                      QString::fromLatin1(c.program), c.areas, stored),
                  c.start);
    }
}

TEST(Keys, VirtualKeyCodes)
{
    // The keypad modifier decides: 8 on the keypad is 96 + 8 = 104, while 8 in the main row gives
    // 0, meaning no code the window handles. Return and the keypad's Enter share 13.
    const struct { int key; Qt::KeyboardModifiers mods; int vk; } cases[] = {
        {Qt::Key_F2, {}, 113}, {Qt::Key_F4, {}, 115}, {Qt::Key_F5, {}, 116}, {Qt::Key_Insert, {}, 45},
        {Qt::Key_Delete, {}, 46}, {Qt::Key_Return, {}, 13}, {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Escape, {}, 27}, {Qt::Key_Left, {}, 37}, {Qt::Key_Right, {}, 39}, {Qt::Key_Up, {}, 38},
        {Qt::Key_Down, {}, 40}, {Qt::Key_PageUp, {}, 33}, {Qt::Key_PageDown, {}, 34},
        {Qt::Key_Plus, Qt::KeypadModifier, 107}, {Qt::Key_Minus, Qt::KeypadModifier, 109},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 106}, {Qt::Key_8, Qt::KeypadModifier, 104},
        {Qt::Key_2, Qt::KeypadModifier, 98}, {Qt::Key_4, Qt::KeypadModifier, 100}, {Qt::Key_6, Qt::KeypadModifier, 102},
        {Qt::Key_Plus, {}, 0}, {Qt::Key_8, {}, 0}, {Qt::Key_A, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(VirtualKey(c.key, c.mods), c.vk);
    }
    // The result is a sum of bits, Shift 1, Control 2 and Alt 4, so Shift with Alt gives 5.
    EXPECT_EQ(ShiftState(Qt::ControlModifier), 2);
    EXPECT_EQ(ShiftState(Qt::ShiftModifier | Qt::AltModifier), 5);
}
