// The run-length packed form: a 4-byte little-endian signed length, then
// tokens. A byte 1..255 stands for itself; 0,0 stands for one zero byte;
// 0,n,v (n = 1..255) stands for n + 1 bytes of value v.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace rle {

inline constexpr std::size_t kHeaderSize = 4;
// The header is a signed 32-bit length.
inline constexpr std::size_t kMaxInputSize = INT32_MAX;

// Room the packer needs for an input of input_size bytes: packing stops before
// the tokens pass the input size, and the last run adds at most 3 bytes.
constexpr std::size_t packed_capacity(std::size_t input_size) { return input_size + 7; }

// Packs input (at most kMaxInputSize bytes) into output, which holds at least
// packed_capacity(input.size()) bytes. Returns the packed length, header
// included, or nothing when packing does not pay: the packed bytes (header
// included) reached the input size before its last run was written.
std::optional<std::size_t> rle_pack(std::span<const std::uint8_t> input,
                                    std::span<std::uint8_t> output);

} // namespace rle
