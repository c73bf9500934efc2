#pragma once
// Colouring of message text in two steps: a planner that reads the text (line
// breaks as CR LF) and returns spans, and an applier that lays the spans over
// a QTextDocument as display formats. The applier never edits the document:
// colouring adds no undo step and leaves the modified flag alone. Spans follow
// the text when it is edited afterwards.
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QSyntaxHighlighter>
#include <optional>

class CrLfMap;

namespace TextStyle {
enum : int { Underline = 1, Bold = 2, Italic = 4, StrikeOut = 8 };
}

// One coloured stretch. `colour` is a slot of the applier's palette, -1 keeps
// the colour; styles add to what the text already has.
struct ColourSpan {
    int start = 0;
    int length = 0;
    int colour = -1;
    int styles = 0;
    bool operator==(const ColourSpan &) const = default;
};

// Palette slots of the message colouring.
enum HingliteSlot : int { SlotMainText = 0, SlotOrigin, SlotTirline, SlotTagline, SlotBold, SlotAlienCitat, SlotMyCitat,
                          HingliteSlotCount };

// Signed 32-bit BGR colours of the message colouring (the viewer's globals or the editor's own).
struct MessageColours {
    qint32 MainText = 12632256;
    qint32 BackMessage = 0;
    qint32 Origin = 16777215;
    qint32 Tirline = 255;
    qint32 Tagline = 16777215;
    qint32 Bold = 16777215;
    qint32 AlienCitat = 65535;
    qint32 MyCitat = 16777215;
    // Palette in HingliteSlot order.
    QList<QColor> palette() const;
};

// Names of the correspondents; their initials decide the colour of quote lines.
struct Correspondents {
    QString From;
    QString rTo;
};

struct HinglitePlan {
    QList<ColourSpan> spans;          // in the order they are laid, offsets of the CR LF text
    std::optional<Correspondents> cleaned; // names without "[DEL]" when From held it
    QString fromPattern, toPattern;   // initials patterns, escaped
};

namespace modTextWork {

// Initials pattern of a name: the first character of every "(.)(\w+)(.)" match,
// each escaped, then ">".
QString InitialsPattern(const QString &name);

// The message colouring of a CR LF text; without names every quote line is a hit.
HinglitePlan PlanHinglite(const QString &text, const std::optional<Correspondents> &names);

// The settings preview colouring: palette slots 0 main text, 2 own quotes,
// 3 other quotes, 4 "--- " lines, 5 "... " lines, 6 origin (1 is the background).
QList<ColourSpan> PlanHighlightLines(const QString &text);

} // namespace modTextWork

// The applier: one per document, a child of it.
class TextColouring : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // The document's applier, created on first use.
    static TextColouring *of(QTextDocument *doc);

    // Replaces the spans (offsets of the document's CR LF text) and the palette, and redraws.
    void apply(const QList<ColourSpan> &spans, const CrLfMap &map, const QList<QColor> &palette);
    void clear();
    // Spans in document positions, as they stand now.
    const QList<ColourSpan> &documentSpans() const { return m_spans; }
    // The display format at a document position (for tests and printing).
    QTextCharFormat formatAt(int documentPosition) const;

protected:
    void highlightBlock(const QString &text) override;

private:
    explicit TextColouring(QTextDocument *doc);
    void onContentsChange(int position, int removed, int added);
    // Index of the spans by start, so that a block looks only at its own.
    void reindex();

    QList<ColourSpan> m_spans;
    QList<int> m_byStart; // span indices in order of start
    QList<int> m_wide;    // spans longer than kWide, checked for every block
    int m_longest = 0;    // longest span not in m_wide
    static constexpr int kWide = 4096;
    QList<QColor> m_palette;
};
