/*
 * Buffers text in blocks that a BackgroundWriter supplies and writes out. room hands over a block
 * once its free part is too small, and finish hands over the last block and waits for the writer.
 * write_values and copy_bytes pull pieces until an empty one and feed each piece to the hash.
 * write_values formats the values in list or string form, copy_bytes copies the bytes unchanged,
 * and both return the count of input bytes.
 */
#include "writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "array_writer.h"

namespace embed {

using converter::Result;
using converter::Status;

Result<char *> TextBlocks::room(std::size_t wanted) {
    // A block that cannot hold wanted more bytes is handed over part-filled and a fresh one is
    // taken. The caller fills at most wanted bytes at the returned place and then reports the
    // count through used.
    if (block_.empty() || block_.size() - used_ < wanted) {
        if (Status handed = hand_over(); !handed) {
            return handed.failure();
        }
        Result<std::span<char>> next = background_.room();
        if (!next) {
            return next.failure();
        }
        block_ = next.value();
    }
    return block_.data() + used_;
}

Status TextBlocks::append(std::string_view text) {
    while (!text.empty()) {
        // room(1) only makes sure one byte is free; the copy then fills whatever is left of the
        // block, so long text spans several blocks.
        Result<char *> at = room(1);
        if (!at) {
            return at.failure();
        }
        const std::size_t count = std::min(text.size(), block_.size() - used_);
        std::memcpy(at.value(), text.data(), count);
        used_ += count;
        text.remove_prefix(count);
    }
    return converter::success();
}

Status TextBlocks::finish() {
    if (Status handed = hand_over(); !handed) {
        return handed;
    }
    return background_.finish();
}

Status TextBlocks::hand_over() {
    // An empty block is not handed over, so finish with nothing pending writes nothing more.
    if (used_ == 0) {
        return converter::success();
    }
    // block_ is cleared so the next room takes a fresh block from background_. used_ goes back to
    // zero, and its old value is the count of bytes written.
    block_ = {};
    return background_.write(std::exchange(used_, 0));
}

Result<std::uint64_t> write_values(TextBlocks &blocks, Form form, InputPieces &pieces, ContentHash &hash) {
    // A piece at most this large is formatted in one go.
    constexpr std::size_t kChunk = std::size_t{64} * 1024;
    // A chunk's worst-case text has to fit in one block, because room gets one block at most.
    static_assert(max_escaped_size(kChunk) <= converter::BackgroundWriter::kBlockSize);
    static_assert(converter::max_formatted_size(kChunk) <= converter::BackgroundWriter::kBlockSize);
    // column and strings last across every chunk and piece, so how the input is split does not
    // change the text.
    int column = 0;
    StringFormatter strings;
    std::uint64_t count = 0;
    for (;;) {
        Result<std::span<const std::uint8_t>> piece = pieces.next();
        if (!piece) {
            return piece.failure();
        }
        std::span<const std::uint8_t> bytes = piece.value();
        if (bytes.empty()) {
            break;
        }
        hash.feed(bytes);
        count += bytes.size();
        while (!bytes.empty()) {
            const std::span<const std::uint8_t> chunk = bytes.first(std::min(bytes.size(), kChunk));
            bytes = bytes.subspan(chunk.size());
            const bool string_form = form == Form::string;
            // Room is asked for the worst case of this chunk, and used then adds only the bytes
            // actually formatted.
            Result<char *> at = blocks.room(string_form ? max_escaped_size(chunk.size())
                                                        : converter::max_formatted_size(chunk.size()));
            if (!at) {
                return at.failure();
            }
            blocks.used(string_form ? strings.format(chunk, at.value())
                                    : converter::format_values(chunk, column, at.value()));
        }
    }
    // strings.finish() gives whatever ends the string form. It is appended whichever form is
    // written.
    if (Status ended = blocks.append(strings.finish()); !ended) {
        return ended.failure();
    }
    return count;
}

Result<std::uint64_t> copy_bytes(TextBlocks &blocks, InputPieces &pieces, ContentHash &hash) {
    std::uint64_t count = 0;
    for (;;) {
        Result<std::span<const std::uint8_t>> piece = pieces.next();
        if (!piece) {
            return piece.failure();
        }
        if (piece.value().empty()) {
            return count;
        }
        hash.feed(piece.value());
        count += piece.value().size();
        const std::string_view bytes(reinterpret_cast<const char *>(piece.value().data()),
                                     piece.value().size());
        // append rather than room, so a piece of any size is split across blocks; finishing is
        // left to the caller.
        if (Status written = blocks.append(bytes); !written) {
            return written.failure();
        }
    }
}

} // namespace embed
