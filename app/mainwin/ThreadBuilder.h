#pragma once
// The JAM reply tree from the links of each position: ReplayTo (message
// answered), ReplayFirst (first reply), ReplayNext (next reply to the same
// message). Positions are walked in order; a message that answers nothing
// starts a thread whose replies are added depth first, first reply nested one
// level deeper, next replies beside it.
//
// The links come from the base and are not trusted: every position is added
// at most once (a visited set), so a cycle through ReplayFirst or ReplayNext or
// a self link ends that branch while replies still pending higher up are
// added. A reply whose thread never reaches it (its parent deleted, a link out
// of range, a cycle of ReplayTo) is added at the top level after the walk.
#include <QtGlobal>
#include <functional>
#include <vector>

struct ReplyLinks {
    qint32 ReplayTo = 0, ReplayFirst = 0, ReplayNext = 0;
};

struct ThreadNode {
    qint32 pos = 0;
    qint32 parent = -1; // node index, -1 at the top level
};

struct ThreadBuild {
    std::vector<ThreadNode> nodes; // in the order they were added
    bool stopped = false;          // the step hook asked to stop
};

// links(p) reads the links of p (1 <= p <= count). step(p) runs before each
// top-level position and returns false to stop adding nodes.
ThreadBuild BuildJamThreads(qint32 count, const std::function<ReplyLinks(qint32)> &links,
                            const std::function<bool(qint32)> &step = {});
