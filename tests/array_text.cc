/*
 * Builds the text a converter is expected to write for values: a static unsigned char array named
 * name, each value followed by a comma, a newline after each 21st value, then a newline and the
 * closing brace.
 */
#include "array_text.h"

#include <sstream>

namespace testing_support {

std::string array_text(const std::string &name, const std::vector<int> &values) {
    std::ostringstream text;
    text << "static unsigned char " << name << "[]={\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text << values[i] << ',';
        if (i % 21 == 20) {
            text << '\n';
        }
    }
    text << "\n};\n";
    return text.str();
}

} // namespace testing_support
