#include "large_memory.h"

namespace converter {

// Plain heap memory: callers release it with free and grow it with realloc,
// which memory aligned by the system's own calls would not allow.
void *allocate_large(std::size_t size) { return std::malloc(size > 0 ? size : 1); }

} // namespace converter
