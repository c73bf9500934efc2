// The message colouring planner and its applier.
#include "CrLfPositions.h"
#include "MessageBase.h"
#include "TextColouring.h"
#include "modTextWork.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <gtest/gtest.h>

using modTextWork::PlanHinglite;

// Lets gtest print a span as numbers when a comparison fails. It has to stay outside the unnamed
// namespace, because gtest finds it through the namespace of ColourSpan itself.
std::ostream &operator<<(std::ostream &os, const ColourSpan &s)
{
    return os << "{" << s.start << "," << s.length << "," << s.colour << "," << s.styles << "}";
}

namespace {


// The spans after the whole-text one.
QList<ColourSpan> extraSpans(const HinglitePlan &p) { return p.spans.mid(1); }

constexpr int U = TextStyle::Underline, B = TextStyle::Bold, I = TextStyle::Italic, S = TextStyle::StrikeOut;

} // namespace

// Spans count UTF-16 units from the start of the text, with CR and LF included. In "a\r\n...
// tag\r\nb" the tagline runs from the LF at 2 to the LF at 11, hence {2, 10}. That is also why a
// tagline on the first line gets no colour, and why the second of two adjacent ones has no LF left
// to start with.
TEST(Hinglite, PassesOverTheText)
{
    const struct {
        const char *what;
        const char *text;
        QList<ColourSpan> spans;
    } cases[] = {
        {"plain text keeps the main colour", "Hello world\r\nsecond line\r\n", {}},
        {"address underlined", "at 2:5020/1234.56 now\r\n", {{3, 14, SlotOrigin, U}}},
        {"address without point", "x 1:261/38\r\n", {{2, 8, SlotOrigin, U}}},
        {"tagline from LF to LF", "a\r\n... tag\r\nb", {{2, 10, SlotTirline, 0}}},
        {"tagline as the first line is not coloured", "... tag\r\nb", {}},
        {"adjacent tagline lines: the LF is taken by the first", "a\r\n... one\r\n... two\r\nb",
         {{2, 10, SlotTirline, 0}}},
        {"tearline", "a\r\n--- x\r\n", {{2, 8, SlotTagline, 0}}},
        {"tearline as the last line without LF is not coloured", "a\r\n--- x", {}},
        {"origin line", "a\r\n * Origin: Home (2:5020/1)\r\n",
         {{20, 8, SlotOrigin, U}, {3, 26, SlotOrigin, 0}}},
        {"underline with its blanks", "a _word_ b", {{1, 8, SlotBold, U | B}}},
        {"underline at the very start is not styled", "_word_ b", {}},
        {"bold", "a *word* b", {{1, 8, SlotOrigin, B}}},
        {"italic", "a /word/ b", {{1, 8, SlotOrigin, I | B}}},
        {"erase mark strikes the word alone", "a word^H b", {{2, 4, -1, S}}},
        {"four erase marks keep three", "a word^H^H^H^H b", {{2, 10, -1, S}}},
        {"Cyrillic word struck", "я слово^w .", {{2, 5, -1, S}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const HinglitePlan p = PlanHinglite(QString::fromUtf8(c.text), std::nullopt);
        // Has to stop the case here, since first() and mid(1) below expect the whole-text span to
        // be there.
        ASSERT_FALSE(p.spans.isEmpty());
        // The length comes from the decoded text, not from the UTF-8 bytes, which differ for the
        // Cyrillic row.
        EXPECT_EQ(p.spans.first(), (ColourSpan{0, int(QString::fromUtf8(c.text).size()), SlotMainText, 0}));
        EXPECT_EQ(extraSpans(p), c.spans);
    }
}

// Initials of either correspondent give the same colours as no names at all: depth 1 is
// SlotAlienCitat and depth 2 is SlotMyCitat. Initials of somebody else swap the two. A name that
// yields only ">" as its pattern matches any quote, so no swap takes place.
TEST(Hinglite, QuoteLinesByDepthAndInitials)
{
    // These names give the patterns "XY>" and "Z>", which the first five rows hit or miss.
    const Correspondents xy{QStringLiteral("Xavier Young"), QStringLiteral("Zoe")};
    const struct {
        const char *what;
        std::optional<Correspondents> names;
        const char *line;
        int colour;
    } cases[] = {
        {"sender's initials, depth 1", xy, " XY> text\r\n", SlotAlienCitat},
        {"addressee's initials, depth 1", xy, " Z> text\r\n", SlotAlienCitat},
        {"other initials, depth 1", xy, " AB> text\r\n", SlotMyCitat},
        {"other initials, depth 2", xy, " AB>> text\r\n", SlotAlienCitat},
        {"sender's initials, depth 2", xy, " XY>> text\r\n", SlotMyCitat},
        {"no base, depth 1", std::nullopt, " AB> text\r\n", SlotAlienCitat},
        {"no base, depth 2", std::nullopt, " AB>> text\r\n", SlotMyCitat},
        {"depth counts the first run only", std::nullopt, " > > text\r\n", SlotAlienCitat},
        {"Cyrillic names give '>' alone: every quote hits",
         Correspondents{QStringLiteral("Иван Петров"), QStringLiteral("Все")}, " ИП>> text\r\n", SlotMyCitat},
        {"bracketed name colours its quotes", Correspondents{QStringLiteral("[Bot] Robot"), QStringLiteral("All")},
         " [ > text\r\n", SlotAlienCitat},
        {"star name colours its quotes", Correspondents{QStringLiteral("*Star"), QStringLiteral("All")},
         " *> text\r\n", SlotAlienCitat},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString line = QString::fromUtf8(c.line);
        const HinglitePlan p = PlanHinglite(line, c.names);
        ASSERT_FALSE(p.spans.isEmpty());
        // The quote span comes last in the plan, so last() finds it even if other spans precede
        // it.
        const ColourSpan &q = p.spans.last();
        EXPECT_EQ(q.start, 0);
        // The span takes in the whole line with its CR and LF, not just the part after the mark.
        EXPECT_EQ(q.length, line.size());
        EXPECT_EQ(q.colour, c.colour);
    }
}

// The first '>' is at 23 and its LF at 27, so the span starts at 19 and is 9 long. The text
// further left on the same line stays uncoloured.
TEST(Hinglite, QuoteMatchStartsFourBeforeTheMark)
{
    const QString text = QStringLiteral("far right text       XY> q\r\nlast > line");
    const HinglitePlan p = PlanHinglite(text, std::nullopt);
    // Two spans are the whole text and the first quote; the second line has a mark but no LF, so
    // it adds none.
    ASSERT_EQ(p.spans.size(), 2);
    EXPECT_EQ(p.spans.at(1).start, text.indexOf(u'>') - 4);
    EXPECT_EQ(p.spans.at(1).start + p.spans.at(1).length, text.indexOf(u'\n') + 1); // the last line has no LF
}

TEST(Hinglite, InitialsPatternsAreEscapedAndValid)
{
    const struct { const char *name, *pattern; } cases[] = {
        {"Xavier Young", "XY>"},
        {"Иван Петров", ">"},
        {"[Bot] Robot", "\\[\\ >"},
        {"*Star", "\\*>"},
        {"(Paren) Name", "\\(\\ >"},
        {"a+b? c", "\\+>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = modTextWork::InitialsPattern(QString::fromUtf8(c.name));
        EXPECT_EQ(p, QString::fromUtf8(c.pattern));
        // Characters such as '[', '(' or a leading '*' would make the expression invalid if they
        // were not escaped, and then no quote could be matched against it.
        EXPECT_TRUE(QRegularExpression(p).isValid());
    }
}

// The mark is removed in either letter case, and from the middle of a name as well as from its
// start.
TEST(Hinglite, DelIsTakenOutOfBothNames)
{
    const HinglitePlan p = PlanHinglite(QStringLiteral("x"), Correspondents{QStringLiteral("[del]Ivan Ivanov"),
                                                                            QStringLiteral("Petr [DEL]Petrov")});
    ASSERT_TRUE(p.cleaned.has_value());
    EXPECT_EQ(p.cleaned->From, QStringLiteral("Ivan Ivanov"));
    EXPECT_EQ(p.cleaned->rTo, QStringLiteral("Petr Petrov"));
    // The initials are taken after the cleaning; with the mark still in place the pattern would
    // not be "II>".
    EXPECT_EQ(p.fromPattern, QStringLiteral("II>"));
    // An addressee that consists of the mark alone gives no cleaned pair, rather than a pair with
    // an empty name.
    const HinglitePlan q = PlanHinglite(QStringLiteral("x"), Correspondents{QStringLiteral("Ivan"), QStringLiteral("[DEL]")});
    EXPECT_FALSE(q.cleaned.has_value());
}

TEST(HighlightLines, PreviewLines)
{
    const QString text = QStringLiteral("Основной текст\r\nXX>>Цитаты автора\r\nZZ>>>Цитирование автора \r\n--- Тирлайн\r\n"
                                        "... Таглайн\r\n * Origin: Нету тут его (xx:xxxx/xx)");
    const QList<ColourSpan> spans = modTextWork::PlanHighlightLines(text);
    // Finds the colour of a line by a span that fits it exactly, without its CR and LF. A span
    // that is longer or shorter counts as none and gives 0, the same answer as for plain text.
    // Each line must occur only once in the text, as indexOf takes the first place.
    const auto colourOfLine = [&](const QString &line) {
        int colour = 0;
        const int at = int(text.indexOf(line));
        for (const ColourSpan &s : spans)
            if (s.start == at && s.length == line.size())
                colour = s.colour;
        return colour;
    };
    EXPECT_EQ(colourOfLine(QStringLiteral("Основной текст")), 0);
    EXPECT_EQ(colourOfLine(QStringLiteral("XX>>Цитаты автора")), 2);
    EXPECT_EQ(colourOfLine(QStringLiteral("ZZ>>>Цитирование автора ")), 3);
    EXPECT_EQ(colourOfLine(QStringLiteral("--- Тирлайн")), 4);
    EXPECT_EQ(colourOfLine(QStringLiteral("... Таглайн")), 5);
    EXPECT_EQ(colourOfLine(QStringLiteral(" * Origin: Нету тут его (xx:xxxx/xx)")), 6);
}

namespace {

// The smallest MessageBase that can be created. The applier test needs only the sender and
// addressee that the base class stores.
class NamedBase : public MessageBase {
public:
    QString BaseType() const override { return QStringLiteral("JAM"); }
    qint32 MessageCountByEcho(const QString &) override { return 0; }
    void OpenDB() override {}
    void GetHeadesByNum(qint32) override {}
    void GetHeadesByNumForTree(qint32) override {}
    void GetMessageByNum(qint32, bool) override {}
    qint32 GetMessageStatusByNum(qint32, qint32) override { return 0; }
    qint32 GetLastReadMsgNum(qint32) override { return 0; }
    qint32 WriteMessage() override { return 0; }
};

// The display colour the layout gives a document position.
QColor shownColour(QTextDocument *doc, int pos)
{
    // Reads the formats of the block's layout and not the character formats of the document,
    // because the colouring is laid over the text without editing it.
    const QTextBlock b = doc->findBlock(pos);
    // Ranges count from the start of their block, so the document position is reduced by
    // b.position(). The first range that covers it and sets a foreground wins; without one the
    // colour returned is invalid.
    for (const QTextLayout::FormatRange &r : b.layout()->formats())
        if (pos - b.position() >= r.start && pos - b.position() < r.start + r.length && r.format.hasProperty(QTextFormat::ForegroundBrush))
            return r.format.foreground().color();
    return QColor();
}

} // namespace

// Colours a box whose text, caret, undo list and user formats are known, then checks that only the
// display changed.
TEST(HingliteApplier, AddsNoUndoStepNoChangeMarkAndKeepsTheCaret)
{
    QTextEdit box;
    box.setPlainText(QStringLiteral("line one\r\n XY> quoted\r\n--- tear\r\nend\r\n"));
    box.document()->setModified(false);
    // A bold word that the user set stays bold.
    QTextCursor c(box.document());
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.mergeCharFormat(bold);
    // Setting the bold format marks the document as modified again, so the mark is cleared a
    // second time.
    box.document()->setModified(false);
    // Taken after the bold format was set, so that the undo step of that change belongs to the
    // starting count.
    const int undoBefore = box.document()->availableUndoSteps();
    modTextWork::SetCaretOffset(&box, 13);

    NamedBase base;
    base.setFrom(QStringLiteral("[DEL]Xavier Young"));
    base.setrTo(QStringLiteral("Zoe"));
    MessageColours colours;
    // Red sits in the lowest byte and blue in the highest, the reverse of the usual RGB notation.
    colours.MainText = 0x0000FF;   // red
    colours.AlienCitat = 0x00FF00; // green
    colours.MyCitat = 0xFF0000;    // blue
    modTextWork::HingliteText(&box, &base, false, colours);

    EXPECT_EQ(box.document()->availableUndoSteps(), undoBefore);
    EXPECT_FALSE(box.document()->isModified());
    EXPECT_EQ(modTextWork::CaretOffset(&box), 13);
    // The applier writes the cleaned sender back into the base.
    EXPECT_EQ(base.From(), QStringLiteral("Xavier Young"));
    EXPECT_EQ(shownColour(box.document(), 1), QColor(255, 0, 0));
    const int quote = int(box.document()->toPlainText().indexOf(QStringLiteral("quoted")));
    // Green is the colour for a depth 1 quote with the sender's initials. It shows that XY was
    // worked out from the name without its mark; otherwise the quote would be blue.
    EXPECT_EQ(shownColour(box.document(), quote), QColor(0, 255, 0));
    QTextCursor at(box.document());
    at.setPosition(2);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);

    // Typing after the colouring moves the colours with the text.
    QTextCursor typing(box.document());
    // Four characters go in ahead of everything, so the same quoted word is looked up at quote +
    // 4.
    typing.setPosition(0);
    typing.insertText(QStringLiteral("new "));
    EXPECT_EQ(shownColour(box.document(), quote + 4), QColor(0, 255, 0));
}

// Compares two views of one colouring, what the layout shows and what TextColouring answers for a
// position, on 800 lines with an address or a quote in each.
TEST(HingliteApplier, LongTextShowsWhatThePlanSays)
{
    // More than the wide-span limit, with short spans on many lines.
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("line %1 at 2:5020/%1 text\r\n AB> quote %1\r\n").arg(i);
    QTextEdit box;
    box.setPlainText(text);
    MessageColours colours;
    colours.MainText = 0x0000FF;
    colours.Origin = 0x00FF00;
    colours.MyCitat = 0xFF0000;
    modTextWork::HingliteText(&box, nullptr, false, colours);
    TextColouring *c = TextColouring::of(box.document());
    QTextDocument *doc = box.document();
    // Leaves out the closing paragraph separator of the document and samples each seventh
    // position, which falls at changing places within the lines.
    for (int pos = 0; pos < doc->characterCount() - 1; pos += 7) {
        // A separator is not a visible character and has no colour to compare.
        if (doc->characterAt(pos) == QChar::ParagraphSeparator)
            continue;
        SCOPED_TRACE(pos);
        // An ASSERT, so that one wrong span does not report a failure for thousands of positions.
        ASSERT_EQ(shownColour(doc, pos), c->formatAt(pos).foreground().color());
    }
}
