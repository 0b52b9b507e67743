// The array text for any values, put in pieces of any size, parses back to
// exactly those values with the documented line shape.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "array_writer.h"

namespace {

class StringSink final : public converter::TextSink {
public:
    converter::Status write(std::string_view text) override {
        text_ += text;
        return converter::success();
    }
    std::string text_;
};

// One writer for every run: its blocks are large, and allocating them under
// the sanitizers at every run would slow the fuzzing a hundredfold.
StringSink sink;
converter::ArrayWriter writer(sink);

[[noreturn]] void fail() { std::abort(); }

// Parses the text back, checking every byte of its shape.
std::vector<std::uint8_t> parse(const std::string &text, const std::string &name) {
    const std::string head = "static unsigned char " + name + "[]={\n";
    if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + 4 ||
        text.compare(text.size() - 4, 4, "\n};\n") != 0) {
        fail();
    }
    std::vector<std::uint8_t> values;
    std::size_t i = head.size();
    const std::size_t end = text.size() - 4;
    int column = 0;
    while (i < end) {
        if (text[i] == '\n') {
            if (column != 21) {
                fail();
            }
            column = 0;
            ++i;
            continue;
        }
        if (column == 21) {
            fail();
        }
        unsigned value = 0;
        const std::size_t start = i;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[i++] - '0');
        }
        const std::size_t digits = i - start;
        if (digits == 0 || digits > 3 || (digits > 1 && text[start] == '0') || value > 255 || i >= end ||
            text[i] != ',') {
            fail();
        }
        ++i;
        values.push_back(static_cast<std::uint8_t>(value));
        ++column;
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The first byte chooses how the values are cut into pieces.
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = data[0] + 1U;
    const std::span<const std::uint8_t> values(data + 1, size - 1);
    sink.text_.clear();
    if (!writer.begin("fuzz")) {
        fail();
    }
    for (std::size_t at = 0; at < values.size(); at += piece) {
        if (!writer.put(values.subspan(at, std::min(piece, values.size() - at)))) {
            fail();
        }
    }
    if (!writer.end() ||
        parse(sink.text_, "fuzz") != std::vector<std::uint8_t>(values.begin(), values.end())) {
        fail();
    }
    return 0;
}
