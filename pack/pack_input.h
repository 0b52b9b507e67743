// Reading an input and packing it, with the failures that can happen on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "files.h"
#include "large_memory.h"
#include "result.h"

namespace run_length {

// A heap buffer whose allocation failure is reported rather than thrown.
// Untouched pages cost no memory, so a buffer sized for the worst case is cheap.
class Buffer {
public:
    static converter::Result<Buffer> allocate(std::size_t size);

    std::span<std::uint8_t> span() const { return {bytes_.get(), size_}; }
    std::size_t size() const { return size_; }
    // Changes the size, keeping the bytes; false when memory runs out.
    bool resize(std::size_t size);

private:
    converter::HeapArray<std::uint8_t> bytes_;
    std::size_t size_ = 0;
};

struct InputSource {
    std::string path;
    // The size a regular file states; none for a pipe or a device.
    std::optional<std::uintmax_t> stated_size;
    // Reads up to room.size() bytes, 0 at the end.
    std::function<converter::Result<std::size_t>(std::span<std::uint8_t> room)> read_some;
    // The size the file states when asked again; nothing when it cannot tell.
    std::function<std::optional<std::uintmax_t>()> stated_size_now = nullptr;
};

// The source that reads an open input file: of the size it states when it
// is a regular file, asked again when it ends early.
InputSource source_of(converter::InputFile &input);

// The packed array and the size of the input it stands for.
struct Packed {
    std::size_t input_size = 0;
    Buffer buffer;
    std::size_t length = 0;

    std::span<const std::uint8_t> array() const { return buffer.span().first(length); }
};

// Packs the source. A file of stated size is packed block by block as it is
// read, exactly that many bytes, and reading stops as soon as packing cannot
// pay. Anything else (a pipe, a device, a file of /proc that states size 0)
// is read to its end first, since packing needs the size before it starts.
// A file that ends early and still states the same size is a pseudo-file (of
// /sys, say, which states a page whatever it holds): what it delivered is
// packed, as from a pipe. One that states another size now has changed while
// it was read, which is a failure.
converter::Result<Packed> pack_input(const InputSource &source);

// What a source delivers, read to its end or to one byte past kMaxInputSize,
// whichever comes first: never more than that in memory (and twice the limit
// would not fit a 32-bit size_t).
converter::Result<Buffer> read_up_to_limit(const InputSource &source);

// Packs bytes already in memory, at most kMaxInputSize of them.
converter::Result<Packed> pack_memory(std::span<const std::uint8_t> whole);

// The failure of an input past kMaxInputSize, which packing refuses.
converter::Failure too_large_to_pack(const std::string &path);

} // namespace run_length
