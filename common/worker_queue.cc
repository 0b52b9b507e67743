/*
 * Moves fixed-size blocks between the main side and one worker thread through a ring of kBlocks
 * buffers, guarded by one mutex and one condition variable that each state change notifies. The
 * counters handed_ and taken_ only grow, and their difference is the number of blocks in flight.
 * When no thread runs, next(), room(), hand_over() and finish() call work_ themselves on the first
 * block. The first failure is kept in outcome_ and becomes the main side's next result, and the
 * destructor stops or drains the worker before the buffers are freed.
 */
#include "worker_queue.h"

#include <new>
#include <system_error>
#include <utility>

namespace converter {

// A thread that cannot be started comes back as one that is not joinable, which the constructor
// reads as running without a worker.
std::thread start_worker_thread(std::function<void()> work) {
    try {
        return make_worker_thread(std::move(work));
    } catch (const std::system_error &) {
        // No thread to be had (a process limit, no room for its stack).
        return {};
    } catch (const std::bad_alloc &) {
        // No memory for what the thread is handed.
        return {};
    }
}

WorkerQueue::WorkerQueue(Worker worker, std::size_t block_size, Work work, Threads threads)
    : worker_kind_(worker), block_size_(block_size), work_(std::move(work)) {
    // The ring is allocated before the thread starts because the thread uses it at once; if the
    // thread then fails to start, the ring is kept but only its first block is used.
    if (threads == Threads::worker) {
        blocks_.reset(static_cast<std::uint8_t *>(allocate_large(kBlocks * block_size)));
        if (blocks_) {
            thread_ =
                start_worker_thread([this] { worker_kind_ == Worker::produces ? produce() : consume(); });
        }
    }
    // Reached with Threads::none, or when the ring could not be had. After the one-block
    // allocation fails too, ended_ makes next() stop at once, and room() returns the failure
    // before using the missing buffer.
    if (!blocks_) {
        // One block is all the main thread uses on its own.
        blocks_.reset(static_cast<std::uint8_t *>(allocate_large(block_size)));
        if (!blocks_) {
            outcome_ = out_of_memory(block_size);
            ended_ = true;
        }
    }
}

WorkerQueue::~WorkerQueue() {
    // The producer returns at its next wait, while the consumer returns only once handed_ equals
    // taken_, so join waits until every block handed over has been taken in.
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

Failure WorkerQueue::worker_failure() const {
    // A failure from memory running out carries no message, so it is raised again as
    // std::bad_alloc.
    if (out_of_memory_) {
        throw std::bad_alloc();
    }
    return outcome_.failure();
}

Result<std::size_t> WorkerQueue::work_on_worker(std::span<std::uint8_t> block, bool &out_of_memory) {
    try {
        return work_(block);
    } catch (const std::bad_alloc &) {
        // The message of a failure may not fit in memory either.
        out_of_memory = true;
        return Failure{};
    }
}

void WorkerQueue::record(Result<std::size_t> &done, bool out_of_memory) {
    // Only the first failure is kept: a later failure or a success leaves outcome_ as it is.
    if (!done && outcome_) {
        outcome_ = std::move(done.failure());
        out_of_memory_ = out_of_memory;
    }
}

void WorkerQueue::produce() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // With handed_ 6 and taken_ 3, three blocks are in flight and slot 6 % 4 = 2 is free to
        // fill. The block that next() last gave out still counts as in flight, so it is never
        // overwritten while the main side reads it.
        changed_.wait(lock, [this] { return handed_ - taken_ < kBlocks || stopping_; });
        if (stopping_) {
            return;
        }
        const std::span<std::uint8_t> room(block(handed_), block_size_);
        // Filling happens without the lock, so the main side can read earlier blocks meanwhile.
        lock.unlock();
        bool out_of_memory = false;
        Result<std::size_t> filled = work_on_worker(room, out_of_memory);
        lock.lock();
        // A failure or a count of 0 ends production, and ended_ wakes next() so that it returns
        // the failure or an empty span.
        if (!filled || filled.value() == 0) {
            record(filled, out_of_memory);
            ended_ = true;
            changed_.notify_all();
            return;
        }
        sizes_[handed_ % kBlocks] = filled.value();
        ++handed_;
        changed_.notify_all();
    }
}

void WorkerQueue::consume() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return handed_ != taken_ || stopping_; });
        if (handed_ == taken_) {
            return;
        }
        const std::span<std::uint8_t> bytes(block(taken_), sizes_[taken_ % kBlocks]);
        // After a failure the rest is dropped: the output is given up anyway.
        const bool failed = !outcome_;
        lock.unlock();
        bool out_of_memory = false;
        // Blocks after a failure are counted as taken without work, so room() and finish(), which
        // wait on taken_, still wake.
        Result<std::size_t> taken_in =
            failed ? Result<std::size_t>(std::size_t{0}) : work_on_worker(bytes, out_of_memory);
        lock.lock();
        record(taken_in, out_of_memory);
        ++taken_;
        changed_.notify_all();
    }
}

Result<std::span<const std::uint8_t>> WorkerQueue::next() {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (thread_.joinable()) {
        lock.lock();
        // The block given out last time is free again.
        if (holding_) {
            holding_ = false;
            // taken_ advances here rather than when the block is returned, which keeps the
            // producer off that slot until the caller is done with it.
            ++taken_;
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return handed_ != taken_ || ended_; });
        if (handed_ != taken_) {
            holding_ = true;
            return std::span<const std::uint8_t>(block(taken_), sizes_[taken_ % kBlocks]);
        }
    } else if (!ended_) {
        // Here work_ runs on the caller's thread, so a std::bad_alloc from it reaches the caller
        // directly.
        Result<std::size_t> filled = work_({blocks_.get(), block_size_});
        if (filled && filled.value() != 0) {
            return std::span<const std::uint8_t>(blocks_.get(), filled.value());
        }
        record(filled, false);
        ended_ = true;
    }
    if (!outcome_) {
        return worker_failure();
    }
    return std::span<const std::uint8_t>();
}

Result<std::span<std::uint8_t>> WorkerQueue::room() {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (thread_.joinable()) {
        lock.lock();
        // The consumer keeps taking blocks even after a failure, so a slot always frees up and
        // this wait ends.
        changed_.wait(lock, [this] { return handed_ - taken_ < kBlocks; });
    }
    if (!outcome_) {
        return worker_failure();
    }
    return std::span<std::uint8_t>(block(handed_), block_size_);
}

Status WorkerQueue::hand_over(std::size_t size) {
    // Without a thread, the block is taken in at once and its failure is returned here. With a
    // thread, hand_over succeeds and a worker failure shows at the next room() or finish().
    if (!thread_.joinable()) {
        Result<std::size_t> taken_in = work_({blocks_.get(), size});
        record(taken_in, false);
        return outcome_;
    }
    {
        const std::lock_guard lock(mutex_);
        sizes_[handed_ % kBlocks] = size;
        ++handed_;
    }
    changed_.notify_all();
    return success();
}

Status WorkerQueue::finish() {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (thread_.joinable()) {
        lock.lock();
        // Returns once the worker has taken in every block handed over, or with the first failure
        // it recorded.
        changed_.wait(lock, [this] { return handed_ == taken_; });
    }
    if (!outcome_) {
        return worker_failure();
    }
    return success();
}

} // namespace converter
