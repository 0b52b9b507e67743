#include "pack_model.h"

#include <algorithm>
#include <cstddef>

#include "packed_format.h"

namespace testing_support {

// Runs are maximal stretches of equal bytes cut at 256 bytes. A run of zeros
// is a token: 0,0 for one, 0,L-1,0 for more. Other runs of 1 to 3 are written
// as they are, longer ones as 0,L-1,v. Before each run, what has been written
// (the header included) must stay below the input's size, or packing gives up;
// the last run may pass it.
std::optional<std::vector<std::uint8_t>> pack_by_the_rule(std::span<const std::uint8_t> input) {
    const std::size_t size = input.size();
    std::vector<std::uint8_t> packed = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                        static_cast<std::uint8_t>(size >> 16),
                                        static_cast<std::uint8_t>(size >> 24)};
    std::size_t run_start = 0;
    while (run_start < size) {
        if (packed.size() >= size) {
            return std::nullopt;
        }
        const std::uint8_t value = input[run_start];
        const auto rest = input.subspan(run_start, std::min<std::size_t>(256, size - run_start));
        const std::size_t length = static_cast<std::size_t>(
            std::find_if(rest.begin(), rest.end(), [value](std::uint8_t byte) { return byte != value; }) -
            rest.begin());
        if (value == 0 && length == 1) {
            packed.insert(packed.end(), {0, 0});
        } else if (value == 0 || length >= 4) {
            packed.insert(packed.end(), {0, static_cast<std::uint8_t>(length - 1), value});
        } else {
            packed.insert(packed.end(), length, value);
        }
        run_start += length;
    }
    return packed;
}

std::optional<std::vector<std::uint8_t>> unpack_plainly(std::span<const std::uint8_t> packed) {
    const long length = packed_length(packed.data(), packed.size());
    // No token stands for more than 256 bytes: a longer header is damage, and
    // no room need be made for it.
    if (length < 0 || static_cast<std::size_t>(length) > 256 * packed.size()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    if (packed_decode(packed.data(), packed.size(), out.data(), out.size()) < 0) {
        return std::nullopt;
    }
    return out;
}

} // namespace testing_support
