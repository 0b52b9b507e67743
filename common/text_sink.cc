/*
 * BackgroundWriter hands each piece of text to a worker thread that writes it to target, holding
 * up to kWritesInFlight views in a ring under mutex_. write waits for a free slot and finish waits
 * for the ring to drain. Both report the first failure from target, or rethrow std::bad_alloc
 * caught on the worker. Without a joinable worker, write goes straight to target.
 */
#include "text_sink.h"

#include <new>
#include <utility>

#include "interrupts.h"

namespace conv {

BackgroundWriter::BackgroundWriter(TextSink &target)
    : target_(target), worker_(start_worker_thread([this] { write_pieces(); })) {}

BackgroundWriter::~BackgroundWriter() {
    if (!worker_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void BackgroundWriter::pass_on_out_of_memory() const {
    if (out_of_memory_) {
        throw std::bad_alloc();
    }
}

Status BackgroundWriter::write(std::string_view text) {
    if (!worker_.joinable()) {
        return target_.write(text);
    }
    std::unique_lock lock(mutex_);
    // Blocks until a slot frees, so no more than kWritesInFlight views are held at once.
    changed_.wait(lock, [this] { return count_in_hand_ < kWritesInFlight; });
    pass_on_out_of_memory();
    if (!outcome_) {
        return outcome_;
    }
    // The slot after the last one queued: with first_in_hand_ 2 and count 2 of 3 slots, text goes
    // to slot 1.
    in_hand_[(first_in_hand_ + count_in_hand_) % kWritesInFlight] = text;
    ++count_in_hand_;
    lock.unlock();
    changed_.notify_all();
    return success();
}

Status BackgroundWriter::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return count_in_hand_ == 0; });
    pass_on_out_of_memory();
    return outcome_;
}

void BackgroundWriter::write_pieces() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return count_in_hand_ != 0 || stopping_; });
        // Leaves only once the ring is empty, so pieces already handed over are still written
        // after the destructor asks it to stop.
        if (count_in_hand_ == 0) {
            return;
        }
        const std::string_view text = in_hand_[first_in_hand_];
        // After a failure the rest is dropped: the output is given up anyway.
        const bool failed = !outcome_ || out_of_memory_;
        lock.unlock();
        Status written = success();
        bool out_of_memory = false;
        try {
            if (!failed) {
                written = target_.write(text);
            }
        } catch (const std::bad_alloc &) {
            // The message of a failure may not fit in memory either.
            out_of_memory = true;
        }
        lock.lock();
        // Only the first failure is kept.
        if (!written && outcome_) {
            outcome_ = std::move(written);
        }
        out_of_memory_ = out_of_memory_ || out_of_memory;
        first_in_hand_ = (first_in_hand_ + 1) % kWritesInFlight;
        --count_in_hand_;
        changed_.notify_all();
    }
}

} // namespace conv
