#include "read_ahead.h"

#include <algorithm>
#include <new>
#include <utility>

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

Result<std::size_t> ReadAhead::read_block(std::uint8_t *block) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, left_));
    return wanted == 0 ? Result<std::size_t>(std::size_t{0}) : read_some_({block, wanted});
}

Result<std::span<const std::uint8_t>> ReadAhead::read_here() {
    if (!ended_) {
        Result<std::size_t> got = read_block(blocks_.get());
        if (got && got.value() != 0) {
            left_ -= got.value();
            return std::span<const std::uint8_t>(blocks_.get(), got.value());
        }
        if (!got) {
            outcome_ = got.failure();
        }
        ended_ = true;
    }
    if (!outcome_) {
        return outcome_.failure();
    }
    return std::span<const std::uint8_t>();
}

Result<std::span<const std::uint8_t>> ReadAhead::next() {
    if (!worker_.joinable()) {
        return read_here();
    }
    std::unique_lock lock(mutex_);
    // The piece given out last time is no longer in use.
    if (piece_out_) {
        piece_out_ = false;
        --blocks_in_use_;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return count_ready_ != 0 || ended_; });
    if (out_of_memory_) {
        throw std::bad_alloc();
    }
    if (count_ready_ == 0) {
        if (!outcome_) {
            return outcome_.failure();
        }
        return std::span<const std::uint8_t>();
    }
    const Piece piece = ready_[first_ready_];
    first_ready_ = (first_ready_ + 1) % kBlocks;
    --count_ready_;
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
        std::size_t count = 0;
        Status failed = success();
        bool out_of_memory = false;
        try {
            Result<std::size_t> got = read_block(block);
            if (got) {
                count = got.value();
            } else {
                failed = got.failure();
            }
        } catch (const std::bad_alloc &) {
            // The message of a failure may not fit in memory either.
            out_of_memory = true;
        }
        lock.lock();
        if (out_of_memory || !failed || count == 0) {
            --blocks_in_use_;
            outcome_ = std::move(failed);
            out_of_memory_ = out_of_memory;
            ended_ = true;
        } else {
            left_ -= count;
            ready_[(first_ready_ + count_ready_) % kBlocks] = {block, count};
            ++count_ready_;
        }
        changed_.notify_all();
    }
}

} // namespace conv
