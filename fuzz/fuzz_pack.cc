// Any input either does not pay, or packs to at most its size + 2 bytes
// (the header alone for an empty input) and unpacks to itself, whether it is
// packed at once or in two pieces.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "rle_pack.h"
#include "rle_unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    std::vector<std::uint8_t> packed(rle::packed_capacity(size));
    const std::optional<std::size_t> length = rle::rle_pack(input, packed);

    std::vector<std::uint8_t> in_pieces(rle::packed_capacity(size));
    rle::RlePacker packer(size, in_pieces);
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    const bool pays = packer.feed(input.first(split)) && packer.feed(input.subspan(split));
    if (pays != length.has_value()) {
        std::abort();
    }
    if (!length) {
        return 0;
    }
    if (packer.finish() != *length || !std::equal(packed.begin(), packed.begin() + static_cast<long>(*length),
                                                  in_pieces.begin())) {
        std::abort();
    }
    if (*length > std::max<std::size_t>(size + 2, rle::kHeaderSize)) {
        std::abort();
    }
    std::vector<unsigned char> unpacked(size);
    const long unpacked_size = rle_unpack(packed.data(), *length, unpacked.data(), unpacked.size());
    if (unpacked_size != static_cast<long>(size) || !std::equal(unpacked.begin(), unpacked.end(), data)) {
        std::abort();
    }
    return 0;
}
