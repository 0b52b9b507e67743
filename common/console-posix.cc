#include "console.h"

namespace conv {

// Arguments and messages are bytes here already; nothing needs changing.
void set_up_console() {}

void restore_console() {}

std::string printable(const std::string &message) { return message; }

std::vector<std::string> command_line(int argc, const char *const *argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace conv
