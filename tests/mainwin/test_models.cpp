// The two message-list models over an in-memory base: tags, texts, colour and
// icon rules, the read check last, lazy reads that leave the current header.
#include "FakeBase.h"
#include "ListRoles.h"
#include "MessageColors.h"
#include "MessageListModels.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace {

// The source keeps the address of the base, and isRead captures it by reference, so the base must
// outlive the source and the model that uses it.
ListSource sourceOf(FakeBase &b, qint32 type)
{
    ListSource s;
    s.base = &b;
    s.typeCode = type;
    s.userName = QStringLiteral("Ivan Petrov");
    // Passing -1 asks for the read mark without setting it; a different status would mark messages
    // read just by showing them.
    s.isRead = [&b](qint32 p) { return b.GetMessageStatusByNum(p, -1) == 1; };
    return s;
}

FakeBase makeBase(std::vector<FakeMsg> msgs, const QString &type = QStringLiteral("JAM"))
{
    FakeBase b(type);
    b.msgs = std::move(msgs);
    // Must follow the move of the messages, because OpenDB takes the count from the vector. Opened
    // before that, the base would have a count of 0 and refuse every read.
    b.OpenDB();
    return b;
}

} // namespace

// A tag is the position between two copies of a letter. The letter carries the type, and for type
// 3 also whether the row is a reply: both "r" and "c" parse back to 3.
TEST(RowTags, FormatAndParse)
{
    EXPECT_EQ(MessageRowTag(RowTagLetter(3), 17), QStringLiteral("r17r"));
    EXPECT_EQ(MessageRowTag(RowTagLetter(3, true), 5), QStringLiteral("c5c"));
    EXPECT_EQ(MessageRowTag(RowTagLetter(1), 2), QStringLiteral("N2N"));
    EXPECT_EQ(MessageRowTag(RowTagLetter(2), 2), QStringLiteral("S2S"));
    EXPECT_EQ(MessageRowTag(RowTagLetter(9), 2), QStringLiteral("F2F"));
    // The bad tags cover an unknown letter, no digits at all and letters in place of digits. Their
    // position and type are not checked.
    const struct { const char *tag; bool ok; qint32 pos, type; } cases[] = {
        {"r17r", true, 17, 3}, {"c5c", true, 5, 3}, {"N1N", true, 1, 1}, {"S100000S", true, 100000, 2},
        {"F9F", true, 9, 9}, {"x1x", false, 0, 0}, {"rr", false, 0, 0}, {"rabr", false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        qint32 pos = 0, type = 0;
        EXPECT_EQ(ParseRowTag(QString::fromLatin1(c.tag), &pos, &type), c.ok);
        if (c.ok) {
            EXPECT_EQ(pos, c.pos);
            EXPECT_EQ(type, c.type);
        }
    }
}

TEST(RowStyle, JamColourRules)
{
    // Several cases meet two rules at once and so fix the order: a moderator's message about rules
    // is Rules and not Moderator, and "[DEL] Moderator" stays Moderator. Names and subjects match
    // without regard to case.
    const struct {
        const char *what, *from, *to, *subj;
        RowStyle::Kind kind;
        int icon;
    } cases[] = {
        {"plain", "Someone", "All", "Hello", RowStyle::Plain, 1},
        {"moderator", "Echo MODERATOR", "All", "Hello", RowStyle::Moderator, 3},
        {"moderator, rules", "Moderator", "All", "echo rules", RowStyle::Rules, 3},
        {"moderator, offtopic", "moderator", "All", "OFFTOPIC", RowStyle::Rules, 3},
        {"moderator, Cyrillic rules", "Moderator", "All", "Правила эхи", RowStyle::Rules, 3},
        {"moderator, rules with a Latin p", "Moderator", "All", "П\x70авила", RowStyle::Rules, 3},
        {"deleted", "[DEL]Someone", "All", "x", RowStyle::Deleted, 4},
        {"moderator wins over deleted", "[DEL] Moderator", "All", "x", RowStyle::Moderator, 3},
        {"from me", "ivan petrov", "All", "x", RowStyle::Mine, 3},
        {"to me", "Someone", "IVAN PETROV", "x", RowStyle::Mine, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The texts are UTF-8 because of the Cyrillic subjects. In the case with \x70, a Latin "p"
        // replaces the look-alike letter, and the rule has to catch that spelling too.
        const RowStyle s = JamRowStyle(QString::fromUtf8(c.from), QString::fromUtf8(c.to), QString::fromUtf8(c.subj),
                                       QStringLiteral("Ivan Petrov"));
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.icon, c.icon);
    }
}

TEST(FlatModel, RowsTextsAndRules)
{
    FakeBase b = makeBase({
        {"Someone", "All", "Hello", "2:1/1", 0, 0, 0, false, 86400},
        {"Moderator", "All", "Rules", "2:1/2", 0, 0, 0, false, 0},
        {"Moderator", "All", "Rules", "2:1/2", 0, 0, 0, true, 0},
        {"[DEL]x", "All", "", "2:1/3", 0, 0, 0, false, 0},
    });
    FlatMessageModel m;
    // Attached before the rows are added, so it checks the model's signals as well as its final
    // state. Fatal stops the run at the first broken rule.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // begin hands over the source and appendPositions adds the range 1 to 4, both ends included.
    m.begin(sourceOf(b, 3));
    m.appendPositions(1, 4);
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.index(0, 0).data().toString(), QStringLiteral("1:Hello"));
    EXPECT_EQ(m.index(0, 1).data().toString(), QStringLiteral("Someone"));
    EXPECT_EQ(m.index(0, 2).data().toString(), QStringLiteral("All"));
    EXPECT_FALSE(m.index(0, 3).data().toString().isEmpty()); // JAM rows carry the date
    EXPECT_EQ(m.index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("From: 2:1/1"));
    EXPECT_EQ(m.index(0, 0).data(ListRoles::Tag).toString(), QStringLiteral("r1r"));
    EXPECT_EQ(m.index(3, 0).data().toString(), QStringLiteral("4:"));
    EXPECT_EQ(m.index(1, 0).data(ListRoles::Icon).toInt(), 3);
    EXPECT_TRUE(m.index(1, 0).data(ListRoles::Bold).toBool());
    // The subject "Rules" lifts the row from the moderator colour to the rules colour.
    EXPECT_EQ(m.index(1, 0).data(ListRoles::ColorValue).toInt(), ColorRules);
    EXPECT_EQ(m.index(2, 0).data(ListRoles::Icon).toInt(), 2); // read check last
    EXPECT_TRUE(m.index(2, 0).data(ListRoles::Bold).toBool()); // the colour stays
    EXPECT_EQ(m.index(3, 0).data(ListRoles::Icon).toInt(), 4);
    EXPECT_EQ(m.index(3, 0).data(ListRoles::ColorValue).toInt(), ColorMainText);
    // Taken after row 0 has been shown. Another column of the same row must come from the kept
    // header, so the counter may not move.
    const int reads = b.headerReads;
    m.index(0, 1).data();
    EXPECT_EQ(b.headerReads, reads); // kept once read
}

