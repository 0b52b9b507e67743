// Where generated text goes.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "result.h"

namespace conv {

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
    // the next call to write or finish has returned.
    virtual Status write(std::string_view text) = 0;
    // Returns once every byte is written, with the first failure if any.
    virtual Status finish() { return success(); }
};

// Writes to another sink on a thread of its own, so that the next piece of
// text can be made while the last one is written.
class BackgroundWriter final : public TextSink {
public:
    explicit BackgroundWriter(TextSink &target);
    BackgroundWriter(const BackgroundWriter &) = delete;
    BackgroundWriter &operator=(const BackgroundWriter &) = delete;
    BackgroundWriter(BackgroundWriter &&) = delete;
    BackgroundWriter &operator=(BackgroundWriter &&) = delete;
    // Waits for the text in hand to be written.
    ~BackgroundWriter() override;

    // Waits until the previous text is written, then hands this one over.
    Status write(std::string_view text) override;
    Status finish() override;

private:
    void write_pieces();
    // With the lock held: waits until no text is in hand.
    Status wait_until_idle(std::unique_lock<std::mutex> &lock);

    TextSink &target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string_view> in_hand_;
    Status outcome_ = success();
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace conv
