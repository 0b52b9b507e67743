// The unpacker on arbitrary bytes and capacities stays in bounds and agrees
// with a plain decoder written from doc/format.md.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "rle_unpack.h"

namespace {

// The bytes the array stands for, or nothing when it is not a well-formed
// array whose tokens give exactly the header's length within capacity.
std::optional<std::vector<unsigned char>> reference_unpack(const unsigned char *packed, std::size_t size,
                                                           std::size_t capacity) {
    if (size < 4) {
        return std::nullopt;
    }
    const std::uint32_t length = packed[0] | packed[1] << 8 | packed[2] << 16 |
                                 static_cast<std::uint32_t>(packed[3]) << 24;
    if (length > 0x7fffffffU || length > capacity) {
        return std::nullopt;
    }
    std::vector<unsigned char> out;
    std::size_t i = 4;
    while (i < size) {
        if (packed[i] != 0) {
            out.push_back(packed[i]);
            i += 1;
        } else if (i + 1 >= size) { // NOLINT(bugprone-branch-clone): each cut-short token fails beside its own kind
            return std::nullopt;
        } else if (packed[i + 1] == 0) {
            out.push_back(0);
            i += 2;
        } else if (i + 2 >= size) {
            return std::nullopt;
        } else {
            out.insert(out.end(), packed[i + 1] + 1U, packed[i + 2]);
            i += 3;
        }
        if (out.size() > length) {
            return std::nullopt;
        }
    }
    if (out.size() != length) {
        return std::nullopt;
    }
    return out;
}

} // namespace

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
    const std::optional<std::vector<unsigned char>> expected = reference_unpack(packed.get(), packed_size, capacity);
    if (!expected) {
        if (result >= 0) {
            std::abort();
        }
        return 0;
    }
    if (result != static_cast<long>(expected->size()) ||
        (!expected->empty() && std::memcmp(out.get(), expected->data(), expected->size()) != 0)) {
        std::abort();
    }
    const long header = rle_unpacked_size(packed.get(), packed_size);
    if (header != result) {
        std::abort();
    }
    return 0;
}
