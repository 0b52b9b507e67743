/*
 * Feeds the worker queue with blocks read through read_some, counting down what the limit leaves
 * so that reading stops there.
 */
#include "read_ahead.h"

#include <algorithm>
#include <utility>

namespace converter {

ReadAhead::ReadAhead(ReadSome read_some, std::uint64_t limit, WorkerQueue::Threads threads)
    : read_some_(std::move(read_some)), left_(limit),
      queue_(
          WorkerQueue::Worker::produces, kBlockSize,
          [this](std::span<std::uint8_t> block) { return read_block(block); }, threads) {}

Result<std::size_t> ReadAhead::read_block(std::span<std::uint8_t> block) {
    // With 5 bytes left and a 262144-byte block, only 5 are asked for; at 0 read_some is not
    // called and 0 marks the end.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left_));
    if (wanted == 0) {
        return std::size_t{0};
    }
    Result<std::size_t> got = read_some_(block.first(wanted));
    if (got) {
        left_ -= got.value();
    }
    return got;
}

} // namespace converter
