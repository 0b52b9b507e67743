#include "text_sink.h"

#include "interrupts.h"

namespace conv {

BackgroundWriter::BackgroundWriter(TextSink &target)
    : target_(target), worker_(start_worker_thread([this] { write_pieces(); })) {}

BackgroundWriter::~BackgroundWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

Status BackgroundWriter::write(std::string_view text) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return in_hand_.size() < kWritesInFlight; });
    if (!outcome_) {
        return outcome_;
    }
    in_hand_.push_back(text);
    lock.unlock();
    changed_.notify_all();
    return success();
}

Status BackgroundWriter::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return in_hand_.empty(); });
    return outcome_;
}

void BackgroundWriter::write_pieces() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !in_hand_.empty() || stopping_; });
        if (in_hand_.empty()) {
            return;
        }
        const std::string_view text = in_hand_.front();
        // After a failure the rest is dropped: the output is given up anyway.
        const bool failed = !outcome_;
        lock.unlock();
        Status written = failed ? success() : target_.write(text);
        lock.lock();
        if (!written && outcome_) {
            outcome_ = std::move(written);
        }
        in_hand_.pop_front();
        changed_.notify_all();
    }
}

} // namespace conv
