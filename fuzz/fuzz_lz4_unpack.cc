// The LZ4 unpacker on arbitrary blocks and capacities stays in bounds and
// agrees with liblz4's LZ4_decompress_safe, the block format's reference
// reader: where rle_lz4_unpack succeeds, liblz4 gives the same bytes unless
// the block breaks an end-of-block rule; on a block that keeps those rules
// and holds no offset of 0, both succeed or both fail. Below the unpacked
// length every capacity is refused.
#include <lz4.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "rle_unpack.h"

namespace {

// What a walk through the sequences finds: whether the block holds an
// offset of 0, and whether it keeps the end-of-block rules (the last 5 bytes
// literals, the last match starting 12 bytes or more before the end). Only
// asked of blocks that one of the readers took whole.
struct Shape {
    bool offset_zero = false;
    bool keeps_the_rules = true;
};

// A length's bytes after a nibble of 15, or false when they run past size.
bool add_length_bytes(const std::uint8_t *block, std::size_t size, std::size_t &at, std::size_t &length) {
    std::uint8_t more = 255;
    while (more == 255) {
        if (at == size) {
            return false;
        }
        more = block[at++];
        length += more;
    }
    return true;
}

Shape shape_of(const std::uint8_t *block, std::size_t size, std::size_t unpacked) {
    Shape shape;
    std::size_t at = 0;
    std::size_t written = 0;
    while (at < size) {
        const std::uint8_t token = block[at++];
        std::size_t literals = token >> 4;
        if ((literals == 15 && !add_length_bytes(block, size, at, literals)) || literals > size - at) {
            return shape;
        }
        at += literals;
        written += literals;
        if (at == size || size - at < 2) {
            return shape;
        }
        const std::size_t offset = block[at] | block[at + 1] << 8;
        at += 2;
        std::size_t match = token & 15;
        if (match == 15 && !add_length_bytes(block, size, at, match)) {
            return shape;
        }
        shape.offset_zero = shape.offset_zero || offset == 0;
        if (written + 12 > unpacked || written + match + 4 + 5 > unpacked) {
            shape.keeps_the_rules = false;
        }
        written += match + 4;
    }
    return shape;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Two bytes choose the capacity and two the unpacked length; the rest is
    // the block.
    if (size < 4) {
        return 0;
    }
    const std::size_t capacity = data[0] | data[1] << 8;
    const std::size_t length = data[2] | data[3] << 8;
    const std::size_t block_size = size - 4;
    // Exact heap copies, so that AddressSanitizer sees any step past either end.
    auto packed = std::make_unique<unsigned char[]>(block_size + 4);
    packed[0] = static_cast<unsigned char>(length);
    packed[1] = static_cast<unsigned char>(length >> 8);
    packed[2] = 0;
    packed[3] = 0x80;
    std::memcpy(packed.get() + 4, data + 4, block_size);
    auto out = std::make_unique<unsigned char[]>(capacity);
    auto expected = std::make_unique<char[]>(length + 1);

    const long result = rle_lz4_unpack(packed.get(), block_size + 4, out.get(), capacity);
    if (capacity < length) {
        if (result >= 0) {
            std::abort();
        }
        return 0;
    }
    const int oracle = block_size == 0
                           ? -1
                           : LZ4_decompress_safe(reinterpret_cast<const char *>(data + 4), expected.get(),
                                                 static_cast<int>(block_size), static_cast<int>(length));
    const bool oracle_took_it = oracle == static_cast<int>(length);
    if (result >= 0 && static_cast<std::size_t>(result) != length) {
        std::abort();
    }
    if (result < 0 && !oracle_took_it) {
        return 0;
    }
    const Shape shape = shape_of(data + 4, block_size, length);
    if (result >= 0 && shape.offset_zero) {
        std::abort();
    }
    if (!shape.keeps_the_rules) {
        return 0;
    }
    if (result < 0 ? !shape.offset_zero
                   : !oracle_took_it || std::memcmp(out.get(), expected.get(), length) != 0) {
        std::abort();
    }
    return 0;
}
