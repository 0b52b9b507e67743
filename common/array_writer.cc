#include "array_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace converter {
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

Status ArrayWriter::begin(std::string_view arrayname) {
    column_ = 0;
    // Piece by piece: no memory is taken for the line.
    Status appended = append("static unsigned char ");
    if (appended) {
        appended = append(arrayname);
    }
    return appended ? append("[]={\n") : appended;
}

Status ArrayWriter::put(std::span<const unsigned char> values) {
    // max_formatted_size(n) <= 5 * n + 8.
    constexpr std::size_t kSlack = 8;
    while (!values.empty()) {
        if (Status made = make_room(5 + kSlack); !made) {
            return made;
        }
        const std::size_t room = (block_.size() - used_ - kSlack) / 5;
        const std::size_t count = std::min(room, values.size());
        used_ += format_values(values.first(count), column_, block_.data() + used_);
        values = values.subspan(count);
    }
    return success();
}

Status ArrayWriter::end() {
    if (Status appended = append(kArrayClosing); !appended) {
        return appended;
    }
    if (used_ != 0) {
        block_ = {};
        if (Status written = background_.write(std::exchange(used_, 0)); !written) {
            return written;
        }
    }
    return background_.finish();
}

Status ArrayWriter::make_room(std::size_t wanted) {
    if (!block_.empty() && block_.size() - used_ >= wanted) {
        return success();
    }
    if (used_ != 0) {
        block_ = {};
        if (Status written = background_.write(std::exchange(used_, 0)); !written) {
            return written;
        }
    }
    Result<std::span<char>> room = background_.room();
    if (!room) {
        return room.failure();
    }
    block_ = room.value();
    return success();
}

Status ArrayWriter::append(std::string_view text) {
    while (!text.empty()) {
        if (Status made = make_room(1); !made) {
            return made;
        }
        const std::size_t count = std::min(text.size(), block_.size() - used_);
        std::memcpy(block_.data() + used_, text.data(), count);
        used_ += count;
        text.remove_prefix(count);
    }
    return success();
}

} // namespace converter
