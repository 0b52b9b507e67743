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

// Read by the handler. The path and identity change only while interrupts
// are held, so the handler never sees them half written.
std::string g_output_path;
FileIdentity g_output_identity{};
volatile sig_atomic_t g_output_guarded = 0;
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
    if (g_output_guarded != 0) {
        static_cast<void>(remove_if_still_named(g_output_path, g_output_identity));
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

void remove_on_interrupt(std::string path, const FileIdentity &regular) {
    g_output_guarded = 0;
    g_output_path = std::move(path);
    g_output_identity = regular;
    g_output_guarded = 1;
}

void keep_on_interrupt() { g_output_guarded = 0; }

void restore_on_interrupt(void (*restore)()) { g_restore.store(restore); }

} // namespace converter
