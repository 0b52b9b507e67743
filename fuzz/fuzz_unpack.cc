// The unpacker on arbitrary bytes and capacities stays in bounds and agrees
// with the plain decoder the tests share (tests/format/packed_format.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "packed_format.h"
#include "rle_unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The first two bytes choose the capacity, the rest is the array.
    if (size < 2) {
        return 0;
    }
    const std::size_t capacity = data[0] | data[1] << 8;
    const std::size_t packed_size = size - 2;
    // Exact heap copies, so that AddressSanitizer sees any step past either end.
    auto packed = std::make_unique<unsigned char[]>(packed_size);
    std::memcpy(packed.get(), data + 2, packed_size);
    auto out = std::make_unique<unsigned char[]>(capacity);

    const long result = rle_unpack(packed.get(), packed_size, out.get(), capacity);
    std::vector<unsigned char> expected(capacity);
    const long expected_result = packed_decode(packed.get(), packed_size, expected.data(), capacity);
    if (expected_result < 0) {
        if (result >= 0) {
            std::abort();
        }
        return 0;
    }
    if (result != expected_result ||
        (result > 0 && std::memcmp(out.get(), expected.data(), static_cast<std::size_t>(result)) != 0)) {
        std::abort();
    }
    const long header = rle_unpacked_size(packed.get(), packed_size);
    if (header != result) {
        std::abort();
    }
    return 0;
}
