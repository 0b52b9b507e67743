#include "interrupts.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <utility>

#include "console.h"
#include "win32.h"

namespace conv {
namespace {

// The console runs its control handler on a thread of its own, so holding
// interrupts back is a lock that the handler takes too. The main thread may
// take it again while holding it.
std::recursive_mutex g_lock;
std::string g_output_path;
FileIdentity g_output_identity{};
bool g_output_guarded = false;
std::atomic<void (*)()> g_restore{nullptr};

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    // Never released: the process ends holding it, so nothing else runs on
    // to create, finish or report anything.
    g_lock.lock();
    if (void (*restore)() = g_restore.load()) {
        restore();
    }
    restore_console();
    if (g_output_guarded) {
        remove_if_still_named(g_output_path, g_output_identity);
    }
    // The status of a console program ended by Ctrl-C, for whatever started it.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

} // namespace

void handle_interrupts() { SetConsoleCtrlHandler(on_console_event, TRUE); }

HeldInterrupts::HeldInterrupts() { g_lock.lock(); }

HeldInterrupts::~HeldInterrupts() { g_lock.unlock(); }

void remove_on_interrupt(std::string path, const FileIdentity &regular) {
    const std::lock_guard lock(g_lock);
    g_output_path = std::move(path);
    g_output_identity = regular;
    g_output_guarded = true;
}

void keep_on_interrupt() {
    const std::lock_guard lock(g_lock);
    g_output_guarded = false;
}

void restore_on_interrupt(void (*restore)()) { g_restore.store(restore); }

// Console events never interrupt a thread: nothing needs holding back here.
std::thread start_worker_thread(std::function<void()> work) {
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error &) {
        // No thread to be had (no room for its stack).
        return {};
    }
}

} // namespace conv
