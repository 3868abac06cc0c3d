#include "BatchSelection.h"

#include <algorithm>
#include <unordered_set>

std::vector<size_t> SelectShardIndexes(const std::vector<std::string> &pictures, const BatchShard &shard)
{
    std::vector<size_t> sorted(pictures.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = i;
    if (shard.n <= 1)
        return sorted;
    // std::string compares its bytes as unsigned char: the order is the
    // same whatever the locale.
    std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return pictures[a] < pictures[b]; });
    std::vector<size_t> share;
    // With five pictures, k = 2 and n = 3 take sorted positions 1 and 4.
    for (size_t p = static_cast<size_t>(shard.k - 1); p < sorted.size(); p += static_cast<size_t>(shard.n))
        share.push_back(sorted[p]);
    // The share was gathered in path order; sorting the indexes brings back list order.
    std::sort(share.begin(), share.end());
    return share;
}
