// The packer's look at its input a block at a time: the one part of it that
// differs per processor. Each kind of block offers the same two functions;
// `portable` works everywhere with 8-byte words, and `native` is the widest
// kind the compiler targets. The tests hold every kind against `portable`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define RLE_PACK_BLOCKS_NEON 1
#endif

namespace run_length::blocks {

// copy_literals copies kSize bytes from in to out and returns the offset of
// the first of them that starts a token (a zero, or the first of four equal
// bytes), kSize if none does. It reads kSize + 3 bytes: the last ones are
// only looked at for runs of four.
//
// count_equal returns how many of the kSize bytes from in equal value, counting
// from the first up to the first that differs.

namespace portable {

inline constexpr std::size_t kSize = 8;

inline std::uint64_t load(const std::uint8_t *in) {
    std::uint64_t word = 0;
    std::memcpy(&word, in, sizeof word);
    return word;
}

// The top bit of each byte of word that is zero, and no other bit; no carry
// crosses a byte, so the bytes keep their places in either byte order.
inline std::uint64_t zero_bytes(std::uint64_t word) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The place in memory of the first byte of marks that is not zero, kSize if
// none is: the lowest such byte on a little-endian machine, the highest on a
// big-endian one.
inline std::size_t first_marked(std::uint64_t marks) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
                  "words are read in either byte order");
    if (marks == 0) {
        return kSize;
    }
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
    }
}

inline std::size_t copy_literals(const std::uint8_t *in, std::uint8_t *out) {
    const std::uint64_t bytes = load(in);
    std::memcpy(out, &bytes, sizeof bytes);
    const std::uint64_t differ_from_next_three =
        (bytes ^ load(in + 1)) | (bytes ^ load(in + 2)) | (bytes ^ load(in + 3));
    return first_marked(zero_bytes(bytes) | zero_bytes(differ_from_next_three));
}

inline std::size_t count_equal(const std::uint8_t *in, std::uint8_t value) {
    return first_marked(load(in) ^ (0x0101010101010101ULL * value));
}

} // namespace portable

#if defined(__SSE2__)
namespace sse2 {

inline constexpr std::size_t kSize = 16;

inline __m128i load(const std::uint8_t *in) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(in)); }

// Bit i of marks stands for byte i.
inline std::size_t first_marked(int marks) {
    return marks == 0 ? kSize : static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(marks)));
}

inline std::size_t copy_literals(const std::uint8_t *in, std::uint8_t *out) {
    const __m128i bytes = load(in);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
    const __m128i run_of_four =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(bytes, load(in + 1)), _mm_cmpeq_epi8(bytes, load(in + 2))),
                      _mm_cmpeq_epi8(bytes, load(in + 3)));
    const __m128i zero = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
    return first_marked(_mm_movemask_epi8(_mm_or_si128(zero, run_of_four)));
}

inline std::size_t count_equal(const std::uint8_t *in, std::uint8_t value) {
    const __m128i equal = _mm_cmpeq_epi8(load(in), _mm_set1_epi8(static_cast<char>(value)));
    return first_marked(~_mm_movemask_epi8(equal) & 0xFFFF);
}

} // namespace sse2
namespace native = sse2;

#elif defined(RLE_PACK_BLOCKS_NEON)
namespace neon {

inline constexpr std::size_t kSize = 16;

// Four bits of the result stand for each byte of marks (all ones or all zeros).
inline std::size_t first_marked(uint8x16_t marks) {
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(marks), 4);
    const std::uint64_t bits = vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
    return bits == 0 ? kSize : static_cast<std::size_t>(std::countr_zero(bits)) / 4;
}

inline std::size_t copy_literals(const std::uint8_t *in, std::uint8_t *out) {
    const uint8x16_t bytes = vld1q_u8(in);
    vst1q_u8(out, bytes);
    const uint8x16_t run_of_four =
        vandq_u8(vandq_u8(vceqq_u8(bytes, vld1q_u8(in + 1)), vceqq_u8(bytes, vld1q_u8(in + 2))),
                 vceqq_u8(bytes, vld1q_u8(in + 3)));
    return first_marked(vorrq_u8(vceqzq_u8(bytes), run_of_four));
}

inline std::size_t count_equal(const std::uint8_t *in, std::uint8_t value) {
    return first_marked(vmvnq_u8(vceqq_u8(vld1q_u8(in), vdupq_n_u8(value))));
}

} // namespace neon
namespace native = neon;

#else
namespace native = portable;
#endif
#undef RLE_PACK_BLOCKS_NEON

} // namespace run_length::blocks
