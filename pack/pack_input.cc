/*
 * Turns an input source into a packed array along one of two paths. A source with a nonzero stated
 * size within kMaxInputSize is read piece by piece through ReadAhead, and each piece goes straight
 * into an RlePacker writing to a buffer sized by packed_capacity. Any other source is first read
 * whole into a growing Buffer, then packed in one rle_pack call. Both paths give the does-not-pay
 * failure once output reaches the input size, and Buffer reports allocation failure as a Result.
 */
#include "pack_input.h"

#include <algorithm>
#include <cstdlib>

#include "messages.h"
#include "read_ahead.h"
#include "rle_pack.h"

namespace run_length {
namespace {

using converter::out_of_memory;

// The starting size for a source of unknown size, 65536 bytes, doubled as it fills.
constexpr std::size_t kFirstStreamCapacity = std::size_t{1} << 16;

converter::Failure too_large(const std::string &path) {
    return converter::Failure{converter::format(converter::messages::kTooLargeToPack, path.c_str(),
                                                kMaxInputSize),
                              converter::FailureKind::too_large_to_pack, converter::kNoError, 0,
                              kMaxInputSize};
}

converter::Failure does_not_pay() {
    return converter::Failure{converter::messages::kDoesNotPay, converter::FailureKind::does_not_pay};
}

converter::Result<Packed> pack_sized(const InputSource &source, std::size_t size) {
    converter::Result<Buffer> output = Buffer::allocate(packed_capacity(size));
    if (!output) {
        return output.failure();
    }
    // The packer writes the stated size into the header at once, so a short input needs end_early
    // to rewrite it.
    RlePacker packer(size, output.value().span());
    // Reading goes on while the bytes read so far are packed.
    converter::ReadAhead reader(source.read_some, size);
    std::size_t done = 0;
    for (;;) {
        converter::Result<std::span<const std::uint8_t>> piece = reader.next();
        if (!piece) {
            return piece.failure();
        }
        if (piece.value().empty()) {
            break;
        }
        if (!packer.feed(piece.value())) {
            return does_not_pay();
        }
        done += piece.value().size();
    }
    // A short read is accepted only if the file still states its first size; no way to ask, no
    // answer, or another size all mean it changed while read.
    if (done < size) {
        if (!source.stated_size_now || source.stated_size_now() != size) {
            return converter::Failure{converter::format(converter::messages::kInputEndedEarly,
                                                        source.path.c_str(), done, size),
                                      converter::FailureKind::input_ended_early, converter::kNoError, done,
                                      size};
        }
        // Fails when the open run started at or past done, i.e. output already reached the bytes
        // delivered.
        if (!packer.end_early(done)) {
            return does_not_pay();
        }
    }
    const std::size_t length = packer.finish();
    // input_size is the count actually read, below size only after end_early.
    return Packed{done, std::move(output.value()), length};
}

} // namespace

converter::Result<Buffer> read_up_to_limit(const InputSource &source) {
    converter::Result<Buffer> allocated = Buffer::allocate(kFirstStreamCapacity);
    if (!allocated) {
        return allocated;
    }
    Buffer &buffer = allocated.value();
    std::size_t filled = 0;
    for (;;) {
        if (filled == buffer.size()) {
            // Doubles, but one byte past the limit is room enough to tell that
            // it is passed (and twice the limit would not fit a 32-bit size_t).
            const std::size_t grown =
                buffer.size() + std::min(buffer.size(), kMaxInputSize + 1 - buffer.size());
            // From 2^30 with a limit of 2^31 - 1, min(2^30, 2^31 - 2^30) grows the buffer to 2^31,
            // one past the limit; filling that ends the loop below before growth could reach zero.
            if (!buffer.resize(grown)) {
                return out_of_memory(grown);
            }
        }
        converter::Result<std::size_t> got = source.read_some(buffer.span().subspan(filled));
        if (!got) {
            return got.failure();
        }
        if (got.value() == 0) {
            break;
        }
        filled += got.value();
        // Once past the limit the rest is left unread; pack_stream reports the size as too large.
        if (filled > kMaxInputSize) {
            break;
        }
    }
    // Trims to the bytes read; an empty source leaves a zero-size buffer.
    if (!buffer.resize(filled)) {
        return out_of_memory(filled);
    }
    return allocated;
}

converter::Result<Packed> pack_memory(std::span<const std::uint8_t> whole) {
    const std::size_t size = whole.size();
    converter::Result<Buffer> output = Buffer::allocate(packed_capacity(size));
    if (!output) {
        return output.failure();
    }
    const std::optional<std::size_t> length = rle_pack(whole, output.value().span());
    if (!length) {
        return does_not_pay();
    }
    return Packed{size, std::move(output.value()), *length};
}

namespace {

converter::Result<Packed> pack_stream(const InputSource &source) {
    converter::Result<Buffer> whole = read_up_to_limit(source);
    if (!whole) {
        return whole.failure();
    }
    if (whole.value().size() > kMaxInputSize) {
        return too_large(source.path);
    }
    return pack_memory(whole.value().span());
}

} // namespace

converter::Result<Buffer> Buffer::allocate(std::size_t size) {
    Buffer buffer;
    buffer.bytes_.reset(static_cast<std::uint8_t *>(converter::allocate_large(size)));
    if (!buffer.bytes_) {
        return out_of_memory(size);
    }
    buffer.size_ = size;
    return buffer;
}

bool Buffer::resize(std::size_t size) {
    // realloc of 0 bytes may give a null pointer, which is no failure.
    auto *bytes = static_cast<std::uint8_t *>(std::realloc(bytes_.get(), std::max<std::size_t>(size, 1)));
    if (bytes == nullptr) {
        return false;
    }
    // realloc has already disposed of the old block, so release drops that pointer before reset
    // takes the new one; on failure above, bytes_ and size_ stay unchanged.
    static_cast<void>(bytes_.release());
    bytes_.reset(bytes);
    size_ = size;
    return true;
}

converter::Failure too_large_to_pack(const std::string &path) { return too_large(path); }

converter::Result<Packed> pack_input(const InputSource &source) {
    // A stated size of zero counts as none, since such a file may still deliver bytes.
    if (!source.stated_size || *source.stated_size == 0) {
        return pack_stream(source);
    }
    // Checked before the cast below so that a larger size cannot be narrowed on a 32-bit size_t.
    if (*source.stated_size > kMaxInputSize) {
        return too_large(source.path);
    }
    return pack_sized(source, static_cast<std::size_t>(*source.stated_size));
}

InputSource source_of(converter::InputFile &input) {
    // Both lambdas hold input by reference, so the source is usable only while input lives.
    InputSource source{input.path(), std::nullopt,
                       [&input](std::span<std::uint8_t> room) { return input.read_some(room); }};
    if (input.info().regular) {
        source.stated_size = input.info().size;
        source.stated_size_now = [&input]() -> std::optional<std::uintmax_t> {
            const std::optional<converter::FileInfo> now = input.info_now();
            // Nothing here makes pack_sized treat a short read as a failure.
            if (!now || !now->regular) {
                return std::nullopt;
            }
            return now->size;
        };
    }
    return source;
}

} // namespace run_length
