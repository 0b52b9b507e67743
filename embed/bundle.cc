#include "bundle.h"

#include <algorithm>

#include "array_writer.h"
#include "asset_names.h"
#include "embed_text.h"
#include "rle_pack.h"
#include "result.h"

namespace embed {

using converter::format;

namespace {

// Text is handed to the sink in pieces of about this size.
constexpr std::size_t kPiece = 1 << 20;

bool stored_with_nul(const BundleOptions &options, const BundleEntry &entry) {
    return options.nul_terminated && !entry.packed;
}

// Formats in place: no copy of a file's text.
void append_list(std::string &text, std::span<const std::uint8_t> bytes) {
    const std::size_t at = text.size();
    int column = 0;
    text.resize(at + converter::max_formatted_size(bytes.size()));
    text.resize(at + converter::format_values(bytes, column, text.data() + at));
}

void append_string(std::string &text, std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kBytesPerLine = 32;
    for (std::size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
        const std::size_t count = std::min(kBytesPerLine, bytes.size() - at);
        const std::string_view line(reinterpret_cast<const char *>(bytes.data() + at), count);
        text += c_string_literal(line);
        text += '\n';
    }
    if (bytes.empty()) {
        text += "\"\"\n";
    }
}

// The array of one file, with the 0 byte after a raw file's bytes when asked
// for, and a padding byte when it would be empty.
// The bytes of a file's array: its data, then the 0 asked for or, in the
// string form, the literal's own 0 (which C++ wants room for), or a padding
// byte where it would be empty.
std::size_t array_length(const BundleOptions &options, const BundleEntry &entry) {
    const bool zero_after =
        stored_with_nul(options, entry) || options.form == Form::string || entry.data.empty();
    return entry.data.size() + (zero_after ? 1 : 0);
}

// Where each file's array starts in NAME.bin, and its length last.
std::vector<std::uint64_t> bin_offsets(const BundleOptions &options, std::span<const BundleEntry> entries) {
    const std::uint64_t align = options.align.value_or(1);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(entries.size() + 1);
    std::uint64_t at = 0;
    for (const BundleEntry &entry : entries) {
        at = (at + align - 1) / align * align;
        offsets.push_back(at);
        at += array_length(options, entry);
    }
    offsets.push_back(at);
    return offsets;
}

void append_data(std::string &text, const BundleOptions &options, const BundleEntry &entry,
                 std::size_t index) {
    const bool nul = stored_with_nul(options, entry);
    text +=
        format("static const unsigned char %s_data_%zu[%zu] RLEARRAY_BUNDLE_DATA = ", options.name.c_str(),
               index, array_length(options, entry));
    if (options.form == Form::string) {
        text += "\n";
        append_string(text, entry.data);
        text += ";\n";
        return;
    }
    text += "{\n";
    append_list(text, entry.data);
    if (nul || entry.data.empty()) {
        const std::uint8_t zero[] = {0};
        append_list(text, zero);
    }
    text += "\n};\n";
}

// The escaped bytes of a file's name, to stand inside a string literal.
std::string name_in_literal(const std::string &name) {
    const std::string quoted = c_string_literal(name);
    return quoted.substr(1, quoted.size() - 2);
}

// The size guard of the bundle's largest array: in the embed form the one
// array of NAME.bin, else the largest file's.
std::string bundle_size_guard(const BundleOptions &options, std::span<const BundleEntry> entries) {
    if (options.form == Form::embed) {
        const std::uint64_t total = bin_offsets(options, entries).back();
        return size_guard(options.name, "the bytes of the bundle " + options.name, std::to_string(total),
                          total);
    }
    const BundleEntry *largest = nullptr;
    for (const BundleEntry &entry : entries) {
        if (largest == nullptr || array_length(options, entry) > array_length(options, *largest)) {
            largest = &entry;
        }
    }
    if (largest == nullptr) {
        return "";
    }
    const std::uint64_t length = array_length(options, *largest);
    return size_guard(options.name, options.name + ": the array of " + name_in_literal(largest->name),
                      std::to_string(length), length);
}

} // namespace

std::string bundle_header(const BundleOptions &options, std::span<const BundleEntry> entries,
                          std::uint32_t token) {
    const std::string &name = options.name;
    const std::string upper = upper_name(name);
    std::uint64_t largest = 0;
    for (const BundleEntry &entry : entries) {
        largest = std::max(largest, entry.unpacked_size);
    }
    // ISO C has no empty array: an empty bundle declares one entry, which nothing finds.
    const std::string length = entries.empty() ? std::string("1") : upper + "_COUNT";
    std::string text;
    text += format("/* Written by rlearray-embed: a bundle of %zu files. Do not edit. */\n", entries.size());
    text += format("#ifndef RLEARRAY_EMBEDDED_%s_H\n#define RLEARRAY_EMBEDDED_%s_H\n\n", upper.c_str(),
                   upper.c_str());
    text += "#include \"rle_unpack.h\"\n\n";
    text += format("#define %s_COUNT %zu\n", upper.c_str(), entries.size());
    text += format("/* The longest file's length: room enough to unpack any of them. */\n");
    text += format("#define %s_LARGEST_UNPACKED_SIZE %llu\n", upper.c_str(),
                   static_cast<unsigned long long>(largest));
    text += format("#define RLEARRAY_EMBEDDED_%s_RUN 0x%s\n\n", upper.c_str(), token_digits(token).c_str());
    text += bundle_size_guard(options, entries);
    text += "#ifndef " + too_large_macro(name) + "\n";
    text += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    text += "#if defined(__AVR__)\n";
    text += "/* In program memory: read with rle_asset_unpack_P and rle_asset_name_P. */\n";
    text += format("extern const rle_flash_asset %s[%s] PROGMEM;\n", name.c_str(), length.c_str());
    text += format("const rle_flash_asset *%s_find(const char *name);\n", name.c_str());
    text += "#else\n";
    text += "/* Sorted by name as strcmp orders them. */\n";
    text += format("extern const rle_asset %s[%s];\n", name.c_str(), length.c_str());
    text += "/* The file called name, or NULL: a binary search. */\n";
    text += format("const rle_asset *%s_find(const char *name);\n", name.c_str());
    text += "#endif\n\n";
    text += "#ifdef __cplusplus\n}\n#endif\n#endif\n\n";
    text += format("#endif /* RLEARRAY_EMBEDDED_%s_H */\n", upper.c_str());
    return text;
}

namespace {

// The #error line for a bundle that an AVR's near pointers cannot reach
// below 64 KiB of flash; the largest array is the header's size guard.
std::string avr_near_flash_limit(const BundleOptions &options, std::span<const BundleEntry> entries) {
    // An entry in flash: two 16-bit pointers, two 32-bit lengths and a byte.
    constexpr std::uint64_t kAvrEntrySize = 13;
    std::uint64_t total = kAvrEntrySize * std::max<std::size_t>(entries.size(), 1);
    for (const BundleEntry &entry : entries) {
        total += array_length(options, entry) + entry.name.size() + 1;
    }
    if (total <= kAvrNearFlash) {
        return "";
    }
    return format("#error \"%s: the bundle takes %llu bytes of flash; an AVR's near pointers reach %llu\"\n",
                  options.name.c_str(), static_cast<unsigned long long>(total),
                  static_cast<unsigned long long>(kAvrNearFlash));
}

// The bytes of every file as one array, NAME_bytes, taken in from NAME.bin.
std::string embedded_bytes(const BundleOptions &options, std::uint64_t total) {
    const std::string &name = options.name;
    const std::string declaration =
        format("static const unsigned char %s_bytes[%llu] RLEARRAY_BUNDLE_DATA\n", name.c_str(),
               static_cast<unsigned long long>(std::max<std::uint64_t>(total, 1)));
    // Where the bytes cannot be had, zeros stand in, so that the table compiles and the #error is all that is
    // said.
    return embedded_array("the embed form of the bundle " + name, declaration, name + ".bin",
                          total == 0 ? "if_empty(0)" : "", declaration + "= {0};\n") +
           "\n";
}

} // namespace

converter::Status write_bundle_definition(const BundleOptions &options, std::span<const BundleEntry> entries,
                                          std::uint32_t token, converter::TextSink &sink) {
    const std::string &name = options.name;
    const std::string upper = upper_name(name);
    std::string data_attributes;
    if (options.align) {
        data_attributes += format(" __attribute__((aligned(%u)))", *options.align);
    }
    if (options.section) {
        data_attributes += format(" __attribute__((section(\"%s\")))", options.section->c_str());
    }
    std::string text;
    text.reserve(2 * kPiece);
    text += "/* Written by rlearray-embed. Do not edit. */\n";
    text += format("#include \"%s.h\"\n\n", name.c_str());
    text += format("#if RLEARRAY_EMBEDDED_%s_RUN != 0x%s\n", upper.c_str(), token_digits(token).c_str());
    text += format("#error \"%s.h and %s.array.c come from different runs of rlearray-embed\"\n#endif\n\n",
                   name.c_str(), name.c_str());
    // A bundle too large for the target stops at the header's #error alone.
    text += "#ifndef " + too_large_macro(name) + "\n";
    if (!data_attributes.empty()) {
        text += "#if !defined(__GNUC__)\n#error \"--align and --section need a GNU C compiler\"\n#endif\n";
    }
    text += "#if defined(__AVR__)\n";
    text += avr_near_flash_limit(options, entries);
    // A given section takes the place of the flash's own.
    text += format("#define RLEARRAY_BUNDLE_DATA%s\n",
                   options.section ? data_attributes.c_str() : (" PROGMEM" + data_attributes).c_str());
    text += "#define RLEARRAY_BUNDLE_FLASH PROGMEM\n";
    text += "#define RLEARRAY_BUNDLE_ENTRY rle_flash_asset\n";
    text += "#define RLEARRAY_BUNDLE_FIELDS(name, data, size, unpacked_size, packed) "
            "{{name, data, size, unpacked_size, packed}}\n";
    text += "#define RLEARRAY_BUNDLE_FIND rle_asset_find_P\n";
    text += "#else\n";
    text += format("#define RLEARRAY_BUNDLE_DATA%s\n", data_attributes.c_str());
    text += "#define RLEARRAY_BUNDLE_FLASH\n";
    text += "#define RLEARRAY_BUNDLE_ENTRY rle_asset\n";
    text += "#define RLEARRAY_BUNDLE_FIELDS(name, data, size, unpacked_size, packed) "
            "{name, data, size, unpacked_size, packed}\n";
    text += "#define RLEARRAY_BUNDLE_FIND rle_asset_find\n";
    text += "#endif\n\n";
    if (options.form == Form::string) {
        // A literal longer than the least that ISO C promises to take is the point here.
        text += "#if defined(__GNUC__)\n#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n#endif\n\n";
    }
    const bool incbin = options.form == Form::incbin;
    const std::vector<std::uint64_t> offsets = bin_offsets(options, entries);
    if (incbin) {
        // Every file's bytes in NAME.bin, which the assembler takes in as NAME_bytes.
        ArrayFacts facts;
        facts.name = name + "_bytes";
        facts.form = Form::incbin;
        facts.size = offsets.back();
        facts.align = options.align.value_or(0);
        facts.section = options.section.value_or("");
        text += incbin_array(facts, options.bin_path);
        text += format("extern const unsigned char %s_bytes[];\n\n", name.c_str());
    }
    const bool embedded = options.form == Form::embed;
    if (embedded) {
        text += embedded_bytes(options, offsets.back());
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!incbin && !embedded) {
            append_data(text, options, entries[i], i);
        }
        text += format("static const char %s_name_%zu[] RLEARRAY_BUNDLE_FLASH = %s;\n\n", name.c_str(), i,
                       c_string_literal(entries[i].name).c_str());
        if (text.size() >= kPiece) {
            if (converter::Status written = sink.write(text); !written) {
                return written;
            }
            text.clear();
        }
    }
    if (entries.empty()) {
        text += format("static const unsigned char %s_padding[1] RLEARRAY_BUNDLE_FLASH = {0};\n"
                       "static const char %s_no_name[] RLEARRAY_BUNDLE_FLASH = \"\";\n\n",
                       name.c_str(), name.c_str());
    }
    text += format("const RLEARRAY_BUNDLE_ENTRY %s[%s] RLEARRAY_BUNDLE_FLASH = {\n", name.c_str(),
                   entries.empty() ? "1" : (upper + "_COUNT").c_str());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BundleEntry &entry = entries[i];
        const std::string data = incbin || embedded ? format("%s_bytes + %llu", name.c_str(),
                                                             static_cast<unsigned long long>(offsets[i]))
                                                    : format("%s_data_%zu", name.c_str(), i);
        text += format("    RLEARRAY_BUNDLE_FIELDS(%s_name_%zu, %s, %zuUL, %lluL, %d),\n", name.c_str(), i,
                       data.c_str(), entry.data.size(), static_cast<unsigned long long>(entry.unpacked_size),
                       entry.packed ? 1 : 0);
    }
    if (entries.empty()) {
        text += format("    RLEARRAY_BUNDLE_FIELDS(%s_no_name, %s_padding, 0UL, 0L, 0),\n", name.c_str(),
                       name.c_str());
    }
    text += "};\n\n";
    text += format("const RLEARRAY_BUNDLE_ENTRY *%s_find(const char *name) {\n", name.c_str());
    text += format("    return RLEARRAY_BUNDLE_FIND(%s, %s_COUNT, name);\n}\n#endif\n", name.c_str(),
                   upper.c_str());
    return sink.write(text);
}

