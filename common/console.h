// The console the programs talk through: their arguments and their messages.
#pragma once

#include <string>
#include <vector>

namespace conv {

// Prepares standard output for the messages, which are UTF-8 text written
// byte for byte (bare LF line ends, as on every system), so that names show
// as the user typed them. Whatever it changes in the console is put back
// when the process ends, also by an interrupt.
void set_up_console();

// Puts back what set_up_console changed. Safe to call more than once.
void restore_console();

// The program's arguments as UTF-8 text, argument 0 first. Where the system
// passes them in another form, they are taken from the system itself; argc
// and argv are the ones main received.
std::vector<std::string> command_line(int argc, const char *const *argv);

} // namespace conv
