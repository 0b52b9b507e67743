#include <pthread.h>

#include <csignal>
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

std::thread make_worker_thread(std::function<void()> work) {
    // A new thread starts with its creator's mask: every signal is blocked
    // while it is made.
    const AllSignalsBlocked blocked;
    return std::thread(std::move(work));
}

} // namespace converter
