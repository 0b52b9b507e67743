#include "console_key.h"

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "files.h"
#include "interrupts.h"

namespace conv {
namespace {

// Read by an interrupt during the question: the terminal to put back.
volatile sig_atomic_t g_restore_fd = -1;
struct termios g_saved_mode {};

// Puts a mode back even if the program has been moved to the background
// since it switched the terminal: with SIGTTOU blocked the change goes
// through instead of stopping the program. Safe in a signal handler.
void put_mode_back(int fd, int when) {
    sigset_t job_control;
    sigemptyset(&job_control);
    sigaddset(&job_control, SIGTTOU);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &job_control, &previous);
    tcsetattr(fd, when, &g_saved_mode);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void restore_terminal() {
    if (g_restore_fd >= 0) {
        put_mode_back(g_restore_fd, TCSANOW);
    }
}

// Only the terminal's foreground job may switch and read it. A background
// job (cmd &, a command that a build tool runs) that tried would be stopped.
bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

extern "C" void on_job_control(int /*signal_number*/) {}

// While it lives, a job moved to the background after in_foreground said
// otherwise is not stopped when it switches or reads the terminal: the
// signal that would stop it (SIGTTOU, SIGTTIN) is caught, and the call fails
// with EINTR instead. (Blocking or ignoring SIGTTOU would not do: the switch
// would go through from the background.)
class CaughtJobControl {
public:
    CaughtJobControl() {
        struct sigaction caught {};
        caught.sa_handler = on_job_control;
        sigemptyset(&caught.sa_mask);
        // No SA_RESTART: the call is to fail, not to be tried again.
        caught.sa_flags = 0;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            sigaction(kSignals[i], &caught, &previous_[i]);
        }
    }
    CaughtJobControl(const CaughtJobControl &) = delete;
    CaughtJobControl &operator=(const CaughtJobControl &) = delete;
    ~CaughtJobControl() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }

private:
    static constexpr std::array<int, 2> kSignals = {SIGTTOU, SIGTTIN};
    std::array<struct sigaction, 2> previous_{};
};

// Switches the terminal to one-key mode and puts the saved mode back when it
// goes away, also if the run is interrupted meanwhile.
class OneKeyMode {
public:
    OneKeyMode(int fd, const struct termios &saved) : fd_(fd) {
        g_saved_mode = saved;
        g_restore_fd = fd;
        restore_on_interrupt(restore_terminal);
        struct termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // TCSAFLUSH drops keys typed ahead, so none of them answers.
        active_ = tcsetattr(fd, TCSAFLUSH, &raw) == 0;
        if (!active_) {
            // Nothing was switched, so nothing is put back.
            restore_on_interrupt(nullptr);
            g_restore_fd = -1;
        }
    }
    OneKeyMode(const OneKeyMode &) = delete;
    OneKeyMode &operator=(const OneKeyMode &) = delete;
    ~OneKeyMode() {
        if (active_) {
            // Flushing again drops whatever of the key was not read.
            put_mode_back(fd_, TCSAFLUSH);
            restore_on_interrupt(nullptr);
            g_restore_fd = -1;
        }
    }

    bool active() const { return active_; }

    // Waits up to a tenth of a second for each further byte of a key.
    void consume_rest_of_key() const {
        struct termios mode {};
        if (tcgetattr(fd_, &mode) != 0) {
            return;
        }
        mode.c_cc[VMIN] = 0;
        mode.c_cc[VTIME] = 1;
        if (tcsetattr(fd_, TCSANOW, &mode) != 0) {
            return;
        }
        std::array<unsigned char, 16> rest{};
        for (int reads = 0; reads < 8 && ::read(fd_, rest.data(), rest.size()) > 0; ++reads) {
        }
    }

private:
    int fd_;
    bool active_ = false;
};

// An escape sequence or the lead byte of a multi-byte character.
bool starts_longer_key(unsigned char first) { return first == 0x1B || first >= 0xC0; }

} // namespace

int read_console_key(const std::function<void()> &ask) {
    const FileHandle handle(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    const int terminal = static_cast<int>(handle.get());
    struct termios saved {};
    if (terminal < 0 || tcgetattr(terminal, &saved) != 0 || !in_foreground(terminal)) {
        ask();
        return -1;
    }
    const CaughtJobControl caught;
    const OneKeyMode mode(terminal, saved);
    ask();
    if (!mode.active()) {
        return -1;
    }
    unsigned char key = 0;
    ssize_t got = 0;
    do {
        got = ::read(terminal, &key, 1);
    } while (got < 0 && errno == EINTR && in_foreground(terminal));
    if (got != 1) {
        return -1;
    }
    if (starts_longer_key(key)) {
        mode.consume_rest_of_key();
    }
    return key;
}

} // namespace conv
