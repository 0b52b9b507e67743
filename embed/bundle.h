// The text of a bundle: NAME.h and NAME.array.c for many files at once, every
// file's array and a table of them sorted by name, which NAME_find searches.
// Pure: the files' bytes come in, the text goes out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "embed_text.h"
#include "options.h"
#include "result.h"
#include "text_sink.h"

namespace embed {

// One file of the bundle, stored.
struct BundleEntry {
    std::string name;
    std::vector<std::uint8_t> data; // packed, or the bytes as they are
    std::uint64_t unpacked_size = 0;
    bool packed = false;
};

// The file's bytes stored as storage asks: nothing when storage is packed and
// packing does not pay. An empty file is stored as it is: nothing to pack.
std::optional<BundleEntry> store(std::string name, std::span<const std::uint8_t> bytes, Storage storage);

struct BundleOptions {
    std::string name;                   // the table's name, a checked C identifier
    Form form = Form::list;             // of the files' arrays
    std::optional<unsigned> align;      // of every file's array, GNU compilers only
    std::optional<std::string> section; // of every file's array, GNU compilers only
    bool nul_terminated = false;        // a 0 byte after every raw file's bytes
    // The incbin form: NAME.bin, absolute, as the assembler is to find it.
    std::string bin_path;
};

// An AVR's near pointers reach the first 64 KiB of flash.
inline constexpr std::uint64_t kAvrNearFlash = 65536;

// The run token of the bundle: derived from every entry and option, so that
// identical runs give identical text and the header and the definition of
// two runs never compile together.
std::uint32_t bundle_token(const BundleOptions &options, std::span<const BundleEntry> entries);

// The incbin and embed forms' NAME.bin: every file's array, each at a multiple of the
// alignment, in the order of entries.
std::string bundle_bin(const BundleOptions &options, std::span<const BundleEntry> entries);

// NAME.h, and NAME.array.c handed to sink in pieces; entries sorted by name,
// none twice.
std::string bundle_header(const BundleOptions &options, std::span<const BundleEntry> entries,
                          std::uint32_t token);
converter::Status write_bundle_definition(const BundleOptions &options, std::span<const BundleEntry> entries,
                                          std::uint32_t token, converter::TextSink &sink);

} // namespace embed
