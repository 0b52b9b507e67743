// Every input of rlearray-embed, a single file's or a bundle's, read one way:
// packed in memory where the storage asks for it and it pays, else streamed
// in pieces. A file that states a size is read to exactly that size and
// checked at the end: one that ended early or changed size while it was read
// is a failure, never a torn array.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "files.h"
#include "options.h"
#include "pack_input.h"
#include "read_ahead.h"
#include "result.h"

namespace embed {

// The bytes of an input in order: some already in memory, then what the file
// still delivers.
class InputPieces {
public:
    // memory alone, or memory and then file's bytes from where it stands;
    // stated: the whole input's size as the file stated it (0: none), which
    // the end is checked against.
    InputPieces(std::span<const std::uint8_t> memory, converter::InputFile *file, std::uint64_t stated);
    // The next bytes; empty at the end.
    converter::Result<std::span<const std::uint8_t>> next();

private:
    converter::Status check_end() const;

    std::span<const std::uint8_t> memory_;
    converter::InputFile *file_;
    std::uint64_t stated_;
    std::uint64_t done_ = 0;
    std::optional<converter::ReadAhead> reader_;
};

// An input as the storage asks for it.
struct Payload {
    std::optional<converter::InputFile> file;
    // The packed array, or raw bytes read ahead of the file's rest.
    std::optional<run_length::Buffer> memory;
    std::span<const std::uint8_t> bytes;
    // The input's whole size as stated when the file was opened (0: none).
    std::uint64_t stated = 0;
    // With any storage but --raw: the input's length (raw: found while streamed).
    std::optional<std::uint64_t> unpacked_size;
    Codec codec = Codec::raw;

    InputPieces pieces() { return InputPieces(bytes, file ? &*file : nullptr, stated); }
};

// The input at path as storage asks; nul: a raw array gets a 0 byte after its
// bytes, which --smallest counts. A stream (a pipe, a device, a file that
// states no size) is held in memory only up to the packer's limit, and so is
// every input packed as LZ4 or compared: the LZ4 packer needs it whole.
converter::Result<Payload> take_payload(const std::string &path, Storage storage, bool nul);

// This program's one line for a failure of the shared code on the input at
// path: a kind it words itself, or the shared text on one line.
converter::Failure in_own_words(const converter::Failure &failed, const std::string &path);

} // namespace embed
