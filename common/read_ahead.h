// Reading on a thread of its own, ahead of the one that uses the bytes.
// Without a thread to be had, each block is read when it is asked for.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "large_memory.h"
#include "result.h"

namespace conv {

class ReadAhead {
public:
    // Reads up to room.size() bytes, 0 at the end.
    using ReadSome = std::function<Result<std::size_t>(std::span<std::uint8_t> room)>;

    static constexpr std::size_t kBlockSize = std::size_t{256} * 1024;
    static constexpr std::size_t kBlocks = 4;

    // Reads at most limit bytes from read_some, starting at once.
    ReadAhead(ReadSome read_some, std::uint64_t limit);
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;
    ReadAhead(ReadAhead &&) = delete;
    ReadAhead &operator=(ReadAhead &&) = delete;
    // Stops reading (after the read under way) and waits for the thread.
    ~ReadAhead();

    // The next bytes in order: empty at the end (or once limit bytes were
    // given), a failure if reading failed. They stay valid until the next call.
    // Memory that ran out on the reading thread is std::bad_alloc here.
    Result<std::span<const std::uint8_t>> next();

private:
    struct Piece {
        std::uint8_t *bytes;
        std::size_t size;
    };

    void read_pieces();
    // Reads the next bytes into block; 0 at the end, or once limit bytes were read.
    Result<std::size_t> read_block(std::uint8_t *block);
    // next, without a thread: reads into the first block.
    Result<std::span<const std::uint8_t>> read_here();

    ReadSome read_some_;
    std::uint64_t left_;
    HeapArray<std::uint8_t> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // The pieces ready, oldest first, in a ring of fixed size: no memory is
    // taken as they come and go.
    std::array<Piece, kBlocks> ready_{};
    std::size_t first_ready_ = 0;
    std::size_t count_ready_ = 0;
    // Blocks being filled, ready, or given out and not yet given back.
    std::size_t blocks_in_use_ = 0;
    bool piece_out_ = false;
    bool ended_ = false;
    bool stopping_ = false;
    bool out_of_memory_ = false;
    Status outcome_ = success();
    std::thread worker_;
};

} // namespace conv
