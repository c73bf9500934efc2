/*
 * Orders area records by exchanging small keys instead of the records themselves. Names become
 * integer ranks first, then the name pass and the group pass swap keys, and the records move only
 * after both, so a throwing yieldPoint has nothing to undo.
 */
#include "EchoSort.h"

#include "ConfigText.h"

#include <algorithm>

void SortEchoAreas(std::vector<EchoAreaRecord> &areas, const std::function<void()> &yieldPoint)
{
    const size_t n = areas.size();
    // Names compared as ranks of their upper-cased texts: the same outcome of
    // every comparison, at the cost of an integer compare.
    struct Key {
        size_t rank;
        qint32 group;
        size_t index;
    };
    std::vector<QString> upper(n);
    for (size_t i = 0; i < n; ++i)
        upper[i] = ConfigText::upperEach(areas[i].Name);
    std::vector<size_t> byName(n);
    for (size_t i = 0; i < n; ++i)
        byName[i] = i;
    std::sort(byName.begin(), byName.end(), [&upper](size_t a, size_t b) { return upper[a] < upper[b]; });
    std::vector<Key> keys(n);
    size_t rank = 0;
    for (size_t k = 0; k < n; ++k) {
        // Names equal in upper case share a rank and are not exchanged: "abc", "ABC", "b" get 0,
        // 0, 1.
        if (k > 0 && upper[byName[k - 1]] != upper[byName[k]])
            ++rank;
        keys[byName[k]] = Key{rank, areas[byName[k]].Group, byName[k]};
    }

    for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j)
            if (keys[i].rank > keys[j].rank) {
                std::swap(keys[i], keys[j]);
                if ((i + 1) % 10 == 0)
                    yieldPoint();
            }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j)
            if (keys[i].group > keys[j].group) {
                // A far exchange can upset the name order: a, b, c in groups 1, 1, 0 end as c, b,
                // a.
                std::swap(keys[i], keys[j]);
                yieldPoint();
            }

    std::vector<EchoAreaRecord> sorted;
    sorted.reserve(n);
    for (const Key &k : keys)
        sorted.push_back(std::move(areas[k.index]));
    areas = std::move(sorted);
}
