// The bound on the texts a document keeps for undo across whole-text rewrites (the text
// commands). Each such step keeps the whole text it replaced; without a bound, K
// commands on an N-byte text would hold (K + 1) * N bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavolin {

// The kept texts may hold together at least this much, or twice the document if that
// is more.
inline constexpr std::int64_t kUndoTextsFloor = std::int64_t{512} << 20;

// How many of the oldest kept texts to let go (sizes in bytes, the oldest first) so
// that the rest together stay within the larger of floorBytes and twice the document.
// The most recent one always stays: the command just made can always be undone.
inline std::size_t OldUndoTextsToDrop(const std::vector<std::int64_t>& sizes,
                                      std::int64_t documentBytes,
                                      std::int64_t floorBytes = kUndoTextsFloor) {
    const std::int64_t limit = std::max(floorBytes, 2 * documentBytes);
    std::int64_t total = 0;
    for (std::int64_t s : sizes)
        total += s;
    std::size_t drop = 0;
    while (drop + 1 < sizes.size() && total > limit)
        total -= sizes[drop++];
    return drop;
}

} // namespace tavolin
