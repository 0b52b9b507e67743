#include "rle_pack.h"

#include <algorithm>
#include <cassert>

namespace rle {
namespace {

constexpr std::size_t kMaxRun = 256;

// Writes a run of length bytes of value (1 <= length <= 256) at out and
// returns the number of bytes written.
std::size_t emit_run(std::uint8_t value, std::size_t length, std::uint8_t *out) {
    if (value == 0 && length == 1) {
        out[0] = 0;
        out[1] = 0;
        return 2;
    }
    if (value == 0 || length >= 4) {
        out[0] = 0;
        out[1] = static_cast<std::uint8_t>(length - 1);
        out[2] = value;
        return 3;
    }
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = value;
    }
    return length;
}

} // namespace

std::optional<std::size_t> rle_pack(std::span<const std::uint8_t> input,
                                    std::span<std::uint8_t> output) {
    const std::size_t size = input.size();
    assert(size <= kMaxInputSize && output.size() >= packed_capacity(size));

    const auto length = static_cast<std::uint32_t>(size);
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
        output[i] = static_cast<std::uint8_t>(length >> (8 * i));
    }

    std::uint8_t *const out = output.data();
    std::size_t position = kHeaderSize;
    std::size_t run_start = 0;
    while (run_start < size) {
        // What has been written so far may not reach the input size while
        // bytes remain; the last run alone may pass it.
        if (position >= size) {
            return std::nullopt;
        }
        const std::uint8_t value = input[run_start];
        const std::size_t limit = std::min(size, run_start + kMaxRun);
        std::size_t run_end = run_start + 1;
        while (run_end < limit && input[run_end] == value) {
            ++run_end;
        }
        position += emit_run(value, run_end - run_start, out + position);
        run_start = run_end;
    }
    return position;
}

} // namespace rle