TEST(FlatModel, OtherTypesHaveNoColoursAndNoDate)
{
    for (const char *type : {"MSG", "SQU"}) {
        SCOPED_TRACE(type);
        // Sender, recipient, subject and arrival date would all have an effect in a JAM base, so
        // the plain icon and the empty date can come from the base type alone.
        FakeBase b = makeBase({{"Moderator", "Ivan Petrov", "Rules", "", 0, 0, 0, false, 86400}}, QString::fromLatin1(type));
        FlatMessageModel m;
        const qint32 code = QLatin1String(type) == QLatin1String("MSG") ? 1 : 2;
        m.begin(sourceOf(b, code));
        m.appendPositions(1, 1);
        EXPECT_EQ(m.index(0, 0).data(ListRoles::Icon).toInt(), 1);
        EXPECT_FALSE(m.index(0, 0).data(ListRoles::Bold).toBool());
        // An invalid value means no colour was given, which differs from giving the normal text
        // colour.
        EXPECT_FALSE(m.index(0, 0).data(ListRoles::ColorValue).isValid());
        EXPECT_TRUE(m.index(0, 3).data().toString().isEmpty());
    }
}

TEST(FlatModel, LazyReadsKeepTheCurrentHeader)
{
    FakeBase b = makeBase({{"A", "B", "Current", "", 0, 0, 0, false, 0}, {"C", "D", "Other", "", 0, 0, 0, false, 0}});
    b.GetHeadesByNum(1);
    // Changed in the base's current fields but not in the stored message. Reading message 1 again
    // would bring back "A", so the check on From passes only if the model saves and restores the
    // fields themselves.
    b.setFrom(QStringLiteral("edited by a command"));
    FlatMessageModel m;
    m.begin(sourceOf(b, 3));
    m.appendPositions(1, 2);
    EXPECT_EQ(m.index(1, 0).data().toString(), QStringLiteral("2:Other"));
    EXPECT_EQ(b.Subj(), QStringLiteral("Current"));
    EXPECT_EQ(b.From(), QStringLiteral("edited by a command"));
}

