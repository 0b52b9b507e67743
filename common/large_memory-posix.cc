#include <sys/mman.h>

#include <limits>

#include "large_memory.h"

namespace converter {

void *allocate_large(std::size_t size) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (size < kHugePage) {
        // On a page, not where malloc puts large blocks (16 bytes past one):
        // the system copies into and out of memory that does not start on a
        // cache line several times slower.
        constexpr std::size_t kPage = 4096;
        return std::aligned_alloc(kPage, size > 0 ? (size + kPage - 1) / kPage * kPage : kPage);
    }
    // Rounding up must not wrap around to a small size.
    if (size > std::numeric_limits<std::size_t>::max() - (kHugePage - 1)) {
        return nullptr;
    }
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void *memory = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    if (memory != nullptr) {
        // Only a hint, and only on Linux: without huge pages the memory works the same.
        ::madvise(memory, rounded, MADV_HUGEPAGE);
    }
#endif
    return memory;
}

} // namespace converter
