// What the POSIX sources share: the removal by path that an interrupt
// handler does, and what the output file hands the handler. Included by the
// *-posix.cc files only; the Windows sources share win32.h instead.
#pragma once

#include <string>

#include "files.h"

namespace converter {

// Removes the file at path if the path still names the regular file of that
// identity (a link, a device or another file that took its place stays).
// 0 when path no longer names that file (removed now, or gone or replaced
// before); the errno for why it still does, otherwise. Safe inside a signal
// handler.
int remove_if_still_named(const std::string &path, const FileIdentity &identity);

// From now on an interrupt removes the file at path, provided the path still
// names the regular file of that identity. Call while interrupts are held,
// so that no interrupt finds a file created but not yet guarded. The path is
// taken over, so that guarding needs no memory. A few files are guarded at
// once; the slot returned (-1 when all are taken) lets one go again.
int remove_on_interrupt(std::string path, const FileIdentity &regular);
// From now on an interrupt leaves the file of that slot.
void keep_on_interrupt(int slot);

} // namespace converter
