// The text of a bundle: NAME.h and NAME.array.c for many files at once, every
// file's array and a table of them sorted by name, which NAME_find searches.
// Pure: the pieces of text around each file's values, which the front end
// streams in between, and the header.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "embed_text.h"

namespace embed {

// One file of the bundle, once its bytes are written: what the table says.
struct BundleEntry {
    std::string name;
    std::uint64_t stored_size = 0; // packed, or the bytes as they are
    std::uint64_t unpacked_size = 0;
    Codec codec = Codec::raw;
    // The incbin and embed forms: where its array starts in NAME.bin.
    std::uint64_t offset = 0;
};

struct BundleOptions {
    std::string name;            // the table's name, a checked C identifier
    Form form = Form::list;      // of the files' arrays
    unsigned align = 0;          // of every file's array, GNU compilers only; 0: none
    std::string section;         // of every file's array, GNU compilers only; empty: none
    bool nul_terminated = false; // a 0 byte after every raw file's bytes
    // The incbin form: NAME.bin, absolute, as the assembler is to find it
    // (the embed form takes it in beside the definition, by its name alone).
    std::string bin_path;
};

// An AVR's near pointers reach the first 64 KiB of flash.
inline constexpr std::uint64_t kAvrNearFlash = 65536;

// The bytes of a file's array: its stored bytes, then the 0 asked for or, in
// the string form, the literal's own 0 (which C++ wants room for), or a
// padding byte where it would be empty.
std::uint64_t array_length(const BundleOptions &options, const BundleEntry &entry);

// The definition is opening, each file's piece, closing. The opening holds
// the run token at token_offset, taken last; empty: the bundle has no file.
std::string bundle_opening(const BundleOptions &options, bool empty, std::size_t &token_offset);
// Around the values of file index (list and string forms), and after them
// (every form) the file's name.
std::string entry_opening(const BundleOptions &options, std::size_t index);
std::string entry_closing(const BundleOptions &options, const BundleEntry &entry, std::size_t index);
// The table (in the embed form after the one array of NAME.bin), NAME_find,
// and the #error line for a bundle an AVR cannot reach.
std::string bundle_closing(const BundleOptions &options, std::span<const BundleEntry> entries);

// What ties the run token to everything the table says of an entry and to
// the options, fed after each entry's stored bytes.
std::string entry_facts(const BundleEntry &entry);
std::string bundle_settings(const BundleOptions &options);

std::string bundle_header(const BundleOptions &options, std::span<const BundleEntry> entries,
                          std::uint32_t token);

} // namespace embed