std::optional<BundleEntry> store(std::string name, std::span<const std::uint8_t> bytes, Storage storage) {
    BundleEntry entry{std::move(name), {}, bytes.size(), false};
    if (storage != Storage::raw && !bytes.empty()) {
        entry.data.resize(run_length::packed_capacity(bytes.size()));
        if (const std::optional<std::size_t> length = run_length::rle_pack(bytes, entry.data)) {
            entry.data.resize(*length);
            entry.packed = true;
            return entry;
        }
        if (storage == Storage::packed) {
            return std::nullopt;
        }
    }
    entry.data.assign(bytes.begin(), bytes.end());
    return entry;
}

std::string bundle_bin(const BundleOptions &options, std::span<const BundleEntry> entries) {
    const std::vector<std::uint64_t> offsets = bin_offsets(options, entries);
    std::string bytes(static_cast<std::size_t>(offsets.back()), '\0');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::copy(entries[i].data.begin(), entries[i].data.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
    }
    return bytes;
}

std::uint32_t bundle_token(const BundleOptions &options, std::span<const BundleEntry> entries) {
    ContentHash hash;
    const auto feed_text = [&hash](std::string_view text) {
        hash.feed({reinterpret_cast<const unsigned char *>(text.data()), text.size()});
    };
    for (const BundleEntry &entry : entries) {
        // Each name with its length, so that no two bundles feed the same bytes.
        feed_text(format("%zu:%s:%d:%llu:%zu:", entry.name.size(), entry.name.c_str(), entry.packed ? 1 : 0,
                         static_cast<unsigned long long>(entry.unpacked_size), entry.data.size()));
        if (!entry.data.empty()) { // an empty vector's data() may be null, which memcpy must not get
            hash.feed(entry.data);
        }
    }
    return run_token(hash.finish(format("bundle %s form %d align %u section %s nul %d bin %s",
                                        options.name.c_str(), static_cast<int>(options.form),
                                        options.align.value_or(0), options.section.value_or("").c_str(),
                                        options.nul_terminated ? 1 : 0, options.bin_path.c_str())));
}

} // namespace embed
