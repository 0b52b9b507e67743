#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files.h"
#include "interrupts.h"

namespace conv {
namespace {

int fd_of(const FileHandle &handle) { return static_cast<int>(handle.get()); }

FileInfo info_from(const struct stat &info) {
    const bool regular = S_ISREG(info.st_mode);
    return {{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
            regular,
            S_ISDIR(info.st_mode),
            regular ? static_cast<std::uint64_t>(info.st_size) : 0};
}

} // namespace

bool FileHandle::close() {
    if (handle_ == kNone) {
        return true;
    }
    // The descriptor is gone even when close reports an error, so it is never retried.
    return ::close(static_cast<int>(release())) == 0;
}

std::optional<FileInfo> info_of(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info_from(info);
}

std::optional<bool> path_exists(const std::string &path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        return true;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    }
    return std::nullopt;
}

bool is_same_file(const FileInfo &opened, const std::string &path) {
    const std::optional<FileInfo> named = info_of(path);
    return named && named->identity == opened.identity;
}

std::string system_reason() { return std::strerror(errno); }

Result<InputFile> InputFile::open(const std::string &path) {
    FileHandle handle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // A directory opens for reading here, but it has no bytes to convert.
    if (handle.get() < 0 || ::fstat(fd_of(handle), &info) != 0 || S_ISDIR(info.st_mode)) {
        return input_missing(path);
    }
    return InputFile(std::move(handle), path, info_from(info));
}

std::optional<FileInfo> InputFile::info_now() const {
    struct stat info {};
    if (::fstat(fd_of(handle_), &info) != 0) {
        return std::nullopt;
    }
    return info_from(info);
}

Result<std::size_t> InputFile::read_some(std::span<unsigned char> buffer) {
    for (;;) {
        const ssize_t got = ::read(fd_of(handle_), buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return read_failed(path_);
        }
    }
}

namespace {

// Opens the output for writing, creating or truncating a file. Interrupts
// are held back while it returns, except while it waits for the reader of a
// named pipe: that wait creates nothing, so an interrupt may end it.
FileHandle open_output(const std::string &path, std::optional<HeldInterrupts> &held) {
    held.emplace();
    // A named pipe without a reader fails at once here, rather than waiting
    // where no interrupt could end the wait.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && errno == ENXIO) {
        held.reset();
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const int error = errno;
        held.emplace();
        errno = error;
    }
    return FileHandle(fd);
}

// Removes what path names if it is a regular file: the output this run
// created or truncated, when its identity could not be had.
void remove_regular_file(const std::string &path) {
    const int error = errno;
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode)) {
        ::unlink(path.c_str());
    }
    errno = error;
}

} // namespace

Result<OutputFile> OutputFile::create(const std::string &path) {
    // Copied first: once the file exists, nothing may fail for want of memory
    // before it is guarded.
    std::string own_path = path;
    std::string guarded_path = path;
    // Between creating the file and guarding it, an interrupt would leave it behind.
    std::optional<HeldInterrupts> held;
    FileHandle handle = open_output(path, held);
    if (handle.get() < 0) {
        return cannot_open_output(path, system_reason());
    }
    struct stat info {};
    if (::fstat(fd_of(handle), &info) != 0) {
        remove_regular_file(path);
        return cannot_open_output(path, system_reason());
    }
    std::optional<FileIdentity> regular;
    if (S_ISREG(info.st_mode)) {
        regular = info_from(info).identity;
        remove_on_interrupt(std::move(guarded_path), *regular);
    }
    OutputFile output(std::move(handle), std::move(own_path), regular);
    held.reset();
    // Writing waits for a pipe or a device as usual.
    const int flags = ::fcntl(fd_of(output.handle_), F_GETFL);
    if (flags < 0 || ::fcntl(fd_of(output.handle_), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Given up before the message is made: making it may need memory.
        const int error = errno;
        const Status discarded = output.discard();
        errno = error;
        Failure failed = cannot_open_output(path, system_reason());
        if (!discarded) {
            failed.message += discarded.failure().message;
        }
        return failed;
    }
    return output;
}

Status OutputFile::write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd_of(handle_), text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return write_failed(path_);
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return success();
}

void remove_if_still_named(const std::string &path, const FileIdentity &identity) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info_from(info).identity == identity) {
        ::unlink(path.c_str());
    }
}

bool remove_created_file(const FileHandle &handle, const std::string &path, const FileIdentity &identity) {
    static_cast<void>(handle);
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    if (!S_ISREG(named.st_mode) || info_from(named).identity != identity) {
        return true;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace conv
