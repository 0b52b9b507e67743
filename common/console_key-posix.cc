#include "console_key.h"

#include <fcntl.h>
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

// Safe in a signal handler: tcsetattr only.
void restore_terminal() {
    if (g_restore_fd >= 0) {
        tcsetattr(g_restore_fd, TCSANOW, &g_saved_mode);
    }
}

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
    }
    OneKeyMode(const OneKeyMode &) = delete;
    OneKeyMode &operator=(const OneKeyMode &) = delete;
    ~OneKeyMode() {
        // Flushing again drops whatever of the key was not read.
        tcsetattr(fd_, TCSAFLUSH, &g_saved_mode);
        restore_on_interrupt(nullptr);
        g_restore_fd = -1;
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
    if (terminal < 0 || tcgetattr(terminal, &saved) != 0) {
        ask();
        return -1;
    }
    const OneKeyMode mode(terminal, saved);
    ask();
    if (!mode.active()) {
        return -1;
    }
    unsigned char key = 0;
    ssize_t got = 0;
    do {
        got = ::read(terminal, &key, 1);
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