TEST(FlatModel, IconsSetByTheHandlers)
{
    FakeBase b = makeBase({{"Moderator", "All", "x", "", 0, 0, 0, false, 0}, {"A", "B", "y", "", 0, 0, 0, false, 0}});
    FlatMessageModel m;
    m.begin(sourceOf(b, 3));
    m.appendPositions(1, 2);
    // The sender would give icon 3 when the header is read. The icon set here must survive that
    // read, while the bold style still comes from the header.
    m.setIcon(0, 4); // set before the row was ever painted
    EXPECT_EQ(m.iconAt(0), 4);
    EXPECT_TRUE(m.index(0, 0).data(ListRoles::Bold).toBool());
    m.setIcon(1, 2);
    EXPECT_EQ(m.iconAt(1), 2);
}

TEST(FlatModel, MsgDeleteRenumbersRows)
{
    FakeBase b = makeBase({{"A", "", "one", "", 0, 0, 0, false, 0}, {"B", "", "two", "", 0, 0, 0, false, 0},
                           {"C", "", "three", "", 0, 0, 0, false, 0}},
                          QStringLiteral("MSG"));
    FlatMessageModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.begin(sourceOf(b, 1));
    m.appendPositions(1, 3);
    // Fills the kept data of the last row, so the delete has to renumber a row that was already
    // read.
    m.index(2, 0).data(); // row 3 read before the delete
    // "three" moves from position 3 to 2, and its tag with it. The base itself is not touched by
    // this call.
    m.removePosition(2);
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.tagAt(0), QStringLiteral("N1N"));
    EXPECT_EQ(m.tagAt(1), QStringLiteral("N2N"));
    EXPECT_EQ(m.positionAt(1), 2);
}

TEST(TreeModel, NodesFromABuild)
{
    FakeBase b = makeBase({{"A", "", "root", "", 0, 2, 0, false, 0},
                           {"B", "", "re", "", 1, 0, 0, true, 0},
                           {"C", "", "alone", "", 0, 0, 0, false, 0}});
    TreeMessageModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Pairs of message number and parent, where the parent is an index into this list and not a
    // message number: {2, 0} hangs message 2 under the first entry, and -1 makes a top-level row.
    m.setNodes(sourceOf(b, 3), {{1, -1}, {2, 0}, {3, -1}});
    ASSERT_EQ(m.rowCount(), 2);
    const QModelIndex root = m.index(0, 0);
    // Tree rows have a blank after the colon, which the flat list does not.
    EXPECT_EQ(root.data().toString(), QStringLiteral("1: root"));
    EXPECT_EQ(root.data(ListRoles::Tag).toString(), QStringLiteral("r1r"));
    ASSERT_EQ(m.rowCount(root), 1);
    const QModelIndex reply = m.index(0, 0, root);
    // The reply gets the "c" letter from its place under a parent; the number is still that of its
    // message.
    EXPECT_EQ(reply.data(ListRoles::Tag).toString(), QStringLiteral("c2c"));
    EXPECT_EQ(reply.data(ListRoles::Icon).toInt(), 2);
    EXPECT_EQ(m.parent(reply), root);
    EXPECT_EQ(m.nodeNumber(reply), 2);
    // Looked up by message number: 3 is the second top-level row, because 2 sits under 1.
    EXPECT_EQ(m.indexOfNode(3), m.index(1, 0));
    EXPECT_EQ(m.data(root, Qt::ToolTipRole), QVariant());
    EXPECT_EQ(m.appendTopLevel(4), 4);
    // Top-level rows are now 1, 3 and 4; the reply is counted under its parent.
    EXPECT_EQ(m.rowCount(), 3);
}
