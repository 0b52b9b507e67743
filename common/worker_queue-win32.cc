#include <new>
#include <system_error>
#include <utility>

#include "worker_queue.h"

namespace converter {

// Console events never interrupt a thread: nothing needs holding back here.
std::thread start_worker_thread(std::function<void()> work) {
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error &) {
        // No thread to be had (no room for its stack).
        return {};
    } catch (const std::bad_alloc &) {
        // No memory for what the thread is handed.
        return {};
    }
}

} // namespace converter
