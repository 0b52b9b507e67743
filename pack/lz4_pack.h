// The LZ4 packer: a 4-byte header, the unpacked length with its top bit set,
// then one LZ4 block, as doc/format.md describes. It searches for the
// smallest block: every choice of literal runs and matches is priced, tokens
// and length bytes included, and the cheapest sequence of choices is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lz4 {

inline constexpr std::size_t kHeaderSize = 4;
// The header holds the length in 31 bits.
inline constexpr std::size_t kMaxInputSize = INT32_MAX;

// Room the packer needs for an input of input_size bytes, whether or not
// packing pays: at worst the block is one run of literals with its token and
// length bytes.
constexpr std::size_t packed_capacity(std::size_t input_size) {
    return kHeaderSize + 1 + input_size + input_size / 255 + 1;
}
static_assert(packed_capacity(kMaxInputSize) > kMaxInputSize, "the room for the largest input fits a size_t");

enum class PackError {
    does_not_pay,  // the array would be no smaller than the input
    too_large,     // more than kMaxInputSize bytes
    out_of_memory, // the packer's tables could not be had
};

// The packed length, header included, or why there is none.
class [[nodiscard]] PackResult {
public:
    PackResult(std::size_t size) : size_(size) {}                 // NOLINT(google-explicit-constructor)
    PackResult(PackError error) : error_(error), failed_(true) {} // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return !failed_; }
    std::size_t size() const { return size_; }
    PackError error() const { return error_; }

private:
    std::size_t size_ = 0;
    PackError error_ = PackError::does_not_pay;
    bool failed_ = false;
};

// Whether an array no smaller than its input is still written.
enum class Payoff { required, not_required };

// Packs the input into output. An array that does not fit output, or, when
// the payoff is required, that is no smaller than the input, is not made:
// does_not_pay, and output holds nothing of use then. packed_capacity(input
// size) bytes hold any array. Never throws.
PackResult lz4_pack(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                    Payoff payoff = Payoff::required);

// The size lz4_pack would give, with the payoff required: the same search,
// less the writing and the memory for the output.
PackResult lz4_packed_size(std::span<const std::uint8_t> input);

} // namespace lz4
