#include <utility>

#include "worker_queue.h"

namespace converter {

// Console events never interrupt a thread: nothing needs holding back here.
std::thread make_worker_thread(std::function<void()> work) { return std::thread(std::move(work)); }

} // namespace converter
