// Success-or-failure values that carry what went wrong back to main: its
// kind, the system's code and a ready-to-print message.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace converter {

// A code the system gives for what went wrong: errno on POSIX, GetLastError()
// on Windows. kNoError stands for none.
using ErrorCode = unsigned long;
inline constexpr ErrorCode kNoError = 0;

// What went wrong, for a program that words it in its own way.
enum class FailureKind : std::uint8_t {
    other,
    out_of_memory,
    input_missing,
    // The input named is a folder (where the system tells it apart).
    input_is_folder,
    read_failed,
    write_failed,
    // The packer's: the input passes its limit, or packing would not make it smaller.
    too_large_to_pack,
    does_not_pay,
    // The input ended before the size it stated, or stated another size after it was read.
    input_ended_early,
    input_changed_size,
};

// message is the complete text to show the user, line end included. It is
// empty when the user has already been told (a refused overwrite prints its
// own echo). kind and code say what the text says, for a program that words
// it otherwise; done and expected are the counts of an input that ended
// early or changed size.
struct Failure {
    std::string message;
    FailureKind kind = FailureKind::other;
    ErrorCode code = kNoError;
    std::uint64_t done = 0;
    std::uint64_t expected = 0;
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
