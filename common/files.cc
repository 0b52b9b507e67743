#include "files.h"

#include "interrupts.h"

namespace conv {

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept {
    if (this != &other) {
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

Status OutputFile::close() {
    if (!handle_.close()) {
        return write_failed(path_);
    }
    keep_on_interrupt();
    return success();
}

Status OutputFile::discard() {
    Status removed = success();
    if (regular_ && !remove_file()) {
        removed = cannot_remove_output(file_path_, system_reason());
    }
    static_cast<void>(handle_.close());
    keep_on_interrupt();
    return removed;
}

Failure cannot_open_output(const std::string &path, const std::string &reason) {
    return Failure{format("Cannot open output file (%s) for writing: %s\n", path.c_str(), reason.c_str())};
}

Failure output_replaced(const std::string &path) {
    return Failure{format("Output file (%s) was replaced while the question was asked; it is left as it is.\n",
                          path.c_str())};
}

Failure input_missing(const std::string &path) {
    return Failure{format("Input file (%s) doesn't exist.\n", path.c_str())};
}

Failure read_failed(const std::string &path) {
    return Failure{format("Reading input file (%s) failed: %s\n", path.c_str(), system_reason().c_str())};
}

Failure write_failed(const std::string &path) {
    return Failure{format("Writing output file (%s) failed: %s\n", path.c_str(), system_reason().c_str())};
}

Failure cannot_remove_output(const std::string &path, const std::string &reason) {
    return Failure{
        format("The unfinished output (%s) could not be removed: %s\n", path.c_str(), reason.c_str())};
}

} // namespace conv
