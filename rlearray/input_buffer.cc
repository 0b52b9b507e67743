/*
 * Reads an input source wholly into one heap buffer held with realloc and freed by FreeDeleter,
 * reporting allocation and size failures as conv::Failure values rather than throwing.
 * read_whole_input sizes the buffer from the stated size, or from kFirstStreamCapacity when there
 * is none, and reads until read_some returns 0. Once the buffer is full it reads one probe byte
 * and grows the buffer only if that byte arrives. At the end it fails when fewer bytes came than
 * stated, and trims the buffer to the bytes read.
 */
#include "input_buffer.h"

#include <algorithm>
#include <cstdlib>

#include "rle_pack.h"

namespace rle {
namespace {

constexpr std::size_t kFirstStreamCapacity = std::size_t{1} << 16;

conv::Failure too_large(const std::string &path) {
    return conv::Failure{conv::format("Input file (%s) is too large to pack: the limit is %zu bytes.\n",
                                      path.c_str(), kMaxInputSize)};
}

} // namespace

void FreeDeleter::operator()(std::uint8_t *bytes) const { std::free(bytes); }

conv::Failure out_of_memory(std::size_t size) {
    return conv::Failure{conv::format("Out of memory (unable to allocate %zu bytes)\n", size)};
}

conv::Result<Buffer> Buffer::allocate(std::size_t size) {
    Buffer buffer;
    if (!buffer.resize(size)) {
        return out_of_memory(size);
    }
    return buffer;
}

bool Buffer::resize(std::size_t size) {
    // realloc of 0 bytes may give a null pointer, which is no failure.
    auto *bytes = static_cast<std::uint8_t *>(std::realloc(bytes_.get(), std::max<std::size_t>(size, 1)));
    if (bytes == nullptr) {
        return false;
    }
    // realloc has already freed or moved the old block, so it is released first; reset alone would
    // free it a second time.
    static_cast<void>(bytes_.release());
    bytes_.reset(bytes);
    size_ = size;
    return true;
}

conv::Result<Buffer> read_whole_input(const InputSource &source) {
    if (source.expected_size && *source.expected_size > kMaxInputSize) {
        return too_large(source.path);
    }
    const std::size_t expected = source.expected_size.value_or(0);
    conv::Result<Buffer> allocated =
        Buffer::allocate(source.expected_size ? expected : kFirstStreamCapacity);
    if (!allocated) {
        return allocated;
    }
    Buffer &buffer = allocated.value();
    std::size_t filled = 0;
    std::uint8_t probe = 0;
    for (;;) {
        // A full buffer of the stated size is checked with a one-byte read
        // before it grows, so that a file of exactly that size costs nothing more.
        const bool full = filled == buffer.size();
        std::span<std::uint8_t> room = full ? std::span(&probe, 1) : buffer.span().subspan(filled);
        conv::Result<std::size_t> got = source.read_some(room);
        if (!got) {
            return got.failure();
        }
        if (got.value() == 0) {
            break;
        }
        // The limit applies to the total read, so a file that grows past its stated size or an
        // endless pipe stops here, before any growth.
        if (filled + got.value() > kMaxInputSize) {
            return too_large(source.path);
        }
        if (full) {
            // Doubles, but to at least 64 KiB and at most kMaxInputSize: a stated size of 0 grows
            // to 65536 and one of 100000 grows to 200000. The check above keeps filled below
            // kMaxInputSize, so the capped size still has room for the probe.
            const std::size_t grown = std::min(std::max(2 * buffer.size(), kFirstStreamCapacity),
                                               kMaxInputSize);
            if (!buffer.resize(grown)) {
                return out_of_memory(grown);
            }
            // The probe byte lands in the first new slot, just past the bytes already read.
            buffer.span()[filled] = probe;
        }
        filled += got.value();
    }
    if (filled < expected) {
        return conv::Failure{
            conv::format("Reading input file (%s) failed: it ended after %zu of its %zu bytes.\n",
                         source.path.c_str(), filled, expected)};
    }
    // A buffer of the stated size that was filled exactly needs no resize; a stream's spare
    // capacity is trimmed here.
    if (filled != buffer.size() && !buffer.resize(filled)) {
        return out_of_memory(filled);
    }
    return allocated;
}

} // namespace rle
