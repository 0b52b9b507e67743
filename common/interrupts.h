// What an interrupt does to a run: Ctrl-C, a terminating signal, a broken
// pipe, a closed console window. The output being written is removed, the
// console is put back as it was, and the process ends as the interrupt would
// have ended it, so that shells and build tools see an interrupted program.
#pragma once

#include <string>

#include "files.h"

namespace conv {

// Takes over interrupts for the rest of the run.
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

// From now on an interrupt removes the file at path, provided the path still
// names the regular file of that identity. Call while interrupts are held,
// so that no interrupt finds a file created but not yet guarded. The path is
// taken over, so that guarding needs no memory. Where interrupts remove by
// path (POSIX); Windows guards the output's handle instead.
void remove_on_interrupt(std::string path, const FileIdentity &regular);
// From now on an interrupt removes nothing.
void keep_on_interrupt();

// Called first by an interrupt, until cleared with nullptr: puts the console
// back. It may only do what is safe inside a signal handler.
void restore_on_interrupt(void (*restore)());

} // namespace conv
