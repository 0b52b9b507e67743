// What an interrupt does to a run: Ctrl-C, a terminating signal, a broken
// pipe, a closed console window. The output being written is removed, the
// console is put back as it was, and the process ends as the interrupt would
// have ended it, so that shells and build tools see an interrupted program.
#pragma once

namespace converter {

// Takes over interrupts for the rest of the run. What an interrupt removes
// is told per system (posix.h, win32.h).
void handle_interrupts();

// Holds interrupts back while it lives; one that arrives meanwhile takes
// effect as soon as it goes. Used on the main thread only.
class HeldInterrupts {
public:
    HeldInterrupts();
    HeldInterrupts(const HeldInterrupts &) = delete;
    HeldInterrupts &operator=(const HeldInterrupts &) = delete;
    ~HeldInterrupts();
};

// From now on an interrupt removes nothing.
void keep_on_interrupt();

// Called first by an interrupt, until cleared with nullptr: puts the console
// back. It may only do what is safe inside a signal handler.
void restore_on_interrupt(void (*restore)());

} // namespace converter
