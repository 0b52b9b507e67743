// rlearray-embed --bundle=NAME: the lines of an argument file (@FILE), and
// the bundle's files, named or found under the folder it scans.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace embed {

// The arguments with every @FILE before "--" replaced by the lines of FILE.
converter::Result<std::vector<std::string>> expand_argument_files(std::span<const std::string> arguments);

} // namespace embed
