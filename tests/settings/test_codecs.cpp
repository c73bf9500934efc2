// Scheme texts, stored colours and font texts both ways.
#include "ColorSheme.h"
#include "FontText.h"
#include "VbColor.h"
#include "VbError.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

TEST(ShemeCodec, StoredTextToTenColours)
{
    const qint32 mine = qint32(0x80000002u);
    const struct {
        const char *what;
        const char *text;
        ColorShemeRecord colours;
    } cases[] = {
        {"the default scheme", "65535 0 12632256 255 16777215 4259584 16777215 255 16777215 -2147483646",
         {65535, 0, 12632256, 255, 16777215, 4259584, 16777215, 255, 16777215, mine}},
        {"ten numbers in their order", "1 2 3 4 5 6 7 8 9 10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"nine numbers: own messages get the system colour", "1 2 3 4 5 6 7 8 9", {1, 2, 3, 4, 5, 6, 7, 8, 9, mine}},
        {"eleven numbers: the first nine", "1 2 3 4 5 6 7 8 9 10 11", {1, 2, 3, 4, 5, 6, 7, 8, 9, mine}},
        {"negative plain numbers", "-1 -2 3 4 5 6 7 8 9 10", {-1, -2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ColorSheme::Parse(QString::fromUtf8(c.text)), c.colours);
    }
    EXPECT_EQ(ColorSheme::DefaultRecord(), cases[0].colours);
}

TEST(ShemeCodec, TextsThatAreNoScheme)
{
    const char *cases[] = {
        "1 2 3 4 5 6 7 8",            // eight numbers
        "",                           // nothing
        "1 2 3 4 5 six 7 8 9 10",     // a word
        "1  2 3 4 5 6 7 8 9 10",      // a double blank splits into an empty part
        "1 2 3 4 5 6 7 8 9 99999999999", // out of range
        "nan 2 3 4 5 6 7 8 9 10",     // read as a floating value, no number
        "1 2 3 4 5 6 7 8 9 inf",
        "1 2 3 4 1e20 6 7 8 9 10",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ColorSheme::Parse(QString::fromUtf8(text)), VbError);
    }
}

TEST(ShemeCodec, FormatsInTheStoredOrder)
{
    ColorShemeRecord r{};
    r[AlienCitat] = 65535;
    r[BackMessage] = 0;
    r[MainText] = 12632256;
    r[Moderator] = 255;
    r[MyCitat] = 16777215;
    r[Rules] = 4259584;
    r[Tagline] = 16777215;
    r[Tirline] = 255;
    r[Origin] = 16777215;
    r[MyMsgs] = qint32(0x80000002u);
    EXPECT_EQ(ColorSheme::Format(r), QStringLiteral("65535 0 12632256 255 16777215 4259584 16777215 255 16777215 -2147483646"));
    EXPECT_EQ(ColorSheme::Parse(ColorSheme::Format(r)), r);
}

TEST(ShemeCodec, ColourKeysAndTheirWriteOrder)
{
    QStringList written;
    for (ShemeColour c : ColorSheme::kKeyWriteOrder)
        written << ColorSheme::ColourKey(c);
    EXPECT_EQ(written, (QStringList{"AlienCitatColor", "MainTextColor", "msgModeratorColor", "BackMessageColor",
                                    "MyCitatColor", "MyMessagesColor", "msgRulesColor", "TaglineColor", "TirlineColor",
                                    "OriginColor"}));
}

TEST(StoredColour, PlainColoursBothWays)
{
    const struct {
        qint32 stored;
        QColor colour;
    } cases[] = {
        {0x000000FF, QColor(255, 0, 0)},
        {0x0000FF00, QColor(0, 255, 0)},
        {0x00FF0000, QColor(0, 0, 255)},
        {12632256, QColor(192, 192, 192)},
        {0, QColor(0, 0, 0)},
        {0x00FFFFFF, QColor(255, 255, 255)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(VbColor::toQColor(c.stored), c.colour);
        EXPECT_EQ(VbColor::fromQColor(c.colour), c.stored);
        EXPECT_FALSE(VbColor::paletteRole(c.stored));
    }
}

TEST(StoredColour, SystemColoursAreThePalettesRoles)
{
    const struct {
        quint32 stored;
        QPalette::ColorRole role;
        bool firstForRole; // the number that stands for the role
    } cases[] = {
        {0x80000002u, QPalette::Highlight, true},
        {0x80000005u, QPalette::Base, true},
        {0x80000008u, QPalette::Text, true},
        {0x8000000Fu, QPalette::Button, true},
        {0x80000014u, QPalette::Light, true},
        {0x8000000Du, QPalette::Highlight, false},
        {0x80000000u, QPalette::WindowText, false}, // an index without a role of its own
    };
    const QPalette pal = QGuiApplication::palette();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const qint32 stored = qint32(c.stored);
        EXPECT_TRUE(VbColor::isSystemColour(stored));
        EXPECT_EQ(VbColor::paletteRole(stored), c.role);
        EXPECT_EQ(VbColor::toQColor(stored), pal.color(c.role));
        if (c.firstForRole) {
            EXPECT_EQ(VbColor::systemColour(c.role), stored);
        }
    }
    EXPECT_FALSE(VbColor::systemColour(QPalette::Shadow));
}

TEST(FontTextCodec, FontToText)
{
    const struct {
        const char *face;
        bool bold, italic;
        double size;
        const char *text;
    } cases[] = {
        {"Arial", true, false, 10.5, "Arial - Bold - 10pt"},
        {"Times New Roman", false, false, 8, "Times New Roman - Regular - 8pt"},
        {"Arial", true, true, 8.9, "Arial - Bold Italic - 8pt"},
        {"Courier New", false, true, 12, "Courier New - Italic - 12pt"},
        {"Arial", false, false, 1e20, "Arial - Regular - 2160pt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FontText::ToText(QString::fromUtf8(c.face), c.bold, c.italic, c.size), QString::fromUtf8(c.text));
    }
}

TEST(FontTextCodec, TextToFont)
{
    const struct {
        const char *text;
        const char *face;
        bool bold, italic;
        double size; // 0: not read
        bool ok;
    } cases[] = {
        {"Times New Roman - Regular - 8pt", "Times New Roman", false, false, 8, true},
        {"Courier New - bold italic - 12pt", "Courier New", true, true, 12, true},
        {"Arial - BOLD - 9pt", "Arial", true, false, 9, true},
        {"Arial - Italic - 10.5pt", "Arial", false, true, 10.5, true},
        {"Arial - Bold", "Arial", true, false, 0, false},
        {"Arial", "Arial", false, false, 0, false},
        {"Arial - Bold - big", "Arial", true, false, 0, false},
        {"Arial - Bold - 0pt", "Arial", true, false, 0, false},
        {"Face - With - Dash - Bold - 8pt", "Face", false, false, 0, false},
        {"Arial - Bold - 2160pt", "Arial", true, false, 2160, true},
        {"Arial - Bold - 2161pt", "Arial", true, false, 0, false},
        {"Arial - Bold - 1e20pt", "Arial", true, false, 0, false},
        {"Arial - Bold - nanpt", "Arial", true, false, 0, false},
        {"Arial - Bold - -infpt", "Arial", true, false, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const FontText::Attributes a = FontText::Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(a.face, QString::fromUtf8(c.face));
        EXPECT_EQ(a.bold, c.bold);
        EXPECT_EQ(a.italic, c.italic);
        EXPECT_EQ(a.hasSize, c.size > 0);
        if (c.size > 0) {
            EXPECT_DOUBLE_EQ(a.pointSize, c.size);
        }
        EXPECT_EQ(a.ok, c.ok);
    }
}

TEST(FontTextCodec, WindowsFacesKeepTheirNameAndFallBackByKind)
{
    const struct { const char *face; const char *fallback; QFont::StyleHint hint; } cases[] = {
        {"Terminal", "DejaVu Sans Mono", QFont::TypeWriter},
        {"Courier New", "DejaVu Sans Mono", QFont::TypeWriter},
        {"Times New Roman", "DejaVu Serif", QFont::Serif},
        {"MS Sans Serif", "DejaVu Sans", QFont::SansSerif},
        {"Arial", "DejaVu Sans", QFont::SansSerif},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.face);
        QFont f;
        FontText::SetFace(f, QString::fromLatin1(c.face));
        EXPECT_EQ(f.families(), QStringList({QString::fromLatin1(c.face), QString::fromLatin1(c.fallback)}));
        EXPECT_EQ(f.family(), QString::fromLatin1(c.face));
        EXPECT_EQ(f.styleHint(), c.hint);
    }
}

TEST(FontTextCodec, ApplySwitchesBoldAndItalicOnOnly)
{
    QFont base;
    base.setBold(true);
    base.setPointSizeF(20);
    bool ok = true;
    const QFont f = FontText::Apply(base, QStringLiteral("Arial - Regular - 9pt"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(f.family(), QStringLiteral("Arial"));
    EXPECT_TRUE(f.bold());
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 9);
    // A text that fails at the size keeps the face and style it read.
    const QFont g = FontText::Apply(QFont(), QStringLiteral("Courier New - Italic - huge"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(g.family(), QStringLiteral("Courier New"));
    EXPECT_TRUE(g.italic());
    // A stored text becomes a font without the base's style.
    const QFont h = FontText::ToQFont(QStringLiteral("Terminal - Regular - 9pt"), base);
    EXPECT_FALSE(h.bold());
    EXPECT_EQ(FontText::ToText(h), QStringLiteral("Terminal - Regular - 9pt"));
}
