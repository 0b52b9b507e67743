#include "files.h"

namespace conv {

Failure cannot_open_output(const std::string &path, const std::string &reason) {
    return Failure{format("Cannot open output file (%s) for writing: %s\n", path.c_str(), reason.c_str())};
}

} // namespace conv
