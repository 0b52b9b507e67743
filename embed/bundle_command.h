// rlearray-embed --bundle=NAME [OPTION]... FILE...: the command line of a
// bundle, the files it names or the folders it scans, and the outputs it
// writes (NAME.h, NAME.array.c and, with --depfile, the make rule).
#pragma once

#include <span>
#include <string>

#include "result.h"

namespace embed {

// Whether the arguments (without the program's name) ask for a bundle.
bool asks_for_bundle(std::span<const std::string> arguments);

// Runs the bundle the arguments describe; a failure carries its one line.
converter::Status run_bundle(std::span<const std::string> arguments);

} // namespace embed
