#include "pack_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "rle_pack.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct FakeFile {
    Bytes bytes;
    std::size_t piece_size = 1 << 20;
    std::size_t offset = 0;
};

// Hands out the file's bytes in pieces of at most piece_size, then the end.
// Asked again, it states stated_later if given, and the size it started
// with otherwise.
run_length::InputSource source_of(const std::shared_ptr<FakeFile> &file, std::optional<std::uintmax_t> stated,
                                  std::optional<std::uintmax_t> stated_later = std::nullopt) {
    run_length::InputSource source{
        "in.bin", stated, [file](std::span<std::uint8_t> room) {
            const std::size_t count =
                std::min({room.size(), file->piece_size, file->bytes.size() - file->offset});
            std::copy_n(file->bytes.begin() + static_cast<std::ptrdiff_t>(file->offset), count, room.begin());
            file->offset += count;
            return converter::Result<std::size_t>(count);
        }};
    source.stated_size_now = [stated, stated_later] { return stated_later ? stated_later : stated; };
    return source;
}

Bytes packed_whole(const Bytes &input) {
    Bytes output(run_length::packed_capacity(input.size()));
    output.resize(run_length::rle_pack(input, output).value());
    return output;
}

Bytes sample(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i / 700 % 3 == 0 ? i : 0);
    }
    return bytes;
}

TEST(PackInput, PacksEveryByteHoweverTheyArrive) {
    const Bytes bytes = sample(600000);
    struct Case {
        std::optional<std::uintmax_t> stated;
        std::size_t piece;
    };
    // A file in one read or many, a pipe with no size, a file of /proc that
    // states 0 but holds bytes.
    for (const Case &c :
         {Case{600000, 1 << 20}, Case{600000, 999}, Case{std::nullopt, 4096}, Case{0, 65536}}) {
        auto file = std::make_shared<FakeFile>(FakeFile{bytes, c.piece});
        converter::Result<run_length::Packed> packed = run_length::pack_input(source_of(file, c.stated));
        ASSERT_TRUE(packed) << packed.failure().message;
        EXPECT_EQ(600000U, packed.value().input_size);
        const Bytes array(packed.value().array().begin(), packed.value().array().end());
        EXPECT_EQ(packed_whole(bytes), array);
    }
}

TEST(PackInput, ReadsNoMoreThanTheStatedSize) {
    auto file = std::make_shared<FakeFile>(FakeFile{sample(5000)});
    converter::Result<run_length::Packed> packed = run_length::pack_input(source_of(file, 3000));
    ASSERT_TRUE(packed);
    EXPECT_EQ(3000U, packed.value().input_size);
    EXPECT_EQ(3000U, file->offset);
}

TEST(PackInput, EmptyInputIsTheHeaderAlone) {
    auto file = std::make_shared<FakeFile>();
    converter::Result<run_length::Packed> packed = run_length::pack_input(source_of(file, 0));
    ASSERT_TRUE(packed);
    EXPECT_EQ(0U, packed.value().input_size);
    EXPECT_EQ((Bytes{0, 0, 0, 0}), Bytes(packed.value().array().begin(), packed.value().array().end()));
}

// A file that shrank while it was read states its new size, or none when it
// cannot be examined again: it cannot be told from a broken one.
TEST(PackInput, FileThatShrankIsAFailure) {
    for (const std::optional<std::uintmax_t> later :
         {std::optional<std::uintmax_t>(100), std::optional<std::uintmax_t>(0),
          std::optional<std::uintmax_t>()}) {
        auto file = std::make_shared<FakeFile>(FakeFile{sample(100), 30});
        run_length::InputSource source = source_of(file, 150, later);
        if (!later) {
            source.stated_size_now = [] { return std::optional<std::uintmax_t>(); };
        }
        converter::Result<run_length::Packed> packed = run_length::pack_input(source);
        ASSERT_FALSE(packed);
        EXPECT_EQ("Reading input file (in.bin) failed: it ended after 100 of its 150 bytes.\n",
                  packed.failure().message);
    }
}

