/*
 * Checks the C array text that ArrayWriter makes from bytes sent through a TextSink. Calling
 * begin(name), any number of put() calls and then end() makes one array, and the same writer can
 * start another array after end(). StringSink gathers the text and counts the writes, so a test
 * can check both the text and how many pieces it went out in. FailingSink fails every write, to
 * show how a sink's failure comes back. The last tests call format_values and max_formatted_size
 * directly.
 */
#include "array_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "array_text.h"

namespace {

using testing_support::array_text;

// Keeps all text in one string and counts write calls, so a test can tell large blocks from one
// write per put().
class StringSink final : public converter::TextSink {
public:
    converter::Status write(std::string_view text) override {
        text_ += text;
        ++writes_;
        return converter::success();
    }
    std::string text_;
    int writes_ = 0;
};

class FailingSink final : public converter::TextSink {
public:
    converter::Status write(std::string_view /*text*/) override { return converter::Failure{"disk full\n"}; }
};

// Uses a fresh writer with its default threads; a failed EXPECT marks the test but still returns
// whatever reached the sink.
std::string write_array(const std::string &name, const std::vector<unsigned char> &values) {
    StringSink sink;
    converter::ArrayWriter writer(sink);
    EXPECT_TRUE(writer.begin(name));
    EXPECT_TRUE(writer.put(values));
    EXPECT_TRUE(writer.end());
    return sink.text_;
}

// Values 1, 2, 3 and so on, so each value's place shows in the text; past 255 they wrap to 0.
std::vector<unsigned char> counting(std::size_t count) {
    std::vector<unsigned char> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = static_cast<unsigned char>(i + 1);
    }
    return values;
}

// A line break follows every 21st value, and end() always adds "\n};\n". So 20 values stay on one
// line, 21 leave an empty line before "};", and with 22 the last value stands alone.
TEST(ArrayWriter, LastLinesTakeOneOfThreeShapes) {
    const std::string twenty = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,";
    const std::string head = "static unsigned char a[]={\n";
    EXPECT_EQ(head + "\n};\n", write_array("a", {}));
    EXPECT_EQ(head + "1,2,3,\n};\n", write_array("a", counting(3)));
    EXPECT_EQ(head + twenty + "\n};\n", write_array("a", counting(20)));
    EXPECT_EQ(head + twenty + "21,\n\n};\n", write_array("a", counting(21)));
    EXPECT_EQ(head + twenty + "21,\n22,\n};\n", write_array("a", counting(22)));
}

// Values are bare decimals; 9/10 and 99/100 cross from one digit count to the next.
TEST(ArrayWriter, WritesExtremeValuesAsPlainDecimals) {
    EXPECT_EQ("static unsigned char v[]={\n0,255,9,10,99,100,\n};\n",
              write_array("v", {0, 255, 9, 10, 99, 100}));
}

// The name goes into the text byte for byte, with no check or escaping.
TEST(ArrayWriter, TakesTheNameAsGiven) {
    EXPECT_EQ("static unsigned char my data-1;*/[]={\n7,\n};\n", write_array("my data-1;*/", {7}));
}

TEST(ArrayWriter, TextDoesNotDependOnHowValuesArrive) {
    // Several megabytes in pieces of awkward sizes cross every block boundary.
    std::mt19937 random(7);
    // One and a half blocks of values, so the text, several characters per value, spans several
    // blocks.
    std::vector<unsigned char> values(3 * converter::ArrayWriter::kBlockSize / 2);
    std::vector<int> as_ints(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<unsigned char>(random());
        as_ints[i] = values[i];
    }
    StringSink sink;
    converter::ArrayWriter writer(sink);
    ASSERT_TRUE(writer.begin("big"));
    for (std::size_t at = 0; at < values.size();) {
        // Pieces of 0 to 69999 values, cut short at the end; empty pieces may occur.
        const std::size_t piece = std::min<std::size_t>(values.size() - at, random() % 70000);
        ASSERT_TRUE(writer.put(std::span(values).subspan(at, piece)));
        at += piece;
    }
    ASSERT_TRUE(writer.end());
    EXPECT_EQ(array_text("big", as_ints), sink.text_);
    // More than one write but fewer than ten shows the text is gathered into blocks, not written
    // per put().
    EXPECT_GT(sink.writes_, 1);
    EXPECT_LT(sink.writes_, 10) << "text goes out in large blocks";
}

