#include "interrupts.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <csignal>
#include <utility>

#include "posix.h"

namespace converter {
namespace {

// SIGPIPE too: a reader of standard output that goes away (rlearray ... | true)
// ends the run like any other interrupt, and the terminal is put back.
constexpr std::array<int, 5> kInterrupts = {SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM};

// The files an interrupt removes, read by the handler: a run may hold a few
// aside at once. A slot's path and identity change only while interrupts are
// held and the slot is not guarded, so the handler never sees them half
// written.
struct GuardedFile {
    std::string path;
    FileIdentity identity{};
    volatile sig_atomic_t guarded = 0;
};
constexpr std::size_t kGuardedFiles = 8;
std::array<GuardedFile, kGuardedFiles> g_guarded;
std::atomic<void (*)()> g_restore{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : kInterrupts) {
        sigaddset(&set, signal_number);
    }
    return set;
}

// Only calls that are safe in a signal handler: tcsetattr (by the restore
// hook), lstat, unlink, sigaction, raise. What they leave in errno does not
// matter: the interrupted code never goes on.
extern "C" void on_interrupt(int signal_number) {
    if (void (*restore)() = g_restore.load()) {
        restore();
    }
    for (GuardedFile &file : g_guarded) {
        if (file.guarded != 0) {
            static_cast<void>(remove_if_still_named(file.path, file.identity));
        }
    }
    // Dying by the same signal is all that is left; it is delivered as soon
    // as this handler returns.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    static_cast<void>(std::raise(signal_number));
}

sigset_t g_held_previous;

} // namespace

void handle_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    // Each interrupt waits while the handler runs for another.
    action.sa_mask = interrupt_set();
    for (const int signal_number : kInterrupts) {
        struct sigaction previous {};
        sigaction(signal_number, nullptr, &previous);
        // An interrupt that the caller chose to ignore (nohup, a background
        // job) stays ignored.
        if (previous.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
}

HeldInterrupts::HeldInterrupts() {
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, &g_held_previous);
}

HeldInterrupts::~HeldInterrupts() { pthread_sigmask(SIG_SETMASK, &g_held_previous, nullptr); }

int remove_on_interrupt(std::string path, const FileIdentity &regular) {
    for (std::size_t slot = 0; slot < g_guarded.size(); ++slot) {
        GuardedFile &file = g_guarded[slot];
        if (file.guarded == 0) {
            file.path = std::move(path);
            file.identity = regular;
            file.guarded = 1;
            return static_cast<int>(slot);
        }
    }
    return -1;
}

void keep_on_interrupt(int slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < g_guarded.size()) {
        g_guarded[static_cast<std::size_t>(slot)].guarded = 0;
    }
}

void keep_on_interrupt() {
    for (GuardedFile &file : g_guarded) {
        file.guarded = 0;
    }
}

void restore_on_interrupt(void (*restore)()) { g_restore.store(restore); }

} // namespace converter
