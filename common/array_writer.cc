#include "array_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace conv {
namespace {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "the value texts are stored as words in either byte order");

// The word whose first byte in memory is character, the others zero.
constexpr std::uint64_t first_in_memory(unsigned character) {
    if constexpr (std::endian::native == std::endian::little) {
        return character;
    } else {
        return std::uint64_t{character} << 56;
    }
}

// Moves the bytes of word `bytes` places further along in memory.
constexpr std::uint64_t later_in_memory(std::uint64_t word, unsigned bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        return word << (8 * bytes);
    } else {
        return word >> (8 * bytes);
    }
}

// Each value's text ("0," to "255,") at the start of a word as it lies in
// memory, with its length: two values make one 8-byte store.
struct ValueText {
    std::uint64_t text;
    std::uint64_t length;
};

constexpr std::array<ValueText, 256> make_value_texts() {
    std::array<ValueText, 256> texts{};
    for (unsigned value = 0; value < 256; ++value) {
        std::uint64_t text = 0;
        unsigned length = 0;
        const auto add = [&](unsigned character) {
            text |= later_in_memory(first_in_memory(character), length++);
        };
        if (value >= 100) {
            add('0' + value / 100);
        }
        if (value >= 10) {
            add('0' + value / 10 % 10);
        }
        add('0' + value % 10);
        add(',');
        texts[value] = {text, length};
    }
    return texts;
}

constexpr std::array<ValueText, 256> kValueTexts = make_value_texts();

// Writes the text of two values with one store of 8 bytes (the bytes past the
// text are overwritten by what follows) and returns the new end.
inline char *put_pair(char *out, unsigned char first, unsigned char second) {
    const ValueText &a = kValueTexts[first];
    const ValueText &b = kValueTexts[second];
    const std::uint64_t text = a.text | later_in_memory(b.text, static_cast<unsigned>(a.length));
    std::memcpy(out, &text, sizeof text);
    return out + a.length + b.length;
}

// The first four bytes in memory hold the whole text of one value.
inline char *put_one(char *out, unsigned char value) {
    const ValueText &t = kValueTexts[value];
    std::memcpy(out, &t.text, 4);
    return out + t.length;
}

} // namespace

std::string declaration_line(std::string_view arrayname) {
    std::string line = "static unsigned char ";
    line += arrayname;
    line += "[]={\n";
    return line;
}

std::size_t format_values(std::span<const unsigned char> values, int &column, char *out) {
    char *const start = out;
    const unsigned char *in = values.data();
    const unsigned char *const end = in + values.size();
    // Finish the current line one value at a time, then take whole lines.
    while (column != 0 && in != end) {
        out = put_one(out, *in++);
        if (++column == kValuesPerLine) {
            *out++ = '\n';
            column = 0;
        }
    }
    static_assert(kValuesPerLine == 21, "a line is ten pairs and one value");
    while (end - in >= kValuesPerLine) {
        for (int pair = 0; pair < 10; ++pair, in += 2) {
            out = put_pair(out, in[0], in[1]);
        }
        out = put_one(out, *in++);
        *out++ = '\n';
    }
    while (in != end) {
        out = put_one(out, *in++);
        ++column;
    }
    return static_cast<std::size_t>(out - start);
}

ArrayWriter::~ArrayWriter() {
    try {
        static_cast<void>(sink_.finish());
    } catch (const std::bad_alloc &) {
        // The sink is done; only the copy of its failure did not fit in memory.
    }
}

Status ArrayWriter::begin(std::string_view arrayname) {
    if (!blocks_) {
        return out_of_memory(kBlocks * kBlockSize);
    }
    column_ = 0;
    return append(declaration_line(arrayname));
}

Status ArrayWriter::put(std::span<const unsigned char> values) {
    while (!values.empty()) {
        // max_formatted_size(n) <= 5 * n + 8.
        const std::size_t free = kBlockSize - used_;
        const std::size_t room = free > 8 ? (free - 8) / 5 : 0;
        if (room == 0) {
            if (Status flushed = flush(); !flushed) {
                return flushed;
            }
            continue;
        }
        const std::size_t count = std::min(room, values.size());
        used_ += format_values(values.first(count), column_, block_ + used_);
        values = values.subspan(count);
    }
    return success();
}

Status ArrayWriter::end() {
    if (Status appended = append(kArrayClosing); !appended) {
        return appended;
    }
    if (Status flushed = flush(); !flushed) {
        return flushed;
    }
    return sink_.finish();
}

Status ArrayWriter::append(std::string_view text) {
    if (text.size() > kBlockSize - used_) {
        if (Status flushed = flush(); !flushed) {
            return flushed;
        }
        if (text.size() > kBlockSize) {
            // The text is not the writer's to keep, so it is written at once.
            const Status written = sink_.write(text);
            return written ? sink_.finish() : written;
        }
    }
    // text is copied before this call returns, while its owner still lives.
    // cppcheck-suppress danglingTemporaryLifetime
    std::memcpy(block_ + used_, text.data(), text.size());
    used_ += text.size();
    return success();
}

Status ArrayWriter::flush() {
    if (used_ == 0) {
        return success();
    }
    const std::string_view pending(block_, used_);
    // The sink may still be writing this block and the ones before it; the
    // oldest is free again.
    current_ = (current_ + 1) % kBlocks;
    block_ = blocks_.get() + current_ * kBlockSize;
    used_ = 0;
    return sink_.write(pending);
}

} // namespace conv
