// Success-or-failure values that carry a ready-to-print message back to main.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace converter {

// The complete text to show the user, line end included. It is empty when the
// user has already been told (a refused overwrite prints its own echo).
struct Failure {
    std::string message;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}           // NOLINT(google-explicit-constructor)
    Result(Failure failure) : state_(std::move(failure)) {} // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return std::holds_alternative<T>(state_); }
    T &value() { return std::get<T>(state_); }
    const Failure &failure() const { return std::get<Failure>(state_); }
    Failure &failure() { return std::get<Failure>(state_); }

private:
    std::variant<T, Failure> state_;
};

using Status = Result<std::monostate>;

inline Status success() { return std::monostate{}; }

// The compilers that can check a printf format against its arguments do.
// With MinGW the format is that of the printf in use: MinGW's own, which
// knows %zu, rather than the system's.
#if defined(__MINGW_PRINTF_FORMAT)
#define CONV_PRINTF_FORMAT __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#elif defined(__GNUC__)
#define CONV_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define CONV_PRINTF_FORMAT
#endif

// printf-style formatting into a string.
std::string format(const char *fmt, ...) // NOLINT(cert-dcl50-cpp): checked by the attribute
    CONV_PRINTF_FORMAT;

} // namespace converter
