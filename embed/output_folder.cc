/*
 * Holds the aside-file and comparison code shared by every system. close reports the error from
 * closing the handle. same_content reads the finished aside file and the current output side by
 * side, a block at a time, and OutputSet::settle uses its answer to keep an output that already
 * holds the same bytes.
 */
#include <algorithm>
#include <array>
#include <memory>

#include "large_memory.h"
#include "options.h"
#include "output_folder.h"

namespace embed {
namespace {

// Each file gets a block of this size; both blocks come from one allocation of twice this size.
constexpr std::size_t kCompareBlock = std::size_t{256} * 1024;

// Reads until room is full or the file ends.
converter::Result<std::size_t> read_full(converter::InputFile &file, std::span<unsigned char> room) {
    std::size_t filled = 0;
    while (filled < room.size()) {
        converter::Result<std::size_t> got = file.read_some(room.subspan(filled));
        if (!got) {
            return got.failure();
        }
        // A read of zero bytes means the file has ended. filled is then less than room's size, and
        // that happens only at the end.
        if (got.value() == 0) {
            break;
        }
        filled += got.value();
    }
    return filled;
}

} // namespace

converter::Status AsideFile::close() {
    // Any error from the close itself is reported as a failure to write the aside file.
    if (const converter::ErrorCode code = handle_.close(); code != converter::kNoError) {
        return failure("writing '" + path_ + "' failed: " + converter::reason_of(code));
    }
    return converter::success();
}

converter::Result<bool> same_content(const std::string &written, const std::string &output) {
    converter::Result<converter::InputFile> existing = converter::InputFile::open(output);
    if (!existing) {
        // Nothing to keep there (or nothing readable): it is replaced.
        return false;
    }
    converter::Result<converter::InputFile> fresh = converter::InputFile::open(written);
    // This run has just written this file, so failing to open it is a real failure, unlike a
    // missing output.
    if (!fresh) {
        return failure("cannot read back '" + written + "'");
    }
    // An output that is not a regular file, or that differs in size, settles the question without
    // reading a byte.
    if (!existing.value().info().regular || existing.value().info().size != fresh.value().info().size) {
        return false;
    }
    const converter::HeapArray<unsigned char> blocks(
        static_cast<unsigned char *>(converter::allocate_large(2 * kCompareBlock)));
    if (!blocks) {
        return converter::out_of_memory(2 * kCompareBlock);
    }
    const std::span<unsigned char> mine(blocks.get(), kCompareBlock);
    const std::span<unsigned char> theirs(blocks.get() + kCompareBlock, kCompareBlock);
    // Equal sizes were checked above, but the counts are compared again for each block, since
    // either file may change while it is being read. When both reads return zero bytes together,
    // every byte has matched.
    for (;;) {
        converter::Result<std::size_t> got = read_full(fresh.value(), mine);
        if (!got) {
            return got.failure();
        }
        converter::Result<std::size_t> other = read_full(existing.value(), theirs);
        if (!other) {
            // An output that fails to read partway through counts as different, so it gets
            // replaced instead of stopping the run.
            return false;
        }
        if (got.value() != other.value() ||
            !std::equal(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(got.value()),
                        theirs.begin())) {
            return false;
        }
        if (got.value() == 0) {
            return true;
        }
    }
}

} // namespace embed
