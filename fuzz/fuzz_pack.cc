// The packer gives, for any input, what the packing rule gives
// (tests/format/pack_model.h), whether the input comes at once or in pieces;
// what it packs is at most its size + 2 bytes (the header alone for an empty
// input) and unpacks to itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "pack_model.h"
#include "rle_pack.h"
#include "rle_unpack.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds the input in pieces whose sizes, 1 to 64 bytes, come from the input's own bytes.
std::optional<Bytes> pack_in_pieces(std::span<const std::uint8_t> input) {
    Bytes out(run_length::packed_capacity(input.size()));
    run_length::RlePacker packer(input.size(), out);
    for (std::size_t at = 0, next = 0; at < input.size(); ++next) {
        const std::size_t piece =
            std::min<std::size_t>(input[next % input.size()] % 64 + 1, input.size() - at);
        if (!packer.feed(input.subspan(at, piece))) {
            return std::nullopt;
        }
        at += piece;
    }
    out.resize(packer.finish());
    return out;
}

std::optional<Bytes> pack_at_once(std::span<const std::uint8_t> input) {
    Bytes out(run_length::packed_capacity(input.size()));
    const std::optional<std::size_t> length = run_length::rle_pack(input, out);
    if (!length) {
        return std::nullopt;
    }
    out.resize(*length);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const std::optional<Bytes> packed = pack_at_once(input);
    if (packed != testing_support::pack_by_the_rule(input) || packed != pack_in_pieces(input)) {
        std::abort();
    }
    if (!packed) {
        return 0;
    }
    if (packed->size() > std::max<std::size_t>(size + 2, run_length::kHeaderSize)) {
        std::abort();
    }
    std::vector<unsigned char> unpacked(size);
    const long unpacked_size = rle_unpack(packed->data(), packed->size(), unpacked.data(), unpacked.size());
    if (unpacked_size != static_cast<long>(size) || !std::equal(unpacked.begin(), unpacked.end(), data)) {
        std::abort();
    }
    return 0;
}
