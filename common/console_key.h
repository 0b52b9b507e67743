// One key press read from the terminal itself.
#pragma once

#include <functional>

namespace converter {

// Waits for one key at the controlling terminal, even when standard input is
// redirected, without echo and without waiting for Enter. ask is called once
// the terminal is ready for the key (with or without a terminal), so that the
// question shows only when a key can answer it. Returns the key's
// first byte (0 to 255); the further bytes of a key that sends several (an
// arrow key, a non-ASCII letter) are consumed with it. Keys typed before the
// question are discarded. Returns a negative value when there is no terminal,
// and when the program is not the terminal's foreground job (cmd &, a
// command that a build tool runs): the terminal is left untouched then.
// Ctrl-C is a key like any other here, and the terminal's mode is restored
// on every path, including an interrupt during the wait (with the handling
// of handle_interrupts in place).
int read_console_key(const std::function<void()> &ask);

} // namespace converter
