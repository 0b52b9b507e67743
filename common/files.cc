#include "files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace conv {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileDescriptor::close() {
    if (fd_ < 0) {
        return true;
    }
    // On Linux the descriptor is gone even when close reports an error, so
    // it is never retried.
    return ::close(release()) == 0;
}

FileIdentity identity_of(const struct stat &info) { return {info.st_dev, info.st_ino}; }

bool is_regular_file(const struct stat &info) { return S_ISREG(info.st_mode); }

bool is_directory(const struct stat &info) { return S_ISDIR(info.st_mode); }

bool path_exists(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool is_same_file(const struct stat &opened, const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && identity_of(info) == identity_of(opened);
}

std::string system_reason() { return std::strerror(errno); }

Failure cannot_open_output(const std::string &path) {
    return Failure{format("Cannot open output file (%s) for writing: %s\n", path.c_str(),
                          system_reason().c_str())};
}

Result<InputFile> InputFile::open(const std::string &path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // A directory opens for reading here, but it has no bytes to convert.
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || is_directory(info)) {
        return Failure{format("Input file (%s) doesn't exist.\n", path.c_str())};
    }
    return InputFile(std::move(fd), path, info);
}

Result<std::size_t> InputFile::read_some(std::span<unsigned char> buffer) {
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return Failure{format("Reading input file (%s) failed: %s\n", path_.c_str(),
                                  system_reason().c_str())};
        }
    }
}

Result<OutputFile> OutputFile::create(const std::string &path) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        return cannot_open_output(path);
    }
    std::optional<FileIdentity> regular;
    if (is_regular_file(info)) {
        regular = identity_of(info);
    }
    return OutputFile(std::move(fd), path, regular);
}

Status OutputFile::write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd_.get(), text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return Failure{format("Writing output file (%s) failed: %s\n", path_.c_str(),
                                  system_reason().c_str())};
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return success();
}

Status OutputFile::close() {
    if (!fd_.close()) {
        return Failure{format("Writing output file (%s) failed: %s\n", path_.c_str(),
                              system_reason().c_str())};
    }
    return success();
}

void OutputFile::discard() {
    fd_.close();
    struct stat info {};
    if (regular_ && ::lstat(path_.c_str(), &info) == 0 && is_regular_file(info) &&
        identity_of(info) == *regular_) {
        ::unlink(path_.c_str());
    }
}

} // namespace conv
