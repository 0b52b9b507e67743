// The text the converters produce, made the plain way, for tests to compare
// with. Needs nothing of the system, so the unit tests use it everywhere.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The C source that the converters produce for these values.
std::string array_text(const std::string &name, const std::vector<int> &values);

} // namespace testing_support