// A file of /sys states a page and delivers less: still the same size when
// asked again, it is packed as what it delivered, as from a pipe.
TEST(PackInput, PseudoFileIsPackedAsItReads) {
    struct Case {
        Bytes bytes;
        std::uintmax_t stated;
    };
    for (const Case &c : {Case{sample(1245), 4096}, Case{sample(600000), 600001}, Case{{}, 4096}}) {
        auto file = std::make_shared<FakeFile>(FakeFile{c.bytes, 999});
        converter::Result<run_length::Packed> packed = run_length::pack_input(source_of(file, c.stated));
        ASSERT_TRUE(packed) << packed.failure().message;
        EXPECT_EQ(c.bytes.size(), packed.value().input_size);
        EXPECT_EQ(packed_whole(c.bytes), Bytes(packed.value().array().begin(), packed.value().array().end()));
    }
    // Short text with no runs does not pay, whatever size the file states.
    auto text = std::make_shared<FakeFile>(FakeFile{Bytes{'0', '-', '1', '\n'}});
    converter::Result<run_length::Packed> refused = run_length::pack_input(source_of(text, 4096));
    ASSERT_FALSE(refused);
    EXPECT_EQ("Output size would be larger than input size!\n"
              "Store data without rle instead. Aborting...\n",
              refused.failure().message);
}

TEST(PackInput, ReadErrorIsPassedOn) {
    for (const std::optional<std::uintmax_t> stated :
         {std::optional<std::uintmax_t>(10), std::optional<std::uintmax_t>()}) {
        run_length::InputSource source{"in.bin", stated, [](std::span<std::uint8_t>) {
                                           return converter::Result<std::size_t>(
                                               converter::Failure{"broken\n"});
                                       }};
        converter::Result<run_length::Packed> packed = run_length::pack_input(source);
        ASSERT_FALSE(packed);
        EXPECT_EQ("broken\n", packed.failure().message);
    }
}

TEST(PackInput, StopsReadingOnceItCannotPay) {
    // Lone zeros cost two bytes each: packing gives up two thirds of the way.
    Bytes noise(1 << 20);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<std::uint8_t>(i % 2);
    }
    for (const std::optional<std::uintmax_t> stated :
         {std::optional<std::uintmax_t>(noise.size()), std::optional<std::uintmax_t>()}) {
        auto file = std::make_shared<FakeFile>(FakeFile{noise, 1024});
        converter::Result<run_length::Packed> packed = run_length::pack_input(source_of(file, stated));
        ASSERT_FALSE(packed);
        EXPECT_EQ("Output size would be larger than input size!\n"
                  "Store data without rle instead. Aborting...\n",
                  packed.failure().message);
        if (stated) {
            EXPECT_LT(file->offset, noise.size() * 3 / 4) << "a file of known size is not read to its end";
        }
    }
}

TEST(Buffer, SizeBeyondMemoryIsOutOfMemory) {
    // Rounding the size up for huge pages must not wrap around to a small
    // allocation that looks like success.
    constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
    for (const std::size_t size : {kMost, kMost - 100}) {
        converter::Result<run_length::Buffer> buffer = run_length::Buffer::allocate(size);
        ASSERT_FALSE(buffer);
        EXPECT_EQ(converter::format("Out of memory (unable to allocate %zu bytes)\n", size),
                  buffer.failure().message);
    }
}

TEST(PackInput, RefusesAStatedSizeBeyondTheHeader) {
    run_length::InputSource source{"huge.bin", std::uintmax_t{run_length::kMaxInputSize} + 1,
                                   [](std::span<std::uint8_t>) -> converter::Result<std::size_t> {
                                       ADD_FAILURE() << "nothing is read from a file that is too large";
                                       return std::size_t{0};
                                   }};
    converter::Result<run_length::Packed> packed = run_length::pack_input(source);
    ASSERT_FALSE(packed);
    EXPECT_EQ("Input file (huge.bin) is too large to pack: the limit is 2147483647 bytes.\n",
              packed.failure().message);
}

} // namespace
