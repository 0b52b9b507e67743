#include "console_key.h"

#include <fcntl.h>
#include <sys/select.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "files.h"
#include "interrupts.h"

namespace converter {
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

// Only the terminal's foreground job may switch and read it. A background
// job (cmd &, a command that a build tool runs) that tried would be stopped.
// Safe in a signal handler.
bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// An interrupt puts the mode back only from the foreground: a job moved to
// the background since leaves the mode its shell has set since.
void restore_terminal() {
    if (const int fd = g_restore_fd; fd >= 0 && in_foreground(fd)) {
        put_mode_back(fd, TCSANOW);
    }
}

// The last signal caught at the question that stops a job (0 for none),
// and whether the program has gone on after a stop since it last looked.
volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_continued = 0;

extern "C" void on_job_control(int signal_number) {
    if (signal_number == SIGCONT) {
        g_continued = 1;
    } else {
        g_stop_signal = signal_number;
    }
}

// The signals that stop a job, and the one that lets it go on.
constexpr std::array<int, 4> kJobControl = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

// While it lives, the job control signals are caught, so that a wait for the
// key or a switch of the terminal fails with EINTR instead of stopping the
// program or going on unseen: the program then puts the terminal back
// before it stops, and looks again where it stands when it goes on (also
// after SIGSTOP, which cannot be caught). A job moved to the background
// after in_foreground said otherwise is not stopped when it switches or
// reads the terminal either. (Blocking or ignoring SIGTTOU would not do: the
// switch would go through from the background.)
class CaughtJobControl {
public:
    CaughtJobControl() {
        struct sigaction caught {};
        caught.sa_handler = on_job_control;
        sigemptyset(&caught.sa_mask);
        // No SA_RESTART: the call is to fail, not to be tried again.
        caught.sa_flags = 0;
        for (std::size_t i = 0; i < kJobControl.size(); ++i) {
            sigaction(kJobControl[i], &caught, &previous_[i]);
        }
    }
    CaughtJobControl(const CaughtJobControl &) = delete;
    CaughtJobControl &operator=(const CaughtJobControl &) = delete;
    ~CaughtJobControl() {
        for (std::size_t i = 0; i < kJobControl.size(); ++i) {
            sigaction(kJobControl[i], &previous_[i], nullptr);
        }
    }

    // Stops the program as the signal caught would have, and returns once it
    // goes on.
    static void stop_by(int signal_number) {
        struct sigaction stop {};
        stop.sa_handler = SIG_DFL;
        sigemptyset(&stop.sa_mask);
        struct sigaction caught {};
        sigaction(signal_number, &stop, &caught);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal_number);
        sigset_t previous;
        pthread_sigmask(SIG_UNBLOCK, &only, &previous);
        static_cast<void>(std::raise(signal_number));
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        sigaction(signal_number, &caught, nullptr);
    }

    // Waits until a key can be read (1) or a job control signal came (0);
    // -1 when the terminal fails. A signal that came before the wait began
    // ends it at once: the signals are held back while the flags are looked
    // at, and let in only by the wait itself.
    static int wait_for_key(int fd) {
        sigset_t job_control;
        sigemptyset(&job_control);
        for (const int signal_number : kJobControl) {
            sigaddset(&job_control, signal_number);
        }
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &job_control, &previous);
        int woke = 0;
        if (g_stop_signal == 0 && g_continued == 0) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            const int ready = ::pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &previous);
            woke = ready > 0 ? 1 : ready < 0 && errno == EINTR ? 0 : -1;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return woke;
    }

private:
    std::array<struct sigaction, kJobControl.size()> previous_{};
};

// The mode, without echo, with each key as it comes, and Ctrl-C, Ctrl-Z and
// Ctrl-S as keys.
struct termios one_key_mode(struct termios mode) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

bool same_mode(const struct termios &one, const struct termios &other) {
    return one.c_lflag == other.c_lflag && one.c_iflag == other.c_iflag &&
           one.c_cc[VMIN] == other.c_cc[VMIN] && one.c_cc[VTIME] == other.c_cc[VTIME];
}

// Switches the terminal to one-key mode and puts the saved mode back when it
// goes away, also if the run is interrupted meanwhile.
class OneKeyMode {
public:
    OneKeyMode(int fd, const struct termios &saved) : fd_(fd), raw_(one_key_mode(saved)) {
        g_saved_mode = saved;
        switch_on();
    }
    OneKeyMode(const OneKeyMode &) = delete;
    OneKeyMode &operator=(const OneKeyMode &) = delete;
    ~OneKeyMode() {
        if (active_) {
            // Flushing again drops whatever of the key was not read.
            put_mode_back(fd_, TCSAFLUSH);
            disarm();
        }
    }

    bool active() const { return active_; }

    // Puts the saved mode back before the program stops.
    void suspend() {
        if (active_) {
            put_mode_back(fd_, TCSANOW);
            active_ = false;
            disarm();
        }
    }

    // Back in the foreground: one-key mode again, over whatever mode the
    // shell has set meanwhile, which is the one put back at the end. After
    // SIGSTOP, which leaves one-key mode on, the mode saved first stays.
    bool resume() {
        struct termios now {};
        if (tcgetattr(fd_, &now) != 0) {
            return false;
        }
        if (!same_mode(now, raw_)) {
            g_saved_mode = now;
            raw_ = one_key_mode(now);
        }
        active_ = false;
        switch_on();
        return active_;
    }

    // In the background: the terminal is its shell's now, and stays as it is.
    void leave_to_the_shell() {
        active_ = false;
        disarm();
    }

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
    void switch_on() {
        g_restore_fd = fd_;
        restore_on_interrupt(restore_terminal);
        // TCSAFLUSH drops keys typed ahead, so none of them answers.
        active_ = tcsetattr(fd_, TCSAFLUSH, &raw_) == 0;
        if (!active_) {
            // Nothing was switched, so nothing is put back.
            disarm();
        }
    }

    static void disarm() {
        restore_on_interrupt(nullptr);
        g_restore_fd = -1;
    }

    int fd_;
    struct termios raw_;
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
    g_stop_signal = 0;
    g_continued = 0;
    OneKeyMode mode(terminal, saved);
    ask();
    while (mode.active()) {
        const int woke = CaughtJobControl::wait_for_key(terminal);
        if (woke < 0) {
            return -1;
        }
        if (woke > 0) {
            unsigned char key = 0;
            const ssize_t got = ::read(terminal, &key, 1);
            if (got == 1) {
                if (starts_longer_key(key)) {
                    mode.consume_rest_of_key();
                }
                return key;
            }
            if (got == 0 || errno != EINTR) {
                return -1;
            }
        }
        const bool continued = g_continued != 0;
        g_continued = 0;
        // A job moved to the background (after SIGSTOP, or reading from
        // there) answers no and leaves the terminal to its shell.
        if (!in_foreground(terminal)) {
            mode.leave_to_the_shell();
            return -1;
        }
        if (const int stop = g_stop_signal; stop != 0) {
            g_stop_signal = 0;
            mode.suspend();
            CaughtJobControl::stop_by(stop);
            g_continued = 0;
            if (!in_foreground(terminal)) {
                return -1;
            }
        } else if (!continued) {
            // Woken by another signal: the key may be waiting still.
            continue;
        }
        // Going on in the foreground, or after SIGSTOP: wait again in one-key
        // mode, which the shell may have changed meanwhile.
        if (!mode.resume()) {
            mode.leave_to_the_shell();
            return -1;
        }
    }
    return -1;
}

} // namespace converter
