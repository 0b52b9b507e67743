/*
 * Checks BackgroundWriter against sinks that record or fail. An array written through it matches
 * one written directly. A failure stops further writes and is reported. Text from a writer dropped
 * midway arrives intact.
 */
#include "text_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "array_writer.h"

namespace {

// Records what it is given, and can fail from a chosen piece on.
class RecordingSink final : public conv::TextSink {
public:
    explicit RecordingSink(int fail_from = -1) : fail_from_(fail_from) {}
    conv::Status write(std::string_view text) override {
        // Refuses every piece from index fail_from on without counting it, so pieces_ ends equal
        // to fail_from.
        if (fail_from_ >= 0 && pieces_ >= fail_from_) {
            return conv::Failure{"No space left on device\n"};
        }
        ++pieces_;
        text_ += text;
        return conv::success();
    }
    std::string text_;
    int pieces_ = 0;

private:
    int fail_from_;
};

std::vector<unsigned char> values(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 31);
    }
    return bytes;
}

conv::Status write_array(conv::TextSink &sink, const std::vector<unsigned char> &bytes) {
    conv::ArrayWriter writer(sink);
    conv::Status status = writer.begin("a");
    if (status) {
        status = writer.put(bytes);
    }
    return status ? writer.end() : status;
}

TEST(BackgroundWriter, WritesTheSameTextInTheSameOrder) {
    const std::vector<unsigned char> bytes = values(5 * conv::ArrayWriter::kBlockSize);
    RecordingSink direct;
    ASSERT_TRUE(write_array(direct, bytes));

    RecordingSink target;
    {
        conv::BackgroundWriter background(target);
        ASSERT_TRUE(write_array(background, bytes));
    }
    EXPECT_EQ(direct.text_, target.text_);
    // More pieces than kWritesInFlight, so the ring of slots wrapped at least once.
    EXPECT_GT(target.pieces_, static_cast<int>(conv::kWritesInFlight));
}

TEST(BackgroundWriter, ReportsAFailureAndWritesNothingAfterIt) {
    // Failing on the first piece, the second and the sixth.
    for (const int fail_from : {0, 1, 5}) {
        RecordingSink target(fail_from);
        conv::BackgroundWriter background(target);
        const conv::Status written = write_array(background, values(10 * conv::ArrayWriter::kBlockSize));
        ASSERT_FALSE(written);
        EXPECT_EQ("No space left on device\n", written.failure().message);
        // Nothing past the failing piece reaches target, even pieces already queued behind it.
        EXPECT_EQ(fail_from, target.pieces_);
    }
}

// Slow enough that blocks are still in hand when the writer goes away.
class SlowSink final : public conv::TextSink {
public:
    conv::Status write(std::string_view text) override {
        // The 5 ms per piece keeps pieces queued when the ArrayWriter goes out of scope.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        text_ += text;
        return conv::success();
    }
    std::string text_;
};

TEST(BackgroundWriter, AnAbandonedArrayIsWrittenFromLiveBlocks) {
    SlowSink target;
    conv::BackgroundWriter background(target);
    const std::vector<unsigned char> bytes = values(6 * conv::ArrayWriter::kBlockSize);
    {
        // A conversion that fails midway drops its writer without end().
        conv::ArrayWriter writer(background);
        ASSERT_TRUE(writer.begin("a"));
        ASSERT_TRUE(writer.put(bytes));
    }
    // Whatever was handed over arrived intact (AddressSanitizer checks that
    // no block was freed while it was being written).
    RecordingSink direct;
    ASSERT_TRUE(write_array(direct, bytes));
    // Some text must have arrived before the writer went away.
    EXPECT_FALSE(target.text_.empty());
    // The text written must be a prefix of the complete text, which rfind at 0 finds only there.
    EXPECT_EQ(0U, direct.text_.rfind(target.text_, 0));
}

} // namespace
