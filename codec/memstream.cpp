#include "codec/textfile.h"

#include <cstring>

namespace tavolin {

std::size_t MemoryStream::ReadAt(std::int64_t pos, char* buf, std::size_t n) {
    if (pos < 0 || static_cast<std::uint64_t>(pos) >= bytes_.size()) {
        return 0;
    }
    std::size_t from = static_cast<std::size_t>(pos);
    std::size_t count = std::min(n, bytes_.size() - from);
    std::memcpy(buf, bytes_.data() + from, count);
    return count;
}

} // namespace tavolin