TEST(ArrayWriter, LongNameIsWrittenWhole) {
    // A name three blocks long cannot fit in one block, so begin() must write it across several.
    const std::string name(3 * converter::ArrayWriter::kBlockSize, 'n');
    EXPECT_EQ(array_text(name, {1, 2}), write_array(name, {1, 2}));
}

TEST(ArrayWriter, ReportsTheSinksFailure) {
    FailingSink sink;
    // Written at once, the first full block fails.
    converter::ArrayWriter writer(sink, converter::WorkerQueue::Threads::none);
    ASSERT_TRUE(writer.begin("a")); // still in the block
    const std::vector<unsigned char> values(converter::ArrayWriter::kBlockSize, 1);
    const converter::Status put = writer.put(values);
    ASSERT_FALSE(put);
    EXPECT_EQ("disk full\n", put.failure().message);

    // Written on the thread, the failure comes by end() at the latest.
    converter::ArrayWriter background(sink);
    ASSERT_TRUE(background.begin("a"));
    // On the worker thread the failure may show only at the next call, so end() is the last place
    // to see it.
    converter::Status written = background.put(values);
    if (written) {
        written = background.end();
    }
    ASSERT_FALSE(written);
    EXPECT_EQ("disk full\n", written.failure().message);

    // Even with no values, end() sends the header and closing text, so it reports the failure.
    converter::ArrayWriter small(sink);
    ASSERT_TRUE(small.begin("a"));
    EXPECT_FALSE(small.end());
}

// The second begin() starts a new array after the first one's end(), in the same sink.
TEST(ArrayWriter, BeginsAFreshArrayAfterEnd) {
    StringSink sink;
    converter::ArrayWriter writer(sink);
    const std::vector<unsigned char> first = counting(5);
    const std::vector<unsigned char> second = {9};
    ASSERT_TRUE(writer.begin("a") && writer.put(first) && writer.end());
    ASSERT_TRUE(writer.begin("b") && writer.put(second) && writer.end());
    EXPECT_EQ(array_text("a", {1, 2, 3, 4, 5}) + array_text("b", {9}), sink.text_);
}

TEST(FormatValues, ContinuesTheCurrentLine) {
    // max_formatted_size(3) bounds the text of three values plus any line breaks.
    std::vector<char> out(converter::max_formatted_size(3));
    // Column 19 means 19 values are already on the line: 200 makes 20, 0 makes 21 and breaks the
    // line, and 5 starts the next at 1.
    int column = 19;
    const std::vector<unsigned char> values = {200, 0, 5};
    const std::size_t length = converter::format_values(values, column, out.data());
    EXPECT_EQ("200,0,\n5,", std::string(out.data(), length));
    EXPECT_EQ(1, column);
}

TEST(FormatValues, BoundNeverWrapsAround) {
    // A bound that wrapped around (as on a 32-bit build) would size a buffer
    // too small for the text; past what size_t holds, it is the largest size.
    constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
    // Four times kMost/5 still fits in size_t, so the bound must come out at least that large.
    EXPECT_GE(converter::max_formatted_size(kMost / 5) / 4, kMost / 5);
    for (const std::size_t count : {kMost / 4, kMost / 2, kMost}) {
        // Bounds past what size_t holds come out as its largest value.
        EXPECT_EQ(kMost, converter::max_formatted_size(count)) << count;
    }
}

} // namespace
