// Blocks of bytes handed in order from a producer to a consumer, one of the
// two on a worker thread: the read-ahead (the worker produces) and the
// background writer (the worker consumes) are both this queue.
//
// The queue owns its blocks, a ring of kBlocks, each used by one side at a
// time. Everything the worker needs is had before it starts: when its blocks
// or its thread cannot be had, the queue runs without it, with one block, and
// the worker's part is done on the main thread at each call. A failure of the
// worker's part ends the queue and is the main side's next result; memory that
// ran out on the worker thread is the main side's std::bad_alloc.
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

namespace converter {

// Starts a thread on which interrupts are never handled, so that they always
// reach the thread running the conversion. When the system has no thread (or
// no memory for one) to give, the thread returned is not joinable and the
// caller does the work itself; the caller's signal mask is the same
// afterwards on every path.
std::thread start_worker_thread(std::function<void()> work);
// The thread made as the system needs it (on POSIX with every signal
// blocked, so that interrupts reach the main thread); throws as std::thread
// does. Per system; start_worker_thread is its only caller.
std::thread make_worker_thread(std::function<void()> work);

class WorkerQueue {
public:
    static constexpr std::size_t kBlocks = 4;

    enum class Worker { produces, consumes };
    enum class Threads { worker, none };

    // The worker's part for one block. As producer: fills block from its
    // start and returns the count filled, 0 at the end. As consumer: takes in
    // the bytes of block (the count is not used).
    using Work = std::function<Result<std::size_t>(std::span<std::uint8_t> block)>;

    WorkerQueue(Worker worker, std::size_t block_size, Work work, Threads threads = Threads::worker);
    WorkerQueue(const WorkerQueue &) = delete;
    WorkerQueue &operator=(const WorkerQueue &) = delete;
    WorkerQueue(WorkerQueue &&) = delete;
    WorkerQueue &operator=(WorkerQueue &&) = delete;
    // A producing worker stops after the block under way; a consuming one
    // first takes in what was handed over.
    ~WorkerQueue();

    // The main side when the worker produces: the next block filled, empty at
    // the end. It stays valid until the next call.
    Result<std::span<const std::uint8_t>> next();

    // The main side when the worker consumes: room() is the block to fill
    // next, hand_over() gives its first size bytes to the worker, and
    // finish() returns once the worker took in every block handed over.
    Result<std::span<std::uint8_t>> room();
    Status hand_over(std::size_t size);
    Status finish();

private:
    void produce();
    void consume();
    // The worker's part on the worker thread, where memory running out is
    // caught to be passed on.
    Result<std::size_t> work_on_worker(std::span<std::uint8_t> block, bool &out_of_memory);
    // Keeps the first failure (under the lock where there is a worker).
    void record(Result<std::size_t> &done, bool out_of_memory);
    std::uint8_t *block(std::size_t count) const { return blocks_.get() + count % kBlocks * block_size_; }
    // The main side's result once the worker failed.
    Failure worker_failure() const;

    const Worker worker_kind_;
    const std::size_t block_size_;
    Work work_;
    HeapArray<std::uint8_t> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<std::size_t, kBlocks> sizes_{};
    // Blocks handed over by the producer and let go by the consumer, ever:
    // the producer fills block handed_, the consumer takes block taken_.
    std::size_t handed_ = 0;
    std::size_t taken_ = 0;
    bool holding_ = false;
    bool ended_ = false;
    bool stopping_ = false;
    // The first failure; memory that ran out is one without a message.
    Status outcome_ = success();
    bool out_of_memory_ = false;
    std::thread thread_;
};

} // namespace converter
