#include "text_sink.h"

namespace conv {

BackgroundWriter::BackgroundWriter(TextSink &target)
    : target_(target), worker_([this] { write_pieces(); }) {}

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
    if (Status idle = wait_until_idle(lock); !idle) {
        return idle;
    }
    in_hand_ = text;
    lock.unlock();
    changed_.notify_all();
    return success();
}

Status BackgroundWriter::finish() {
    std::unique_lock lock(mutex_);
    return wait_until_idle(lock);
}

Status BackgroundWriter::wait_until_idle(std::unique_lock<std::mutex> &lock) {
    changed_.wait(lock, [this] { return !in_hand_; });
    return outcome_;
}

void BackgroundWriter::write_pieces() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return in_hand_ || stopping_; });
        if (!in_hand_) {
            return;
        }
        const std::string_view text = *in_hand_;
        lock.unlock();
        Status written = target_.write(text);
        lock.lock();
        if (!written && outcome_) {
            outcome_ = std::move(written);
        }
        in_hand_.reset();
        changed_.notify_all();
    }
}

} // namespace conv
