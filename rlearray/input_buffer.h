// Reading the whole input into memory for packing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "result.h"

namespace rle {

struct FreeDeleter {
    void operator()(std::uint8_t *bytes) const;
};

// A heap buffer whose allocation failure is reported rather than thrown.
class Buffer {
public:
    static conv::Result<Buffer> allocate(std::size_t size);

    std::span<std::uint8_t> span() const { return {bytes_.get(), size_}; }
    std::size_t size() const { return size_; }
    // Changes the size, keeping the bytes; false when memory runs out.
    bool resize(std::size_t size);

private:
    std::unique_ptr<std::uint8_t, FreeDeleter> bytes_;
    std::size_t size_ = 0;
};

conv::Failure out_of_memory(std::size_t size);

struct InputSource {
    std::string path;
    // The size the file says it has; none for a pipe or a device.
    std::optional<std::uintmax_t> expected_size;
    // Reads up to buffer.size() bytes, 0 at the end.
    std::function<conv::Result<std::size_t>(std::span<std::uint8_t>)> read_some;
};

// Reads the source to its end: at most kMaxInputSize bytes, and never fewer
// than it says it has. A file may hold more than its stated size (as the
// files of /proc do); then all of it is read.
conv::Result<Buffer> read_whole_input(const InputSource &source);

} // namespace rle
