// The console the programs talk through: their arguments and their messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace converter {

// Prepares standard output for the messages, which are UTF-8 text written
// byte for byte (bare LF line ends, as on every system), so that names show
// as the user typed them. Whatever it changes in the console is put back
// when the process ends, also by an interrupt.
void set_up_console();

// Prints a message on standard output. Names on Windows may hold an
// unpaired surrogate, kept as it is for the file calls; a message shows it as
// U+FFFD. Elsewhere the text is printed byte for byte, as it is. Needs no
// memory, so that it also tells of memory running out. When printing fails
// there is nowhere left to say so.
void print_message(std::string_view message);

// The program's arguments as UTF-8 text, argument 0 first. Where the system
// passes them in another form, they are taken from the system itself; argc
// and argv are the ones main received.
std::vector<std::string> command_line(int argc, const char *const *argv);

} // namespace converter
