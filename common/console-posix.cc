#include "console.h"

#include <unistd.h>

#include <cstdio>

namespace converter {

// Arguments and messages are bytes here already. Standard output gets a
// buffer that is there from the start, so that no message is lost for want
// of memory for one; it goes out line by line at a terminal, as by default.
void set_up_console() {
    static char buffer[BUFSIZ];
    static_cast<void>(
        std::setvbuf(stdout, buffer, ::isatty(STDOUT_FILENO) != 0 ? _IOLBF : _IOFBF, sizeof buffer));
}

void print_message(std::string_view message) {
    static_cast<void>(std::fwrite(message.data(), 1, message.size(), stdout));
}

std::vector<std::string> command_line(int argc, const char *const *argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace converter
