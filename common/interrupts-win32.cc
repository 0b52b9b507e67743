#include "interrupts.h"

#include <atomic>
#include <mutex>

#include "console.h"
#include "win32.h"

namespace converter {
namespace {

// The console runs its control handler on a thread of its own. The lock
// guards what the handler would remove; every holder keeps it only for a
// few steps that never wait, so the handler is never stalled by a slow
// disk or share, and Windows' few seconds after a closed window suffice.
std::mutex g_lock;
// The handler's own duplicate of the output's handle, or nothing.
HANDLE g_output = nullptr;
// Whether the main thread is creating the output, and whether an interrupt
// came meanwhile: the main thread then ends the run as soon as it has
// guarded what it created.
bool g_creating = false;
bool g_interrupted = false;
// Set whenever no creation is under way.
HANDLE g_created = nullptr;
std::atomic<void (*)()> g_restore{nullptr};

// How long the handler lets a creation under way finish before it ends the
// run anyway: well within the five seconds a closed window leaves.
constexpr DWORD kCreationWaitMs = 2000;

// The end of an interrupted run; the caller holds the lock and never gives
// it back, so nothing else runs on to create, finish or report anything.
[[noreturn]] void end_interrupted() {
    if (void (*restore)() = g_restore.load()) {
        restore();
    }
    restore_console();
    if (g_output != nullptr) {
        static_cast<void>(mark_for_removal(g_output));
    }
    // The status of a console program ended by Ctrl-C, for whatever started it.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// Logoff and shutdown come this way to services; an interactive console
// program is ended by the system without them.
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
    g_lock.lock();
    if (g_creating) {
        g_interrupted = true;
        g_lock.unlock();
        // The main thread ends the run once the creation returns; if it
        // takes too long, the run ends here, and a file the creation still
        // makes is left.
        WaitForSingleObject(g_created, kCreationWaitMs);
        g_lock.lock();
    }
    end_interrupted();
}

} // namespace

void handle_interrupts() {
    g_created = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

HeldInterrupts::HeldInterrupts() {
    const std::lock_guard lock(g_lock);
    g_creating = true;
    ResetEvent(g_created);
}

HeldInterrupts::~HeldInterrupts() {
    g_lock.lock();
    g_creating = false;
    if (g_interrupted) {
        end_interrupted();
    }
    g_lock.unlock();
    SetEvent(g_created);
}

ErrorCode remove_on_interrupt(HANDLE output) {
    HANDLE own = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &own, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return GetLastError();
    }
    const std::lock_guard lock(g_lock);
    if (g_output != nullptr) {
        CloseHandle(g_output);
    }
    g_output = own;
    return kNoError;
}

void keep_on_interrupt() {
    HANDLE own = nullptr;
    {
        const std::lock_guard lock(g_lock);
        own = g_output;
        g_output = nullptr;
    }
    if (own != nullptr) {
        CloseHandle(own);
    }
}

void restore_on_interrupt(void (*restore)()) { g_restore.store(restore); }

} // namespace converter
