#include "rle_pack.h"

#include <cassert>

#include "pack_blocks.h"

namespace run_length {
namespace {

constexpr std::size_t kMaxRun = 256;

// Writes a run of length bytes of value (1 <= length <= 256) at out and
// returns the number of bytes it takes. Always stores three bytes, so that no
// branch depends on the data; the bytes past the run's own are overwritten
// by what follows.
std::size_t emit_run(std::uint8_t value, std::size_t length, std::uint8_t *out) {
    // A token for every zero run and for runs of four or more; a run of 1 to
    // 3 other bytes is written as it is.
    const bool token = value == 0 || length >= 4;
    out[0] = token ? 0 : value;
    out[1] = token ? static_cast<std::uint8_t>(length - 1) : value;
    out[2] = value;
    if (!token) {
        return length;
    }
    return value == 0 && length == 1 ? 2 : 3;
}

// How many of the bytes from `from` to `end` equal value, counting at most
// limit: a block at a time while a whole block is left, then byte by byte.
std::size_t count_equal(const std::uint8_t *from, const std::uint8_t *end, std::uint8_t value,
                        std::size_t limit) {
    const std::size_t available = static_cast<std::size_t>(end - from);
    const std::size_t most = available < limit ? available : limit;
    std::size_t count = 0;
    while (count + blocks::native::kSize <= most) {
        const std::size_t equal = blocks::native::count_equal(from + count, value);
        if (equal < blocks::native::kSize) {
            return count + equal;
        }
        count += blocks::native::kSize;
    }
    while (count < most && from[count] == value) {
        ++count;
    }
    return count;
}

// Copies the literals that start at `from` (a run start) to out, a block at
// a time, and returns how many it copied: the bytes of runs of one to three
// equal bytes other than zero, each of which stands for itself. It stops at
// the first token, before the run start at `room` (where the size guard may
// stop packing; whole blocks before it stay within the output) and before
// the bytes it cannot see three bytes past; the run rules go on from there.
// A stop at a block's end may cut a short run in two, which packs to the same
// bytes; the guard then checks at the cut, and stops packing there only if it
// would at the true next run start, which is among the three bytes seen.
std::size_t copy_literals(const std::uint8_t *from, const std::uint8_t *end, std::size_t room,
                          std::uint8_t *out) {
    constexpr std::size_t kBlock = blocks::native::kSize;
    // The last bytes of a block are told apart from the start of a run of
    // four by the three bytes after it.
    constexpr std::size_t kLookAhead = 3;
    const std::size_t available = static_cast<std::size_t>(end - from);
    std::size_t count = 0;
    while (count + kBlock + kLookAhead <= available && count + kBlock <= room) {
        const std::size_t literals = blocks::native::copy_literals(from + count, out + count);
        if (literals < kBlock) {
            return count + literals;
        }
        count += kBlock;
    }
    return count;
}

} // namespace

RlePacker::RlePacker(std::size_t input_size, std::span<std::uint8_t> output)
    : input_size_(input_size), out_(output.data()) {
    assert(input_size <= kMaxInputSize && output.size() >= packed_capacity(input_size));
    static_cast<void>(output);
    write_header();
}

void RlePacker::write_header() {
    const auto length = static_cast<std::uint32_t>(input_size_);
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
        out_[i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
}

bool RlePacker::end_early(std::size_t input_size) {
    assert(input_size <= input_size_);
    // The tokens do not depend on the size; only whether packing pays does.
    // Runs start further on each time, so the open run, the last, is the one
    // to check: it must have started below the smaller size.
    if (run_length_ > 0 && position_ >= input_size) {
        return false;
    }
    input_size_ = input_size;
    write_header();
    return true;
}

bool RlePacker::feed(std::span<const std::uint8_t> bytes) {
    // Locals, not members: stores through out may alias *this, which would
    // otherwise make the compiler reload the state after every one.
    const std::uint8_t *in = bytes.data();
    const std::uint8_t *const end = in + bytes.size();
    std::uint8_t *const out = out_;
    const std::size_t input_size = input_size_;
    std::size_t position = position_;
    std::uint8_t value = value_;
    std::size_t run_length = run_length_;
    bool pays = true;
    while (in != end) {
        // The open run goes on with the bytes that equal it, up to its limit.
        if (run_length > 0) {
            const std::size_t more = count_equal(in, end, value, kMaxRun - run_length);
            run_length += more;
            in += more;
            if (in == end) {
                break;
            }
            position += emit_run(value, run_length, out + position);
        }
        // A new run starts: what is written so far must stay below the input size.
        if (position >= input_size) {
            pays = false;
            break;
        }
        // Literals are copied as they are, up to the next run start that
        // needs a decision (a zero needs one at once).
        const std::size_t literals =
            *in == 0 ? 0 : copy_literals(in, end, input_size - position, out + position);
        if (literals > 0) {
            in += literals;
            position += literals;
            assert(in != end);
            if (position >= input_size) {
                pays = false;
                break;
            }
        }
        value = *in++;
        run_length = 1;
    }
    position_ = position;
    value_ = value;
    run_length_ = run_length;
    return pays;
}

std::size_t RlePacker::finish() {
    if (run_length_ > 0) {
        position_ += emit_run(value_, run_length_, out_ + position_);
        run_length_ = 0;
    }
    return position_;
}

std::optional<std::size_t> rle_pack(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    RlePacker packer(input.size(), output);
    if (!packer.feed(input)) {
        return std::nullopt;
    }
    return packer.finish();
}

} // namespace run_length
