// The run-length packer: a 4-byte length, then tokens, in the format that
// doc/format.md describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace run_length {

inline constexpr std::size_t kHeaderSize = 4;
// The header is a signed 32-bit length.
inline constexpr std::size_t kMaxInputSize = INT32_MAX;

// Room the packer needs for an input of input_size bytes: packing stops before
// the tokens pass the input size, and the last run adds at most 3 bytes.
constexpr std::size_t packed_capacity(std::size_t input_size) { return input_size + 7; }
static_assert(packed_capacity(kMaxInputSize) > kMaxInputSize, "the room for the largest input fits a size_t");

// Packs an input of a size known in advance, fed in pieces of any size.
// Packing does not pay, and stops, as soon as the packed bytes (header
// included) reach the input size while input bytes remain; the last run alone
// may pass it.
class RlePacker {
public:
    // input_size is at most kMaxInputSize; output holds at least
    // packed_capacity(input_size) bytes and receives the header at once.
    RlePacker(std::size_t input_size, std::span<std::uint8_t> output);

    // Packs the next bytes of the input; false once packing does not pay.
    bool feed(std::span<const std::uint8_t> bytes);
    // The input ended after input_size bytes, every one of them fed, fewer
    // than announced: from now on it is packed as an input of that size.
    // False when packing such an input does not pay.
    bool end_early(std::size_t input_size);
    // Writes the last run and returns the packed length, header included.
    // Only after every feed returned true and input_size bytes were fed.
    std::size_t finish();

private:
    void write_header();

    std::size_t input_size_;
    std::uint8_t *out_;
    std::size_t position_ = kHeaderSize;
    std::uint8_t value_ = 0;
    std::size_t run_length_ = 0;
};

// Packs the whole input at once: the packed length, or nothing when packing
// does not pay.
std::optional<std::size_t> rle_pack(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

} // namespace run_length
