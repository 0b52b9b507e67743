/*
 * Joins BackgroundWriter to its WorkerQueue. The queue's consumer writes each handed-over block to
 * the target sink, and room() gives the queue's free block to the caller as chars.
 */
#include "background_writer.h"

#include <string_view>

namespace converter {

BackgroundWriter::BackgroundWriter(TextSink &target, WorkerQueue::Threads threads)
    : target_(target),
      queue_(
          WorkerQueue::Worker::consumes, kBlockSize,
          [this](std::span<std::uint8_t> text) -> Result<std::size_t> {
              // A sink failure goes back to the queue as the result's failure; success reports the
              // whole block consumed.
              Status written = target_.write({reinterpret_cast<const char *>(text.data()), text.size()});
              if (!written) {
                  return std::move(written.failure());
              }
              return text.size();
          },
          threads) {}

Result<std::span<char>> BackgroundWriter::room() {
    Result<std::span<std::uint8_t>> block = queue_.room();
    if (!block) {
        return std::move(block.failure());
    }
    // Same bytes, seen as chars for the text the caller formats.
    return std::span<char>(reinterpret_cast<char *>(block.value().data()), block.value().size());
}

} // namespace converter
