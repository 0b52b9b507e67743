/*
 * Builds the failure messages for the input and output files and holds the parts of FileHandle and
 * OutputFile that need no system-specific calls. OutputFile::close and discard both end with
 * keep_on_interrupt, so an interrupt after either removes nothing, and discard removes only a
 * regular file this run made.
 */
#include "files.h"

#include "interrupts.h"
#include "messages.h"

namespace converter {

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept {
    if (this != &other) {
        // The old handle is closed before taking the other's so that it is not leaked; a self-move
        // is skipped, as closing first would lose the handle.
        static_cast<void>(close());
        handle_ = other.release();
    }
    return *this;
}

std::intptr_t FileHandle::release() {
    const std::intptr_t handle = handle_;
    handle_ = kNone;
    return handle;
}

bool is_same_file(const FileInfo &one, const FileInfo &other) {
    return one.regular && other.regular && one.identity == other.identity;
}

Status OutputFile::close() {
    if (const ErrorCode error = handle_.close(); error != kNoError) {
        return write_failed(path_, error);
    }
    keep_on_interrupt();
    return success();
}

Status OutputFile::discard() {
    Status removed = success();
    if (regular_) {
        if (const ErrorCode error = remove_file(); error != kNoError) {
            removed = cannot_remove_output(file_path_, error);
        }
    }
    // Closed only after the removal, since remove_file relies on the handle still holding the
    // file; a close error is dropped, as the removal's outcome is what is reported.
    static_cast<void>(handle_.close());
    keep_on_interrupt();
    return removed;
}

Failure cannot_open_output(const std::string &path, const std::string &reason) {
    return Failure{format(messages::kCannotOpenOutput, path.c_str(), reason.c_str())};
}

Failure cannot_open_output(const std::string &path, ErrorCode code) {
    return cannot_open_output(path, reason_of(code));
}

Failure output_replaced(const std::string &path) {
    return Failure{format(messages::kOutputReplaced, path.c_str())};
}

Failure input_missing(const std::string &path, ErrorCode code) {
    return Failure{format(messages::kInputMissing, path.c_str()), FailureKind::input_missing, code};
}

Failure input_is_folder(const std::string &path) {
    // Same text as a missing input, told apart only by its kind.
    return Failure{format(messages::kInputMissing, path.c_str()), FailureKind::input_is_folder};
}

Failure read_failed(const std::string &path, ErrorCode code) {
    return Failure{format(messages::kReadFailed, path.c_str(), reason_of(code).c_str()),
                   FailureKind::read_failed, code};
}

Failure write_failed(const std::string &path, ErrorCode code) {
    return Failure{format(messages::kWriteFailed, path.c_str(), reason_of(code).c_str()),
                   FailureKind::write_failed, code};
}

Failure cannot_remove_output(const std::string &path, ErrorCode code) {
    return Failure{format(messages::kCannotRemoveOutput, path.c_str(), reason_of(code).c_str())};
}

} // namespace converter
