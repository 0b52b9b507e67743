// Heap memory for large buffers.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "result.h"

namespace converter {

struct FreeDeleter {
    void operator()(void *memory) const { std::free(memory); }
};

template <typename T>
using HeapArray = std::unique_ptr<T[], FreeDeleter>;

// Like malloc, but memory of 2 MiB or more is laid out to be backed by huge
// pages where the system offers them: first touching memory costs a fault
// per page, and here a fault costs more than writing the page does. Only the
// pages touched are taken. Smaller memory starts on a page where the system
// allows it. Null when memory runs out; free() releases it.
void *allocate_large(std::size_t size);

// The failure of an allocation of size bytes (with the replaced operator new,
// operator_new.cc).
Failure out_of_memory(std::size_t size);

// Prints the failure of the allocation by operator new that failed last
// (its std::bad_alloc is the one in hand): its message cannot wait for a
// string that may not fit in memory any more.
void print_out_of_memory();

} // namespace converter
