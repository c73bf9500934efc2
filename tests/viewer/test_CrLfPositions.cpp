// Offsets of the CR LF text against QTextDocument positions.
#include "CrLfPositions.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

// Checks that CrLfMap converts between offsets in a text and positions in a QTextDocument, where a
// CR LF pair is one separator, and that crLfTextOf yields text such a map fits. Each map is built
// from the very text it is asked about.
TEST(CrLfMap, MapsOffsetsBothWays)
{
    // "ab\r\ncd\r\n\r\ne": document "ab|cd||e" with | a separator.
    const QString text = QStringLiteral("ab\r\ncd\r\n\r\ne");
    const CrLfMap map(text);
    // Offset 3 lies between CR and LF and gives position 3, the same as offset 4, where "c"
    // stands.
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
    // The picture is one character on both sides: "t" is at offset 6 and, with one line end before
    // it, at position 5.
    const int t = int(text.indexOf(u't'));
    EXPECT_EQ(doc.characterAt(map.toDocument(t)), QChar(u't'));
}
