#include "result.h"

#include <cstdarg>
#include <cstdio>

namespace converter {

// A printf wrapper: the format attribute lets the compiler check every call.
std::string format(const char *fmt, ...) { // NOLINT(cert-dcl50-cpp)
    va_list args;
    va_start(args, fmt);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        static_cast<void>(std::vsnprintf(text.data(), text.size() + 1, fmt, args));
    }
    va_end(args);
    return text;
}

} // namespace converter
