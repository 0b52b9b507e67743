// Reading on a thread of its own, ahead of the one that uses the bytes.
// Without a thread to be had, each block is read when it is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "result.h"
#include "worker_queue.h"

namespace converter {

class ReadAhead {
public:
    // Reads up to room.size() bytes, 0 at the end.
    using ReadSome = std::function<Result<std::size_t>(std::span<std::uint8_t> room)>;

    static constexpr std::size_t kBlockSize = std::size_t{256} * 1024;
    static constexpr std::size_t kBlocks = WorkerQueue::kBlocks;

    // Reads at most limit bytes from read_some, starting at once.
    ReadAhead(ReadSome read_some, std::uint64_t limit,
              WorkerQueue::Threads threads = WorkerQueue::Threads::worker);

    // The next bytes in order: empty at the end (or once limit bytes were
    // given), a failure if reading failed. They stay valid until the next call.
    // Memory that ran out on the reading thread is std::bad_alloc here.
    Result<std::span<const std::uint8_t>> next() { return queue_.next(); }

private:
    Result<std::size_t> read_block(std::span<std::uint8_t> block);

    ReadSome read_some_;
    // Used only by the side that reads.
    std::uint64_t left_;
    // Last: it stops reading (after the read under way) before the rest goes.
    WorkerQueue queue_;
};

} // namespace converter
