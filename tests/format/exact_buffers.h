// An unpacker run on heap buffers of exactly the sizes given, so that any
// read or write past them is caught by AddressSanitizer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace testing_support {

using Bytes = std::vector<unsigned char>;

inline std::unique_ptr<unsigned char[]> exact_copy(const Bytes &bytes) {
    auto copy = std::make_unique<unsigned char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return copy;
}

// What an unpacker returned, and the bytes it gave when it succeeded.
struct Unpacked {
    long result;
    Bytes out;
};

using Unpacker = long (*)(const unsigned char *packed, std::size_t packed_len, unsigned char *out,
                          std::size_t capacity);

inline Unpacked unpack_with(Unpacker unpacker, const Bytes &packed, std::size_t capacity) {
    const auto in = exact_copy(packed);
    auto out = std::make_unique<unsigned char[]>(capacity);
    const long result = unpacker(in.get(), packed.size(), out.get(), capacity);
    return {result, Bytes(out.get(), out.get() + (result > 0 ? result : 0))};
}

} // namespace testing_support
