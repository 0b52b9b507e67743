// The arrays' text and bytes as they are written out: in large blocks on a
// thread of the writer's own, from an input's pieces, hashed on the way for
// the run token. Shared by a single file and a bundle.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "background_writer.h"
#include "embed_text.h"
#include "input.h"
#include "result.h"
#include "text_sink.h"

namespace embed {

// Text into the file in large blocks, written on a thread of the writer's
// own while the next block is made.
class TextBlocks {
public:
    explicit TextBlocks(converter::TextSink &sink) : background_(sink) {}

    // Room for at most wanted bytes (wanted <= the block size) at the end.
    converter::Result<char *> room(std::size_t wanted);
    void used(std::size_t count) { used_ += count; }
    converter::Status append(std::string_view text);
    // Returns once every byte is written.
    converter::Status finish();

private:
    converter::Status hand_over();

    converter::BackgroundWriter background_;
    std::span<char> block_;
    std::size_t used_ = 0;
};

// The values of the list or string form of every piece, hashed on the way;
// the count of bytes.
converter::Result<std::uint64_t> write_values(TextBlocks &blocks, Form form, InputPieces &pieces,
                                              ContentHash &hash);

// Every piece into sink as it is, hashed on the way; the count of bytes.
converter::Result<std::uint64_t> copy_bytes(TextBlocks &blocks, InputPieces &pieces, ContentHash &hash);

} // namespace embed
