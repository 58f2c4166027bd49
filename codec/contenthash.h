// A hash of a file's bytes: tells a file rewritten with the same bytes (or only
// touched) from one whose content changed. Not for security: a fast 64-bit mix of the
// bytes and their count, the same whichever way the bytes are cut into pieces.
#pragma once

#include "codec/textfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavolin {

using ContentHash = std::uint64_t;

class ContentHasher {
public:
    void Update(std::string_view bytes);
    ContentHash Value() const;

private:
    void mix(std::uint64_t word);
    std::uint64_t state_ = 0x243F6A8885A308D3ull;
    std::uint64_t count_ = 0;
    unsigned char tail_[8] = {};
    std::size_t tailSize_ = 0;
};

ContentHash HashBytes(std::string_view bytes);

// A file's stamp and the hash of the bytes it held under that stamp.
struct StampAndHash {
    FileStamp stamp;
    // None when the file was changing while it was read (its stamp moved), or could
    // not be read: nothing is known then about its bytes.
    std::optional<ContentHash> hash;
};

// Reads the file at the path (symbolic links followed) and hashes it. A file that
// does not exist gives a stamp with exists off and no hash. Never throws.
StampAndHash HashFile(const std::string& path);

} // namespace tavolin
