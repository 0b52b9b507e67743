// The global operator new and delete, replaced: the C++ heap is malloc's, as
// it would be anyway, and a failure remembers its size for the message.
#include "large_memory.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "messages.h"

namespace converter {
namespace {

std::atomic<std::size_t> g_failed_allocation_size{0};

} // namespace

Failure out_of_memory(std::size_t size) {
    return Failure{format(messages::kOutOfMemory, size), FailureKind::out_of_memory, kNoError, size};
}

void print_out_of_memory() {
    // The same text as out_of_memory's, printed with no memory of its own.
    static_cast<void>(std::printf(messages::kOutOfMemory, g_failed_allocation_size.load()));
}

} // namespace converter

void *operator new(std::size_t size) {
    if (void *memory = std::malloc(size > 0 ? size : 1)) {
        return memory;
    }
    converter::g_failed_allocation_size.store(size);
    throw std::bad_alloc();
}

void *operator new(std::size_t size, const std::nothrow_t & /*unused*/) noexcept {
    void *memory = std::malloc(size > 0 ? size : 1);
    if (memory == nullptr) {
        converter::g_failed_allocation_size.store(size);
    }
    return memory;
}

void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete(void *memory, const std::nothrow_t & /*unused*/) noexcept { std::free(memory); }
