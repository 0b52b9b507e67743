#include <sys/mman.h>

#include "large_memory.h"

namespace conv {

void *allocate_large(std::size_t size) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (size < kHugePage) {
        return std::malloc(size > 0 ? size : 1);
    }
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void *memory = std::aligned_alloc(kHugePage, rounded);
    if (memory != nullptr) {
        // Only a hint: without huge pages the memory works the same.
        ::madvise(memory, rounded, MADV_HUGEPAGE);
    }
    return memory;
}

} // namespace conv
