// Offsets of the CR LF text against QTextDocument positions: one map for the
// viewer's colouring and the editor's caret and selections.
#include "CrLfPositions.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

TEST(CrLfMap, MapsOffsetsBothWays)
{
    // "ab\r\ncd\r\n\r\ne": document "ab|cd||e" with | a separator.
    const QString text = QStringLiteral("ab\r\ncd\r\n\r\ne");
    const CrLfMap map(text);
    // Offsets 3, 7 and 9 lie between a CR and its LF: the start of the next line.
    const struct { int offset, doc; } cases[] = {
        {0, 0}, {2, 2}, {3, 3}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 6}, {9, 7}, {10, 7}, {11, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(map.toDocument(c.offset), c.doc);
    }
    const struct { int doc, offset; } back[] = {{0, 0}, {2, 2}, {3, 4}, {5, 6}, {6, 8}, {7, 10}, {8, 11}};
    for (const auto &c : back) {
        SCOPED_TRACE(c.doc);
        EXPECT_EQ(map.toOffset(c.doc), c.offset);
        EXPECT_EQ(map.toDocument(c.offset), c.doc);
    }
}

// The plain-text helpers the editor uses give the same answers as the map.
TEST(CrLfMap, PlainTextHelpersAgreeWithTheMap)
{
    const QString plain = QStringLiteral("ab\ncd\n\nx");
    const QString crlf = TextOffsets::ToCrLf(plain);
    ASSERT_EQ(crlf, QStringLiteral("ab\r\ncd\r\n\r\nx"));
    const CrLfMap map(crlf);
    for (int off = 0; off <= crlf.size(); ++off) {
        SCOPED_TRACE(off);
        EXPECT_EQ(TextOffsets::CrLfToDoc(plain, off), map.toDocument(off));
    }
    for (int doc = 0; doc <= plain.size(); ++doc) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(TextOffsets::DocToCrLf(plain, doc), map.toOffset(doc));
        EXPECT_EQ(TextOffsets::CrLfToDoc(plain, TextOffsets::DocToCrLf(plain, doc)), doc);
    }
    EXPECT_EQ(TextOffsets::CrLfToDoc(plain, 3), 3); // between CR and LF: the next line's start
    EXPECT_EQ(TextOffsets::CrLfToDoc(plain, 99), plain.size());
    EXPECT_EQ(TextOffsets::CrLfToDoc(plain, -1), 0);
    EXPECT_EQ(TextOffsets::DocToCrLf(plain, 99), crlf.size());
    EXPECT_EQ(TextOffsets::FromCrLf(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
}

// A range that holds the CR holds the line break (a pattern's "." takes the
// CR, never the LF); one that starts between CR and LF starts on the next line.
TEST(CrLfMap, RangesTakeTheBreakWithItsCr)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("quote\nnext"));
    const QString text = crLfTextOf(doc);
    const CrLfMap map(text);
    const QString sep(QChar::ParagraphSeparator);
    const struct { int start, end; QString selected; } cases[] = {
        {0, 5, QStringLiteral("quote")},
        {0, 6, QStringLiteral("quote") + sep}, // up to the CR's end
        {0, 7, QStringLiteral("quote") + sep}, // the whole pair
        {6, 11, QStringLiteral("next")},       // from between CR and LF
        {5, 11, sep + QStringLiteral("next")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        QTextCursor cur(&doc);
        cur.setPosition(map.toDocument(c.start));
        cur.setPosition(map.toDocument(c.end), QTextCursor::KeepAnchor);
        EXPECT_EQ(cur.selectedText(), c.selected);
    }
}

TEST(CrLfMap, LoneCrAndLfCountAsOneCharacter)
{
    const CrLfMap map(QStringLiteral("a\rb\nc"));
    EXPECT_EQ(map.toDocument(4), 4);
    EXPECT_EQ(map.toOffset(4), 4);
}

TEST(CrLfMap, DocumentTextReadsWithCrLfAndPictures)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("one\r\ntwo\r\n"));
    EXPECT_EQ(crLfTextOf(doc), QStringLiteral("one\r\ntwo\r\n"));
    QTextCursor c(&doc);
    c.setPosition(1);
    c.insertImage(QImage(2, 2, QImage::Format_RGB32));
    const QString text = crLfTextOf(doc);
    EXPECT_EQ(text, QStringLiteral("o") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("ne\r\ntwo\r\n"));
    // Every character of the text maps onto the same character of the document.
    const CrLfMap map(text);
    const int t = int(text.indexOf(u't'));
    EXPECT_EQ(doc.characterAt(map.toDocument(t)), QChar(u't'));
}
