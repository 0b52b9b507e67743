#include "bundle.h"

#include <algorithm>

#include "asset_names.h"
#include "result.h"

namespace embed {

using converter::format;

namespace {

bool stored_with_nul(const BundleOptions &options, const BundleEntry &entry) {
    return options.nul_terminated && entry.codec == Codec::raw;
}

std::string data_attributes(const BundleOptions &options) {
    std::string text;
    if (options.align != 0) {
        text += format(" __attribute__((aligned(%u)))", options.align);
    }
    if (!options.section.empty()) {
        text += format(" __attribute__((section(\"%s\")))", options.section.c_str());
    }
    return text;
}

// The storage classes of each target, as macros the arrays and the table use.
std::string target_macros(const BundleOptions &options) {
    const std::string attributes = data_attributes(options);
    std::string text = "#if defined(__AVR__)\n";
    // A given section takes the place of the flash's own.
    text += format("#define RLEARRAY_BUNDLE_DATA%s\n",
                   !options.section.empty() ? attributes.c_str() : (" PROGMEM" + attributes).c_str());
    text += "#define RLEARRAY_BUNDLE_FLASH PROGMEM\n";
    text += "#define RLEARRAY_BUNDLE_ENTRY rle_flash_asset\n";
    text += "#define RLEARRAY_BUNDLE_FIELDS(name, data, size, unpacked_size, packed) "
            "{{name, data, size, unpacked_size, packed, 0}}\n";
    text += "#define RLEARRAY_BUNDLE_FIND rle_asset_find_P\n";
    text += "#else\n";
    text += format("#define RLEARRAY_BUNDLE_DATA%s\n", attributes.c_str());
    text += "#define RLEARRAY_BUNDLE_FLASH\n";
    text += "#define RLEARRAY_BUNDLE_ENTRY rle_asset\n";
    text += "#define RLEARRAY_BUNDLE_FIELDS(name, data, size, unpacked_size, packed) "
            "{name, data, size, unpacked_size, packed, 0}\n";
    text += "#define RLEARRAY_BUNDLE_FIND rle_asset_find\n";
    text += "#endif\n\n";
    return text;
}

// The #error line for a bundle that an AVR's near pointers cannot reach
// below 64 KiB of flash; an array too large is the header's size guard.
std::string avr_near_flash_limit(const BundleOptions &options, std::span<const BundleEntry> entries) {
    // An entry in flash: two 16-bit pointers, two 32-bit lengths, a byte and
    // the LZ4 decoder's 16-bit pointer.
    constexpr std::uint64_t kAvrEntrySize = 15;
    std::uint64_t total = kAvrEntrySize * std::max<std::uint64_t>(entries.size(), 1);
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

// The bytes NAME.bin holds: every file's array, each at its offset.
std::uint64_t bin_size(const BundleOptions &options, std::span<const BundleEntry> entries) {
    return entries.empty() ? 0 : entries.back().offset + array_length(options, entries.back());
}

// The size guard of the bundle's largest array: in the embed form the one
// array of NAME.bin, else the largest file's.
std::string bundle_size_guard(const BundleOptions &options, std::span<const BundleEntry> entries) {
    if (options.form == Form::embed) {
        const std::uint64_t total = bin_size(options, entries);
        return size_guard(options.name, options.name + ": the array of all its files", std::to_string(total),
                          total);
    }
    const auto longer = [&](const BundleEntry &a, const BundleEntry &b) {
        return array_length(options, a) < array_length(options, b);
    };
    const auto largest = std::max_element(entries.begin(), entries.end(), longer);
    if (largest == entries.end()) {
        return "";
    }
    // The name's escaped bytes inside the message's one string literal.
    const std::string quoted = c_string_literal(largest->name);
    const std::uint64_t length = array_length(options, *largest);
    return size_guard(options.name, options.name + ": the array of " + quoted.substr(1, quoted.size() - 2),
                      std::to_string(length), length);
}

// The bytes of every file as one array, NAME_bytes, taken in from NAME.bin
// beside the definition; an empty bundle's is its padding byte.
std::string embedded_bytes(const BundleOptions &options, std::span<const BundleEntry> entries) {
    const std::string &name = options.name;
    const std::uint64_t total = bin_size(options, entries);
    const std::string declaration =
        format("static const unsigned char %s_bytes[%llu] RLEARRAY_BUNDLE_DATA\n", name.c_str(),
               static_cast<unsigned long long>(std::max<std::uint64_t>(total, 1)));
    // Where the bytes cannot be had, zeros stand in, so that the table
    // compiles and the #error is all that is said.
    return embedded_array("the embed form of the bundle " + name, declaration, name + ".bin",
                          total == 0 ? "if_empty(0)" : "", declaration + "= {0};\n") +
           "\n";
}

// The fields of an LZ4 entry, for a bundle that holds one: they name the
// LZ4 decoder, which a bundle without LZ4 entries leaves out of the program.
std::string lz4_fields(std::span<const BundleEntry> entries) {
    if (std::none_of(entries.begin(), entries.end(),
                     [](const BundleEntry &entry) { return entry.codec == Codec::lz4; })) {
        return "";
    }
    return "#if defined(__AVR__)\n"
           "#define RLEARRAY_BUNDLE_LZ4_FIELDS(name, data, size, unpacked_size, packed) "
           "{{name, data, size, unpacked_size, packed, rle_lz4_unpack_P}}\n"
           "#else\n"
           "#define RLEARRAY_BUNDLE_LZ4_FIELDS(name, data, size, unpacked_size, packed) "
           "{name, data, size, unpacked_size, packed, rle_lz4_unpack}\n"
           "#endif\n\n";
}

} // namespace

std::uint64_t array_length(const BundleOptions &options, const BundleEntry &entry) {
    const bool zero_after =
        stored_with_nul(options, entry) || options.form == Form::string || entry.stored_size == 0;
    return entry.stored_size + (zero_after ? 1 : 0);
}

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

std::string bundle_opening(const BundleOptions &options, bool empty, std::size_t &token_offset) {
    const std::string &name = options.name;
    const std::string upper = upper_name(name);
    std::string text = "/* Written by rlearray-embed. Do not edit. */\n";
    text += format("#include \"%s.h\"\n\n", name.c_str());
    text += format("#if RLEARRAY_EMBEDDED_%s_RUN != 0x", upper.c_str());
    token_offset = text.size();
    text += token_digits(0) + "\n";
    text += format("#error \"%s.h and %s.array.c come from different runs of rlearray-embed\"\n#endif\n\n",
                   name.c_str(), name.c_str());
    // A bundle too large for the target stops at the header's #error alone.
    text += "#ifndef " + too_large_macro(name) + "\n";
    if (options.align != 0 || !options.section.empty()) {
        text += "#if !defined(__GNUC__)\n#error \"--align and --section need a GNU C compiler\"\n#endif\n";
    }
    text += target_macros(options);
    if (options.form == Form::string) {
        // A literal longer than the least that ISO C promises to take is the point here.
        text += "#if defined(__GNUC__)\n#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n#endif\n\n";
    }
    if (options.form == Form::incbin) {
        // Every file's bytes in NAME.bin, which the assembler takes in as NAME_bytes.
        ArrayFacts facts;
        facts.name = name + "_bytes";
        facts.form = Form::incbin;
        facts.size = empty ? 0 : 1;
        facts.align = options.align;
        facts.section = options.section;
        text += incbin_array(facts, options.bin_path);
        text += format("extern const unsigned char %s_bytes[];\n\n", name.c_str());
    }
    return text;
}

std::string entry_opening(const BundleOptions &options, std::size_t index) {
    // The values give the length: the file is streamed in, its size known after.
    return format("static const unsigned char %s_data_%zu[] RLEARRAY_BUNDLE_DATA = %s", options.name.c_str(),
                  index, options.form == Form::string ? "\n" : "{\n");
}

std::string entry_closing(const BundleOptions &options, const BundleEntry &entry, std::size_t index) {
    std::string text;
    if (options.form == Form::string) {
        text += entry.stored_size == 0 ? "\"\"\n;\n" : "\n;\n";
    } else if (options.form == Form::list) {
        text += stored_with_nul(options, entry) || entry.stored_size == 0 ? "0,\n};\n" : "\n};\n";
    }
    text += format("static const char %s_name_%zu[] RLEARRAY_BUNDLE_FLASH = %s;\n\n", options.name.c_str(),
                   index, c_string_literal(entry.name).c_str());
    return text;
}

std::string bundle_closing(const BundleOptions &options, std::span<const BundleEntry> entries) {
    const std::string &name = options.name;
    const std::string upper = upper_name(name);
    // The incbin and embed forms' files are slices of the one array of NAME.bin.
    const bool one_array = options.form == Form::incbin || options.form == Form::embed;
    std::string text;
    if (options.form == Form::embed) {
        text += embedded_bytes(options, entries);
    }
    // An empty embed form's array is its padding byte; the others' is one of its own.
    const std::string padding = options.form == Form::embed ? name + "_bytes" : name + "_padding";
    if (entries.empty()) {
        if (options.form != Form::embed) {
            text += format("static const unsigned char %s_padding[1] RLEARRAY_BUNDLE_FLASH = {0};\n",
                           name.c_str());
        }
        text += format("static const char %s_no_name[] RLEARRAY_BUNDLE_FLASH = \"\";\n\n", name.c_str());
    }
    text += lz4_fields(entries);
    text += format("const RLEARRAY_BUNDLE_ENTRY %s[%s] RLEARRAY_BUNDLE_FLASH = {\n", name.c_str(),
                   entries.empty() ? "1" : (upper + "_COUNT").c_str());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BundleEntry &entry = entries[i];
        const std::string data =
            one_array ? format("%s_bytes + %llu", name.c_str(), static_cast<unsigned long long>(entry.offset))
                      : format("%s_data_%zu", name.c_str(), i);
        text += format("    RLEARRAY_BUNDLE_%s(%s_name_%zu, %s, %lluUL, %lluL, %d),\n",
                       entry.codec == Codec::lz4 ? "LZ4_FIELDS" : "FIELDS", name.c_str(), i, data.c_str(),
                       static_cast<unsigned long long>(entry.stored_size),
                       static_cast<unsigned long long>(entry.unpacked_size), static_cast<int>(entry.codec));
    }
    if (entries.empty()) {
        text += format("    RLEARRAY_BUNDLE_FIELDS(%s_no_name, %s, 0UL, 0L, 0),\n", name.c_str(),
                       padding.c_str());
    }
    text += "};\n\n";
    text += format("const RLEARRAY_BUNDLE_ENTRY *%s_find(const char *name) {\n", name.c_str());
    text += format("    return RLEARRAY_BUNDLE_FIND(%s, %s_COUNT, name);\n}\n", name.c_str(), upper.c_str());
    // Known once every file is in: a bundle an AVR cannot reach stops its build.
    if (const std::string error = avr_near_flash_limit(options, entries); !error.empty()) {
        text += "\n#if defined(__AVR__)\n" + error + "#endif\n";
    }
    return text + "#endif\n";
}

std::string entry_facts(const BundleEntry &entry) {
    // Each name with its length, so that no two bundles feed the same bytes.
    return format("%zu:%s:%d:%llu:%llu:", entry.name.size(), entry.name.c_str(),
                  static_cast<int>(entry.codec), static_cast<unsigned long long>(entry.unpacked_size),
                  static_cast<unsigned long long>(entry.stored_size));
}

std::string bundle_settings(const BundleOptions &options) {
    return format("bundle %s form %d align %u section %s nul %d bin %s", options.name.c_str(),
                  static_cast<int>(options.form), options.align, options.section.c_str(),
                  options.nul_terminated ? 1 : 0, options.bin_path.c_str());
}

} // namespace embed
