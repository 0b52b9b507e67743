// The reader, fed arbitrary arrays in an arbitrary sequence of piece sizes,
// stays in bounds and delivers exactly what rle_unpack gives, failing exactly
// when rle_unpack fails with room enough for the header's length.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "rle_unpack.h"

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
    // Exact heap buffers, so that AddressSanitizer sees any step past an end.
    std::vector<std::size_t> pieces;
    std::vector<std::unique_ptr<unsigned char[]>> buffers;
    for (std::size_t i = 0; i < size_count; ++i) {
        // 255 stands for a large piece, 64 KiB.
        pieces.push_back(data[1 + i] == 255 ? std::size_t{1} << 16 : data[1 + i] + std::size_t{1});
        buffers.emplace_back(new unsigned char[pieces.back()]);
    }
    const std::size_t packed_size = size - 1 - size_count;
    auto packed = std::make_unique<unsigned char[]>(packed_size);
    std::memcpy(packed.get(), data + 1 + size_count, packed_size);

    // No token makes more than 256 bytes, so a header beyond that bound is
    // damage either way; the capacity need not hold it.
    const long length = rle_unpacked_size(packed.get(), packed_size);
    const std::size_t most_possible = 256 * packed_size;
    const std::size_t capacity = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), most_possible);
    const std::unique_ptr<unsigned char[]> whole(new unsigned char[capacity + 1]);
    const long unpacked = rle_unpack(packed.get(), packed_size, whole.get(), capacity);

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
        // Only the last piece may be short, and the header's length is the
        // most that is ever delivered.
        if (count > pieces[index] || short_piece_seen || streamed.size() + count > capacity) {
            std::abort();
        }
        short_piece_seen = count < pieces[index];
        streamed.insert(streamed.end(), buffers[index].get(), buffers[index].get() + count);
    }
    const long again = rle_read(&reader, buffers[0].get(), pieces[0]);
    if ((result < 0) != (unpacked < 0) || (again < 0) != (result < 0) || (result == 0 && again != 0)) {
        std::abort();
    }
    if (unpacked >= 0 &&
        (streamed.size() != static_cast<std::size_t>(unpacked) ||
         (unpacked > 0 && std::memcmp(streamed.data(), whole.get(), streamed.size()) != 0))) {
        std::abort();
    }
    return 0;
}
