// The JAM reply tree on crafted link tables, written as "(1 (2 3) 4)": a node,
// then its children in parentheses.
#include "ThreadBuilder.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// The links of one message. Positions count from 1, so 0 means no link and a default entry is a
// message that stands alone.
struct L {
    qint32 to = 0, first = 0, next = 0;
};

// Writes the tree from the parent field of the nodes, starting at -1, the parent of the roots.
// Siblings come out in the order of their nodes. A node that no root leads to would be missing
// from the text.
QString render(const ThreadBuild &b)
{
    std::map<qint32, std::vector<qint32>> kids; // parent node -> nodes
    for (size_t i = 0; i < b.nodes.size(); ++i)
        kids[b.nodes[i].parent].push_back(qint32(i));
    std::function<QString(qint32)> sub = [&](qint32 parent) {
        QStringList parts;
        for (qint32 n : kids[parent]) {
            QString s = QString::number(b.nodes[size_t(n)].pos);
            if (!kids[n].empty())
                s += QStringLiteral(" (") + sub(n) + QLatin1Char(')');
            parts << s;
        }
        return parts.join(QLatin1Char(' '));
    };
    return sub(-1);
}

// Position p is entry p - 1 of the table. The index is not checked here, so the cases with links
// out of range also rely on the builder to ask for positions inside the area only.
ThreadBuild build(const std::vector<L> &links)
{
    return BuildJamThreads(qint32(links.size()), [&](qint32 p) {
        const L &l = links[size_t(p - 1)];
        return ReplyLinks{l.to, l.first, l.next};
    });
}

} // namespace

TEST(JamThreads, BuildsTreesFromLinkTables)
{
    // In "siblings after a nested reply" message 1 has first reply 2, and 2 has first reply 4 and
    // next reply 3. Going down before going on gives "1 (2 (4) 3)".
    const struct {
        const char *what;
        std::vector<L> links;
        const char *tree;
    } cases[] = {
        {"no links", {{}, {}, {}}, "1 2 3"},
        {"chain", {{0, 2, 0}, {1, 3, 0}, {2, 0, 0}}, "1 (2 (3))"},
        {"siblings", {{0, 2, 0}, {1, 0, 3}, {1, 0, 4}, {1, 0, 0}}, "1 (2 3 4)"},
        {"siblings after a nested reply", {{0, 2, 0}, {1, 4, 3}, {1, 0, 0}, {2, 0, 0}}, "1 (2 (4) 3)"},
        {"reply before its parent", {{3, 0, 0}, {}, {0, 1, 0}}, "2 3 (1)"},
        {"self link as first reply", {{0, 1, 0}, {}}, "1 2"},
        {"self link as next reply keeps pending siblings", {{0, 2, 0}, {1, 3, 4}, {2, 0, 3}, {1, 0, 0}},
         "1 (2 (3) 4)"},
        {"cycle through first replies", {{0, 2, 0}, {1, 3, 0}, {2, 2, 0}}, "1 (2 (3))"},
        {"cycle through next replies", {{0, 2, 0}, {1, 0, 3}, {1, 0, 2}}, "1 (2 3)"},
        {"orphan: parent never reaches it", {{0, 0, 0}, {1, 0, 0}}, "1 2"},
        {"orphan: link out of range", {{}, {9, 0, 0}, {-4, 0, 0}}, "1 2 3"},
        {"first reply out of range", {{0, 7, 0}, {}}, "1 2"},
        {"ReplayTo cycle", {{2, 0, 0}, {1, 0, 0}}, "1 2"},
        {"reply out of range first, orphan last", {{5, 0, 0}, {1, 0, 0}, {}}, "1 3 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The rendered text and the node count are both needed: the count also notices a node that
        // hangs where the text cannot reach it.
        const ThreadBuild b = build(c.links);
        EXPECT_EQ(render(b), QString::fromLatin1(c.tree));
        EXPECT_EQ(b.nodes.size(), c.links.size()); // every message has exactly one node
    }
}

TEST(JamThreads, OrphanWithRepliesIsWalked)
{
    // 2 answers 9 (missing); 3 answers 2 and is its first reply.
    const ThreadBuild b = build({{}, {9, 3, 0}, {2, 0, 0}});
    EXPECT_EQ(render(b), QStringLiteral("1 2 (3)"));
}

TEST(JamThreads, StepHookStopsBetweenPositions)
{
    std::vector<qint32> asked;
    // The hook is asked before a position is added. It refuses 3, so three positions were asked
    // about and two have nodes.
    const ThreadBuild b = BuildJamThreads(5, [](qint32) { return ReplyLinks{}; }, [&](qint32 p) {
        asked.push_back(p);
        return p < 3;
    });
    EXPECT_TRUE(b.stopped);
    EXPECT_EQ(b.nodes.size(), 2u);
    EXPECT_EQ(asked, (std::vector<qint32>{1, 2, 3}));
}

TEST(JamThreads, EmptyArea)
{
    EXPECT_TRUE(BuildJamThreads(0, [](qint32) { return ReplyLinks{}; }).nodes.empty());
}
