// Where generated text goes.
#pragma once

#include <condition_variable>
#include <deque>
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
// text can be made while the last ones are written.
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


    TextSink &target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string_view> in_hand_;
    // The piece being written is still in hand until it is written.
    Status outcome_ = success();
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace conv
