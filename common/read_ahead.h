// Reading on a thread of its own, ahead of the one that uses the bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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
    Result<std::span<const std::uint8_t>> next();

private:
    struct Piece {
        std::uint8_t *bytes;
        std::size_t size;
    };

    void read_pieces();

    ReadSome read_some_;
    std::uint64_t left_;
    HeapArray<std::uint8_t> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> ready_;
    // Blocks being filled, ready, or given out and not yet given back.
    std::size_t blocks_in_use_ = 0;
    bool piece_out_ = false;
    bool ended_ = false;
    bool stopping_ = false;
    Status outcome_ = success();
    std::thread worker_;
};

} // namespace conv
