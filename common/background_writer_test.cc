/*
 * Tests BackgroundWriter through ArrayWriter, running whole arrays with and without the worker
 * thread. It checks that both give the same text in the same order, that a sink failure stops
 * every later write, that bad_alloc thrown in the sink reaches the caller, and that a writer
 * dropped without end() leaves only a leading part of the full text.
 */
#include "background_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "array_writer.h"

namespace {

using Threads = converter::WorkerQueue::Threads;

// Records what it is given, and can fail from a chosen piece on.
class RecordingSink final : public converter::TextSink {
public:
    // -1 never fails. With n, the write after n successful ones fails, and so does every later
    // one.
    explicit RecordingSink(int fail_from = -1) : fail_from_(fail_from) {}
    converter::Status write(std::string_view text) override {
        // pieces_ counts only successful writes, so after a failure it equals fail_from.
        if (fail_from_ >= 0 && pieces_ >= fail_from_) {
            return converter::Failure{"No space left on device\n"};
        }
        ++pieces_;
        text_ += text;
        return converter::success();
    }
    std::string text_;
    int pieces_ = 0;

private:
    int fail_from_;
};

// i*31 wraps mod 256, giving varied values of every digit count.
std::vector<unsigned char> values(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 31);
    }
    return bytes;
}

// Stops at the first failing step, so the status returned is the first failure.
converter::Status write_array(converter::TextSink &sink, const std::vector<unsigned char> &bytes,
                              Threads threads) {
    converter::ArrayWriter writer(sink, threads);
    converter::Status status = writer.begin("a");
    if (status) {
        status = writer.put(bytes);
    }
    return status ? writer.end() : status;
}

TEST(BackgroundWriter, WritesTheSameTextInTheSameOrderWithOrWithoutItsThread) {
    const std::vector<unsigned char> bytes = values(5 * converter::ArrayWriter::kBlockSize);
    RecordingSink alone;
    ASSERT_TRUE(write_array(alone, bytes, Threads::none));
    RecordingSink target;
    ASSERT_TRUE(write_array(target, bytes, Threads::worker));
    EXPECT_EQ(alone.text_, target.text_);
    // More pieces than kBlocks shows the queue reuses its blocks across a long array.
    EXPECT_GT(target.pieces_, static_cast<int>(converter::WorkerQueue::kBlocks));
}

TEST(BackgroundWriter, ReportsAFailureAndWritesNothingAfterIt) {
    for (const Threads threads : {Threads::worker, Threads::none}) {
        for (const int fail_from : {0, 1, 5}) {
            RecordingSink target(fail_from);
            const converter::Status written =
                write_array(target, values(10 * converter::ArrayWriter::kBlockSize), threads);
            ASSERT_FALSE(written);
            EXPECT_EQ("No space left on device\n", written.failure().message);
            // Exactly fail_from pieces arrived, so nothing was written after the failure.
            EXPECT_EQ(fail_from, target.pieces_);
        }
    }
}

class ThrowingSink final : public converter::TextSink {
public:
    // Throws from inside the write, on the worker thread when there is one.
    converter::Status write(std::string_view /*text*/) override { throw std::bad_alloc(); }
};

TEST(BackgroundWriter, MemoryRunningOutWhileWritingIsTheCallersBadAlloc) {
    for (const Threads threads : {Threads::worker, Threads::none}) {
        ThrowingSink target;
        EXPECT_THROW(static_cast<void>(
                         write_array(target, values(3 * converter::ArrayWriter::kBlockSize), threads)),
                     std::bad_alloc);
    }
}

// Slow enough that blocks are still in hand when the writer goes away.
class SlowSink final : public converter::TextSink {
public:
    converter::Status write(std::string_view text) override {
        // Each write takes 5 ms, so blocks are still queued when the writer goes away.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        text_ += text;
        return converter::success();
    }
    std::string text_;
};

TEST(BackgroundWriter, AnAbandonedArrayIsWrittenFromLiveBlocks) {
    SlowSink target;
    const std::vector<unsigned char> bytes = values(6 * converter::ArrayWriter::kBlockSize);
    {
        // A conversion that fails midway drops its writer without end().
        converter::ArrayWriter writer(target);
        ASSERT_TRUE(writer.begin("a"));
        ASSERT_TRUE(writer.put(bytes));
    }
    // Whatever was handed over arrived intact (AddressSanitizer checks that
    // no block was freed while it was being written).
    RecordingSink direct;
    ASSERT_TRUE(write_array(direct, bytes, Threads::none));
    EXPECT_FALSE(target.text_.empty());
    // rfind at position 0 finds target's text at the start of direct's, so what arrived is a
    // leading part of the full array.
    EXPECT_EQ(0U, direct.text_.rfind(target.text_, 0));
}

} // namespace
