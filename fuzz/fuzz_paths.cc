// The unpacker's paths against each other and against the tests' plain
// decoder (tests/format/packed_format.h): rle_unpack with the exact capacity, one byte less and some to
// spare, and rle_read in an arbitrary sequence of piece sizes. Every buffer is an exact heap block, so that
// AddressSanitizer sees any step past an end of the block-wide loops.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "packed_format.h"
#include "rle_unpack.h"

namespace {

constexpr unsigned char kGuard = 0xa5;

// rle_unpack into an exact block of capacity bytes; the bytes past the
// header's length must stay untouched.
long unpack_into(const unsigned char *packed, std::size_t size, std::size_t capacity,
                 std::vector<unsigned char> &out) {
    const std::unique_ptr<unsigned char[]> block(new unsigned char[capacity + 1]);
    std::memset(block.get(), kGuard, capacity + 1);
    const long result = rle_unpack(packed, size, block.get(), capacity);
    if (result >= 0) {
        for (std::size_t i = static_cast<std::size_t>(result); i < capacity; ++i) {
            if (block[i] != kGuard) {
                std::abort();
            }
        }
    }
    out.assign(block.get(), block.get() + (result > 0 ? result : 0));
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The first byte says how many piece sizes follow (1 to 8); the sizes are
    // used in turn, and the rest is the array.
    if (size < 1) {
        return 0;
    }
    const std::size_t size_count = data[0] % 8 + 1;
    if (size < 1 + size_count) {
        return 0;
    }
    std::vector<std::size_t> pieces;
    std::vector<std::unique_ptr<unsigned char[]>> buffers;
    for (std::size_t i = 0; i < size_count; ++i) {
        // 255 stands for 4 KiB, 254 for 64 KiB.
        const unsigned char code = data[1 + i];
        pieces.push_back(code == 255 ? 4096 : code == 254 ? std::size_t{1} << 16 : code + std::size_t{1});
        buffers.emplace_back(new unsigned char[pieces.back()]);
    }
    const std::size_t packed_size = size - 1 - size_count;
    const std::unique_ptr<unsigned char[]> packed(new unsigned char[packed_size + 1]);
    std::memcpy(packed.get(), data + 1 + size_count, packed_size);

    // What the tokens make up to the first damage; no token makes more than
    // 256 bytes, so this is room for all they can make.
    std::vector<unsigned char> expected(256 * packed_size + 1);
    int well_formed = 0;
    expected.resize(packed_prefix(packed.get(), packed_size, expected.data(), expected.size(), &well_formed));
    const bool whole = well_formed != 0;

    // No token makes more than 256 bytes: a longer header is damage, and the
    // capacity need not hold it.
    const long length = rle_unpacked_size(packed.get(), packed_size);
    const std::size_t capacity =
        length < 0 ? 0 : std::min(static_cast<std::size_t>(length), 256 * packed_size + 1);
    std::vector<unsigned char> out;
    if ((unpack_into(packed.get(), packed_size, capacity, out) >= 0) != whole || (whole && out != expected)) {
        std::abort();
    }
    if (whole && (unpack_into(packed.get(), packed_size, capacity + 37, out) != length || out != expected)) {
        std::abort();
    }
    if (capacity > 0 && unpack_into(packed.get(), packed_size, capacity - 1, out) >= 0) {
        std::abort();
    }

    // In pieces: the same bytes, every piece full but the last, then 0 for
    // good; on damage a prefix of what the tokens make before it, then a
    // negative value for good.
    rle_reader reader;
    rle_reader_init(&reader, packed.get(), packed_size);
    std::vector<unsigned char> streamed;
    long result = 0;
    bool short_piece_seen = false;
    for (std::size_t turn = 0;; ++turn) {
        const std::size_t index = turn % size_count;
        result = rle_read(&reader, buffers[index].get(), pieces[index]);
        if (result <= 0) {
            break;
        }
        const auto count = static_cast<std::size_t>(result);
        if (count > pieces[index] || short_piece_seen || streamed.size() + count > expected.size()) {
            std::abort();
        }
        short_piece_seen = count < pieces[index];
        streamed.insert(streamed.end(), buffers[index].get(), buffers[index].get() + count);
        if (!std::equal(streamed.end() - static_cast<std::ptrdiff_t>(count), streamed.end(),
                        expected.begin() + static_cast<std::ptrdiff_t>(streamed.size() - count))) {
            std::abort();
        }
    }
    const long again = rle_read(&reader, buffers[0].get(), pieces[0]);
    if ((result == 0) != whole || (again == 0) != whole || again > 0 || (whole && streamed != expected)) {
        std::abort();
    }
    return 0;
}
