// The writer of generated text on a thread of its own.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "result.h"
#include "sink.h"

namespace conv {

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
