#include "array_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace conv {
namespace {

// Each value's text ("0," to "255,") padded to four bytes, so that every
// value is one fixed-size copy; only its true length advances the output.
struct ValueTexts {
    std::array<std::array<char, 4>, 256> text{};
    std::array<unsigned char, 256> length{};

    constexpr ValueTexts() {
        for (int value = 0; value < 256; ++value) {
            std::array<char, 4> digits{};
            int count = 0;
            if (value >= 100) {
                digits[count++] = static_cast<char>('0' + value / 100);
            }
            if (value >= 10) {
                digits[count++] = static_cast<char>('0' + value / 10 % 10);
            }
            digits[count++] = static_cast<char>('0' + value % 10);
            digits[count++] = ',';
            text[value] = digits;
            length[value] = static_cast<unsigned char>(count);
        }
    }
};

constexpr ValueTexts kValueTexts;

} // namespace

std::string declaration_line(std::string_view arrayname) {
    std::string line = "static unsigned char ";
    line += arrayname;
    line += "[]={\n";
    return line;
}

std::size_t format_values(std::span<const unsigned char> values, int &column, char *out) {
    char *const start = out;
    int col = column;
    for (const unsigned char value : values) {
        std::memcpy(out, kValueTexts.text[value].data(), 4);
        out += kValueTexts.length[value];
        if (++col == kValuesPerLine) {
            *out++ = '\n';
            col = 0;
        }
    }
    column = col;
    return static_cast<std::size_t>(out - start);
}

Status ArrayWriter::begin(std::string_view arrayname) {
    column_ = 0;
    return append(declaration_line(arrayname));
}

Status ArrayWriter::put(std::span<const unsigned char> values) {
    while (!values.empty()) {
        // max_formatted_size(n) <= 5 * n for every n >= 1.
        const std::size_t room = (kBlockSize - used_) / 5;
        if (room == 0) {
            if (Status flushed = flush(); !flushed) {
                return flushed;
            }
            continue;
        }
        const std::size_t count = std::min(room, values.size());
        used_ += format_values(values.first(count), column_, block_.get() + used_);
        values = values.subspan(count);
    }
    return success();
}

Status ArrayWriter::end() {
    if (Status appended = append(kArrayClosing); !appended) {
        return appended;
    }
    return flush();
}

Status ArrayWriter::append(std::string_view text) {
    if (text.size() > kBlockSize - used_) {
        if (Status flushed = flush(); !flushed) {
            return flushed;
        }
        if (text.size() > kBlockSize) {
            return sink_.write(text);
        }
    }
    std::memcpy(block_.get() + used_, text.data(), text.size());
    used_ += text.size();
    return success();
}

Status ArrayWriter::flush() {
    const std::string_view pending(block_.get(), used_);
    used_ = 0;
    return pending.empty() ? success() : sink_.write(pending);
}

} // namespace conv
