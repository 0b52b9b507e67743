#include "read_ahead.h"

#include <algorithm>

#include "interrupts.h"

namespace conv {

ReadAhead::ReadAhead(ReadSome read_some, std::uint64_t limit)
    : read_some_(std::move(read_some)), left_(limit),
      blocks_(static_cast<std::uint8_t *>(allocate_large(kBlocks * kBlockSize))) {
    if (!blocks_) {
        outcome_ = out_of_memory(kBlocks * kBlockSize);
        ended_ = true;
        return;
    }
    worker_ = start_worker_thread([this] { read_pieces(); });
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

Result<std::span<const std::uint8_t>> ReadAhead::next() {
    std::unique_lock lock(mutex_);
    // The piece given out last time is no longer in use.
    if (piece_out_) {
        piece_out_ = false;
        --blocks_in_use_;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
    if (ready_.empty()) {
        if (!outcome_) {
            return outcome_.failure();
        }
        return std::span<const std::uint8_t>();
    }
    const Piece piece = ready_.front();
    ready_.pop_front();
    piece_out_ = true;
    return std::span<const std::uint8_t>(piece.bytes, piece.size);
}

void ReadAhead::read_pieces() {
    // Blocks are filled in turn; the one given out longest ago is free again.
    std::size_t next_block = 0;
    std::unique_lock lock(mutex_);
    while (!ended_) {
        changed_.wait(lock, [this] { return blocks_in_use_ < kBlocks || stopping_; });
        if (stopping_) {
            return;
        }
        ++blocks_in_use_;
        lock.unlock();
        std::uint8_t *const block = blocks_.get() + next_block * kBlockSize;
        next_block = (next_block + 1) % kBlocks;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, left_));
        Result<std::size_t> got = wanted == 0 ? Result<std::size_t>(std::size_t{0})
                                              : read_some_({block, wanted});
        lock.lock();
        if (!got || got.value() == 0) {
            --blocks_in_use_;
            if (!got) {
                outcome_ = got.failure();
            }
            ended_ = true;
        } else {
            left_ -= got.value();
            ready_.push_back({block, got.value()});
        }
        changed_.notify_all();
    }
}

} // namespace conv
