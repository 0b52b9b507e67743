/*
 * Builds the message for an allocation of size bytes that failed.
 */
#include "large_memory.h"

namespace conv {

Failure out_of_memory(std::size_t size) {
    return Failure{format("Out of memory (unable to allocate %zu bytes)\n", size)};
}

} // namespace conv
