/*
 * Turns the reply links of single messages into a flat node list in which a parent stands before
 * its children. One pass over the positions starts the threads and walks their replies, and a
 * second picks up what the first left unvisited. Both passes share the visited flags, which bound
 * the work when links form a cycle.
 */
#include "ThreadBuilder.h"

#include <utility>

ThreadBuild BuildJamThreads(qint32 count, const std::function<ReplyLinks(qint32)> &links,
                            const std::function<bool(qint32)> &step)
{
    ThreadBuild out;
    if (count <= 0)
        return out;
    out.nodes.reserve(size_t(count));
    std::vector<bool> visited(size_t(count) + 1, false);
    const auto followed = [count](qint32 link) { return link >= 1 && link <= count; };

    const auto add = [&](qint32 pos, qint32 parent) {
        visited[size_t(pos)] = true;
        out.nodes.push_back({pos, parent});
        return qint32(out.nodes.size()) - 1;
    };

    // Replies under the node `root`, depth first, from its first reply.
    std::vector<std::pair<qint32, qint32>> pending; // (parent node, next reply)
    const auto walk = [&](qint32 root, qint32 first) {
        pending.clear();
        qint32 parent = root;
        qint32 cur = first;
        for (;;) {
            if (followed(cur) && !visited[size_t(cur)]) {
                const ReplyLinks l = links(cur);
                const qint32 node = add(cur, parent);
                // The sibling is set aside with its own parent and taken up after the whole branch
                // below cur. With 1 answered by 2 and 3, and 2 answered by 4, the order is 1, 2,
                // 4, 3.
                if (followed(l.ReplayNext) && !visited[size_t(l.ReplayNext)])
                    pending.emplace_back(parent, l.ReplayNext);
                parent = node;
                cur = l.ReplayFirst;
                continue;
            }
            // Next reply beside one still pending.
            bool found = false;
            while (!pending.empty()) {
                const auto [p, next] = pending.back();
                pending.pop_back();
                // A pending sibling may have been added through another link since it was set
                // aside, so it is checked again.
                if (!visited[size_t(next)]) {
                    parent = p;
                    cur = next;
                    found = true;
                    break;
                }
            }
            if (!found)
                return;
        }
    };

    for (qint32 p = 1; p <= count; ++p) {
        if (step && !step(p)) {
            // A stop skips the second pass too; the nodes added so far are kept.
            out.stopped = true;
            return out;
        }
        if (visited[size_t(p)])
            continue;
        const ReplyLinks l = links(p);
        if (l.ReplayTo != 0 && followed(l.ReplayTo))
            continue; // shown inside the thread of the message it answers
        const qint32 node = add(p, -1);
        walk(node, l.ReplayFirst);
    }
    // Replies no thread reached.
    for (qint32 p = 1; p <= count; ++p) {
        if (visited[size_t(p)])
            continue;
        const qint32 node = add(p, -1);
        walk(node, links(p).ReplayFirst);
    }
    return out;
}
