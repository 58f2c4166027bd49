// The content hash: eight bytes at a time, each word mixed into the state by a
// multiply and a rotation; the count and a final avalanche close it.
#include "codec/contenthash.h"

#include "codec/posixfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavolin {

namespace {

constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;

std::uint64_t Avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

} // namespace

void ContentHasher::mix(std::uint64_t word) {
    state_ ^= word * kMul;
    state_ = ((state_ << 31) | (state_ >> 33)) * kMul;
}

void ContentHasher::Update(std::string_view bytes) {
    count_ += bytes.size();
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    if (tailSize_ > 0) {
        const std::size_t take = std::min(n, sizeof tail_ - tailSize_);
        std::memcpy(tail_ + tailSize_, p, take);
        tailSize_ += take;
        p += take;
        n -= take;
        if (tailSize_ < sizeof tail_)
            return;
        std::uint64_t word = 0;
        std::memcpy(&word, tail_, sizeof word);
        mix(word);
        tailSize_ = 0;
    }
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        mix(word);
    }
    std::memcpy(tail_, p, n);
    tailSize_ = n;
}

ContentHash ContentHasher::Value() const {
    std::uint64_t h = state_;
    std::uint64_t word = 0;
    std::memcpy(&word, tail_, tailSize_);
    h ^= (word + tailSize_) * kMul;
    h ^= count_ * 0xD6E8FEB86659FD93ull;
    return Avalanche(h);
}

ContentHash HashBytes(std::string_view bytes) {
    ContentHasher h;
    h.Update(bytes);
    return h.Value();
}

StampAndHash HashFile(const std::string& path) {
    detail::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return {StampOf(path), std::nullopt};
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode))
        return {StampOf(path), std::nullopt};
    ContentHasher hasher;
    std::vector<char> block(std::size_t{1} << 20);
    while (true) {
        const ssize_t r = ::read(fd.get(), block.data(), block.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return {StampOf(before), std::nullopt};
        if (r == 0)
            break;
        hasher.Update({block.data(), static_cast<std::size_t>(r)});
    }
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0 || StampOf(after) != StampOf(before))
        return {StampOf(after), std::nullopt};
    // The path must still name the file read: a rename over it while it was read
    // leaves the stamp of the file there now, whose bytes were not read.
    if (StampOf(path) != StampOf(before))
        return {StampOf(path), std::nullopt};
    return {StampOf(before), hasher.Value()};
}

} // namespace tavolin
