// The packing rule as README.md states it, written from that text alone, and
// the plain decoder (packed_format.h) for C++: what the packer must give for
// every input, and what an array stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace testing_support {

// The packed array, header included, or nothing when packing gives up.
std::optional<std::vector<std::uint8_t>> pack_by_the_rule(std::span<const std::uint8_t> input);

// The bytes a packed array stands for, or nothing when it is not well formed.
std::optional<std::vector<std::uint8_t>> unpack_plainly(std::span<const std::uint8_t> packed);

} // namespace testing_support
