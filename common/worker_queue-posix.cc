#include <pthread.h>

#include <csignal>
#include <new>
#include <system_error>
#include <utility>

#include "worker_queue.h"

namespace converter {
namespace {

// Every signal blocked while it lives, and the creator's mask back on every path.
class AllSignalsBlocked {
public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    AllSignalsBlocked(const AllSignalsBlocked &) = delete;
    AllSignalsBlocked &operator=(const AllSignalsBlocked &) = delete;
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_{};
};

} // namespace

std::thread start_worker_thread(std::function<void()> work) {
    // A new thread starts with its creator's mask: every signal is blocked
    // while it is made.
    const AllSignalsBlocked blocked;
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error &) {
        // No thread to be had (a process limit, no room for its stack).
        return {};
    } catch (const std::bad_alloc &) {
        // No memory for what the thread is handed.
        return {};
    }
}

} // namespace converter
