/*
 * Tests ReadAhead both with a worker thread and without one, using in-memory readers. Bytes come
 * in order up to the limit. A read failure or std::bad_alloc reaches the caller after the bytes
 * before it. Dropping the reader early stops reading.
 */
#include "read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

using Threads = converter::WorkerQueue::Threads;
using Bytes = std::vector<std::uint8_t>;

// Reads everything the reader gives until its end, or its failure.
converter::Result<Bytes> read_all(converter::ReadAhead &reader) {
    Bytes all;
    for (;;) {
        converter::Result<std::span<const std::uint8_t>> piece = reader.next();
        // A failure returns at once and drops the bytes gathered so far; an empty piece is the
        // end.
        if (!piece) {
            return piece.failure();
        }
        if (piece.value().empty()) {
            return all;
        }
        all.insert(all.end(), piece.value().begin(), piece.value().end());
    }
}

// Serves bytes from offset on, at most piece at a time, so small pieces make reads come back
// shorter than the room offered; offset is shared with the caller by reference.
converter::ReadAhead::ReadSome reading(const Bytes &bytes, std::size_t &offset, std::size_t piece) {
    return [&bytes, &offset, piece](std::span<std::uint8_t> room) {
        // Past the last byte count is 0, which ReadAhead takes as the end.
        const std::size_t count = std::min({room.size(), piece, bytes.size() - offset});
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, room.begin());
        offset += count;
        return converter::Result<std::size_t>(count);
    };
}

TEST(ReadAhead, GivesEveryByteInOrderUpToTheLimit) {
    // Three times the queue's blocks of full blocks plus 12345 bytes, so the last block is partial
    // and the queue is cycled through more than once.
    Bytes bytes(3 * converter::ReadAhead::kBlocks * converter::ReadAhead::kBlockSize + 12345);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 4096);
    }
    struct Case {
        std::size_t piece;
        std::uint64_t limit;
    };
    for (const Threads threads : {Threads::worker, Threads::none}) {
        // Reads as large as offered; 777-byte reads; a limit of 1000000 that cuts the bytes
        // mid-block (about 3.8 blocks); and a limit 5 beyond the bytes, where the reader's 0 ends
        // first.
        for (const Case c : {Case{1 << 30, bytes.size()}, Case{777, bytes.size()}, Case{1 << 30, 1000000},
                             Case{4096, bytes.size() + 5}}) {
            std::size_t offset = 0;
            converter::ReadAhead reader(reading(bytes, offset, c.piece), c.limit, threads);
            converter::Result<Bytes> read = read_all(reader);
            ASSERT_TRUE(read);
            const std::size_t expected =
                static_cast<std::size_t>(std::min<std::uint64_t>(c.limit, bytes.size()));
            EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(expected)),
                      read.value());
        }
    }
}

TEST(ReadAhead, PassesOnAReadFailureAfterTheBytesBeforeIt) {
    for (const Threads threads : {Threads::worker, Threads::none}) {
        int calls = 0;
        converter::ReadAhead reader(
            [&calls](std::span<std::uint8_t> room) -> converter::Result<std::size_t> {
                // The first two calls fill their whole room, so two full blocks come before the
                // failure.
                if (++calls > 2) {
                    return converter::Failure{"Input/output error\n"};
                }
                std::fill(room.begin(), room.end(), 7);
                return room.size();
            },
            std::uint64_t{1} << 30, threads);
        ASSERT_TRUE(reader.next());
        ASSERT_TRUE(reader.next());
        converter::Result<std::span<const std::uint8_t>> third = reader.next();
        ASSERT_FALSE(third);
        EXPECT_EQ("Input/output error\n", third.failure().message);
        // The end stays the end.
        EXPECT_FALSE(reader.next());
    }
}

TEST(ReadAhead, MemoryRunningOutWhileReadingIsTheCallersBadAlloc) {
    for (const Threads threads : {Threads::worker, Threads::none}) {
        int calls = 0;
        converter::ReadAhead reader(
            [&calls](std::span<std::uint8_t> room) -> converter::Result<std::size_t> {
                // The second read throws; the first block still arrives, and the throw surfaces on
                // the next call to next.
                if (++calls > 1) {
                    throw std::bad_alloc();
                }
                return room.size();
            },
            std::uint64_t{1} << 30, threads);
        ASSERT_TRUE(reader.next());
        EXPECT_THROW(static_cast<void>(reader.next()), std::bad_alloc);
    }
}

// Dropping the reader after one block must stop a 2^40-byte read: at most the queue's blocks plus
// the read under way can have happened.
TEST(ReadAhead, StopsWhenLeftEarly) {
    std::size_t reads = 0;
    {
        converter::ReadAhead reader(
            [&reads](std::span<std::uint8_t> room) {
                ++reads;
                return converter::Result<std::size_t>(room.size());
            },
            std::uint64_t{1} << 40);
        ASSERT_TRUE(reader.next());
    }
    EXPECT_LE(reads, converter::ReadAhead::kBlocks + 1);
}

} // namespace
