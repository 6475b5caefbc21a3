/*
 * Joins the damage lists of separate walks and sorts them for naming, a chunk's start alone
 * telling whether two entries are the same.
 */
#include "walk/damage.h"

#include <algorithm>

namespace zem {

void DamageFound::absorb(const DamageFound& other) {
    // Appended as they come: order and repeats are left to in_file_order.
    overruns.insert(overruns.end(), other.overruns.begin(), other.overruns.end());
    shorts.insert(shorts.end(), other.shorts.begin(), other.shorts.end());
}

std::vector<ChunkPlace> in_file_order(std::vector<ChunkPlace> chunks) {
    std::sort(chunks.begin(), chunks.end(), [](const ChunkPlace& a, const ChunkPlace& b) { return a.start < b.start; });
    // std::unique drops only neighbours, hence the sort first: starts 40, 6, 40 become 6, 40, 40,
    // then 6, 40.
    chunks.erase(std::unique(chunks.begin(), chunks.end(),
                             [](const ChunkPlace& a, const ChunkPlace& b) { return a.start == b.start; }),
                 chunks.end());
    return chunks;
}

std::vector<ChunkPlace> shorts_to_name(const DamageFound& found) {
    const std::vector<ChunkPlace> overruns = in_file_order(found.overruns);
    std::vector<ChunkPlace> shorts = in_file_order(found.shorts);
    std::erase_if(shorts, [&](const ChunkPlace& chunk) {
        // The search relies on in_file_order having sorted overruns by this same comparison.
        return std::binary_search(overruns.begin(), overruns.end(), chunk,
                                  [](const ChunkPlace& a, const ChunkPlace& b) { return a.start < b.start; });
    });
    return shorts;
}

}  // namespace zem
