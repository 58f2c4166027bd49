// Large heap blocks backed by transparent huge pages.
//
// A big document lives in a few large blocks (the text buffer, its line index). With
// 4 KiB pages, faulting them in costs more than reading the file; with 2 MiB pages
// that cost nearly disappears. The system hands out huge pages only to memory that
// asks for them (madvise), so every large block allocated with new asks for them
// before it is first touched. Small blocks are left alone: huge pages would only
// waste memory there. Blocks still come from malloc, so delete stays as it is.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::size_t kHugeFrom = std::size_t{8} << 20;

void AdviseHugePages(void* block, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
    // Only whole huge pages inside the block; a refusal is harmless.
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

void* operator new(std::size_t size) {
    const std::size_t bytes = size == 0 ? 1 : size;
    for (;;) {
        if (void* block = std::malloc(bytes)) {
            if (bytes >= kHugeFrom)
                AdviseHugePages(block, bytes);
            return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* operator new[](std::size_t size) {
    return ::operator new(size);
}
