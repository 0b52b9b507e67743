#include "console_key.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "files.h"

namespace conv {
namespace {

constexpr std::array<int, 4> kTerminatingSignals = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// Read by the signal handler: the terminal to put back before dying.
volatile sig_atomic_t g_restore_fd = -1;
struct termios g_saved_mode {};

extern "C" void restore_and_reraise(int signal_number) {
    if (g_restore_fd >= 0) {
        tcsetattr(g_restore_fd, TCSANOW, &g_saved_mode);
    }
    // Dying by the same signal is all that is left to do; nothing can fail usefully.
    static_cast<void>(std::signal(signal_number, SIG_DFL));
    static_cast<void>(std::raise(signal_number));
}

// Switches the terminal to one-key mode and puts the saved mode back when it
// goes away, also if a terminating signal arrives meanwhile.
class OneKeyMode {
public:
    OneKeyMode(int fd, const struct termios &saved) : fd_(fd) {
        g_saved_mode = saved;
        g_restore_fd = fd;
        struct sigaction action {};
        action.sa_handler = restore_and_reraise;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < previous_.size(); ++i) {
            sigaction(kTerminatingSignals[i], &action, &previous_[i]);
        }
        struct termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // TCSAFLUSH drops keys typed ahead, so none of them answers.
        active_ = tcsetattr(fd, TCSAFLUSH, &raw) == 0;
    }
    OneKeyMode(const OneKeyMode &) = delete;
    OneKeyMode &operator=(const OneKeyMode &) = delete;
    ~OneKeyMode() {
        // Flushing again drops whatever of the key was not read.
        tcsetattr(fd_, TCSAFLUSH, &g_saved_mode);
        g_restore_fd = -1;
        for (std::size_t i = 0; i < previous_.size(); ++i) {
            sigaction(kTerminatingSignals[i], &previous_[i], nullptr);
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
    std::array<struct sigaction, kTerminatingSignals.size()> previous_{};
};

// An escape sequence or the lead byte of a multi-byte character.
bool starts_longer_key(unsigned char first) { return first == 0x1B || first >= 0xC0; }

} // namespace

int read_console_key(const std::function<void()> &ask) {
    FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    struct termios saved {};
    if (terminal.get() < 0 || tcgetattr(terminal.get(), &saved) != 0) {
        ask();
        return -1;
    }
    const OneKeyMode mode(terminal.get(), saved);
    ask();
    if (!mode.active()) {
        return -1;
    }
    unsigned char key = 0;
    ssize_t got = 0;
    do {
        got = ::read(terminal.get(), &key, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) {
        return -1;
    }
    if (starts_longer_key(key)) {
        mode.consume_rest_of_key();
    }
    return key;
}

} // namespace conv
