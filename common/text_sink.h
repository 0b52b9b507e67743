// Where generated text goes.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "result.h"

namespace conv {

// How many pieces of text a sink may still be writing after write returns.
inline constexpr std::size_t kWritesInFlight = 3;

class TextSink {
public:
    TextSink() = default;
    TextSink(const TextSink &) = delete;
    TextSink &operator=(const TextSink &) = delete;
    TextSink(TextSink &&) = default;
    TextSink &operator=(TextSink &&) = default;
    virtual ~TextSink() = default;

    // Takes all of text, or fails with a message saying why. A sink may still
    // be writing text when it returns: text stays valid and unchanged until
    // kWritesInFlight further calls to write, or a call to finish, have returned.
    virtual Status write(std::string_view text) = 0;
    // Returns once every byte is written, with the first failure if any.
    virtual Status finish() { return success(); }
};

// Writes to another sink on a thread of its own, so that the next pieces of
// text can be made while the last ones are written. Without a thread to be
// had, it writes each piece at once on the caller's. Memory that runs out on
// its thread is the caller's std::bad_alloc, at the next write or finish.
class BackgroundWriter final : public TextSink {
public:
    explicit BackgroundWriter(TextSink &target);
    BackgroundWriter(const BackgroundWriter &) = delete;
    BackgroundWriter &operator=(const BackgroundWriter &) = delete;
    BackgroundWriter(BackgroundWriter &&) = delete;
    BackgroundWriter &operator=(BackgroundWriter &&) = delete;
    // Waits for the text in hand to be written.
    ~BackgroundWriter() override;

    // Waits while kWritesInFlight pieces are in hand, then hands this one over.
    Status write(std::string_view text) override;
    Status finish() override;

private:
    void write_pieces();
    // After the thread ran out of memory, the caller does.
    void pass_on_out_of_memory() const;

    TextSink &target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // The pieces in hand, oldest first, in a ring of fixed size: handing
    // them over takes no memory. The piece being written is still in hand
    // until it is written.
    std::array<std::string_view, kWritesInFlight> in_hand_{};
    std::size_t first_in_hand_ = 0;
    std::size_t count_in_hand_ = 0;
    Status outcome_ = success();
    bool out_of_memory_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace conv
