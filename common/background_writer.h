// Writing text on a thread of its own, so that the next text can be made
// while the text before it is written. Without a thread to be had, each block
// is written at once on the caller's.
#pragma once

#include <cstddef>
#include <span>

#include "result.h"
#include "text_sink.h"
#include "worker_queue.h"

namespace converter {

// The writer owns the blocks it writes: the caller fills the one room()
// gives and hands it over with write(). Memory that runs out on its thread is
// the caller's std::bad_alloc, at the next call.
class BackgroundWriter {
public:
    // Large enough for few system calls, small enough to stay in cache.
    static constexpr std::size_t kBlockSize = std::size_t{512} * 1024;

    explicit BackgroundWriter(TextSink &target, WorkerQueue::Threads threads = WorkerQueue::Threads::worker);

    // The block to fill next (kBlockSize bytes), once the thread is done with
    // it, or the failure of the writing so far.
    Result<std::span<char>> room();
    // Writes the first size bytes of the block room() gave.
    Status write(std::size_t size) { return queue_.hand_over(size); }
    // Returns once every block is written, with the first failure if any.
    Status finish() { return queue_.finish(); }

private:
    TextSink &target_;
    // Last: what was handed over is written before the rest goes.
    WorkerQueue queue_;
};

} // namespace converter
