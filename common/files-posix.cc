#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <variant>

#include "files.h"
#include "interrupts.h"
#include "posix.h"

namespace converter {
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

ErrorCode FileHandle::close() {
    if (handle_ == kNone) {
        return kNoError;
    }
    // The descriptor is gone even when close reports an error, so it is never retried.
    return ::close(static_cast<int>(release())) == 0 ? kNoError : errno;
}

Result<std::optional<ExistingOutput>> existing_output(const std::string &path) {
    // Opened only to be held and examined: no access to what it holds is
    // asked, so that a device or a pipe takes no note of it.
    FileHandle held(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat info {};
    if (held.get() >= 0 && ::fstat(fd_of(held), &info) == 0) {
        return std::optional<ExistingOutput>(ExistingOutput(std::move(held), info_from(info)));
    }
    // A link that leads nowhere, or round in a loop, holds no file to overwrite.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
        return std::optional<ExistingOutput>();
    }
    return cannot_open_output(path, errno);
}

std::string reason_of(ErrorCode code) { return std::strerror(static_cast<int>(code)); }

Result<InputFile> InputFile::open(const std::string &path) {
    FileHandle handle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // A directory opens for reading here, but it has no bytes to convert.
    if (handle.get() < 0 || ::fstat(fd_of(handle), &info) != 0) {
        return input_missing(path, static_cast<ErrorCode>(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return input_is_folder(path);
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
            return read_failed(path_, errno);
        }
    }
}

namespace {

// The most links followed from the output's path, as the system's own limit.
constexpr int kMostLinks = 40;

// Where the file at path is: path itself, or, when path is a symbolic link,
// where the link leads (in turn, through links to links), also when nothing
// is there yet. The system's code instead when the links go round in a loop
// or a link cannot be read.
std::variant<std::string, ErrorCode> file_location(const std::string &path) {
    std::string at = path;
    for (int links = 0; links < kMostLinks; ++links) {
        struct stat named {};
        if (::lstat(at.c_str(), &named) != 0 || !S_ISLNK(named.st_mode)) {
            return at;
        }
        std::string target(static_cast<std::size_t>(named.st_size > 0 ? named.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
        if (length < 0) {
            return ErrorCode{static_cast<ErrorCode>(errno)};
        }
        target.resize(static_cast<std::size_t>(length));
        // A relative link leads from the folder that holds it.
        const std::size_t folder_end = at.rfind('/');
        if (target.starts_with('/') || folder_end == std::string::npos) {
            at = std::move(target);
        } else {
            at.resize(folder_end + 1);
            at += target;
        }
    }
    return ErrorCode{ELOOP};
}

struct Opened {
    FileHandle handle;
    // Why it did not open, when it did not.
    ErrorCode error = kNoError;
};

// Opens an existing output for writing, as it is. Interrupts are held back
// while it returns, except while it waits for the reader of a named pipe:
// that wait changes nothing, so an interrupt may end it.
Opened open_existing(const std::string &path, std::optional<HeldInterrupts> &held) {
    held.emplace();
    // A named pipe without a reader fails at once here, rather than waiting
    // where no interrupt could end the wait.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    ErrorCode error = fd < 0 ? errno : kNoError;
    if (error == ENXIO) {
        held.reset();
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        error = fd < 0 ? errno : kNoError;
        held.emplace();
    }
    return {FileHandle(fd), error};
}

} // namespace

Result<std::optional<OutputFile>> OutputFile::create_new(const std::string &path) {
    // Copied first: once the file exists, nothing may fail for want of memory
    // before it is guarded.
    std::string own_path = path;
    std::variant<std::string, ErrorCode> found = file_location(path);
    if (const ErrorCode *error = std::get_if<ErrorCode>(&found)) {
        return cannot_open_output(path, *error);
    }
    std::string &location = std::get<std::string>(found);
    std::string guarded_location = location;
    // Between creating the file and guarding it, an interrupt would leave it behind.
    const HeldInterrupts held;
    // O_EXCL: whatever has taken the name since it was found free, even a
    // link, is never opened here.
    FileHandle handle(::open(location.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (handle.get() < 0) {
        if (errno == EEXIST) {
            return std::optional<OutputFile>();
        }
        return cannot_open_output(path, errno);
    }
    struct stat info {};
    if (::fstat(fd_of(handle), &info) != 0) {
        const ErrorCode error = errno;
        // Made by this very call a moment ago, and empty.
        ::unlink(location.c_str());
        return cannot_open_output(path, error);
    }
    const FileIdentity identity = info_from(info).identity;
    remove_on_interrupt(std::move(guarded_location), identity);
    return std::optional<OutputFile>(
        OutputFile(std::move(handle), std::move(own_path), std::move(location), identity));
}

Result<OutputFile> OutputFile::overwrite(const std::string &path, const ExistingOutput &existing) {
    // Copied first: once the file is emptied, nothing may fail for want of
    // memory before it is guarded.
    std::string own_path = path;
    std::variant<std::string, ErrorCode> found = file_location(path);
    if (const ErrorCode *error = std::get_if<ErrorCode>(&found)) {
        return cannot_open_output(path, *error);
    }
    std::string &location = std::get<std::string>(found);
    std::string guarded_location = location;
    // Held open since it was examined, so no new file can have its identity.
    const FileIdentity &agreed = existing.info().identity;
    // Between emptying the file and guarding it, an interrupt would leave it behind.
    std::optional<HeldInterrupts> held;
    Opened opened_existing = open_existing(path, held);
    FileHandle handle = std::move(opened_existing.handle);
    if (handle.get() < 0) {
        return cannot_open_output(path, opened_existing.error);
    }
    struct stat info {};
    if (::fstat(fd_of(handle), &info) != 0) {
        return cannot_open_output(path, errno);
    }
    const FileInfo opened = info_from(info);
    // The file is emptied only where it is known by its place, so that a
    // failure can remove it.
    if (opened.identity != agreed) {
        return output_replaced(path);
    }
    struct stat located {};
    if (opened.regular) {
        if (::lstat(location.c_str(), &located) != 0) {
            return cannot_open_output(path, errno);
        }
        if (info_from(located).identity != agreed) {
            return output_replaced(path);
        }
    }
    std::optional<FileIdentity> regular;
    if (opened.regular) {
        if (::ftruncate(fd_of(handle), 0) != 0) {
            return cannot_open_output(path, errno);
        }
        regular = opened.identity;
        remove_on_interrupt(std::move(guarded_location), *regular);
    }
    OutputFile output(std::move(handle), std::move(own_path), std::move(location), regular);
    held.reset();
    return blocking_writes(std::move(output), path);
}

Result<OutputFile> OutputFile::blocking_writes(OutputFile output, const std::string &path) {
    // Writing waits for a pipe or a device as usual.
    const int flags = ::fcntl(fd_of(output.handle_), F_GETFL);
    if (flags < 0 || ::fcntl(fd_of(output.handle_), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Given up before the message is made: making it may need memory.
        const ErrorCode error = errno;
        const Status discarded = output.discard();
        Failure failed = cannot_open_output(path, error);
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
            return write_failed(path_, put == 0 ? EIO : errno);
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return success();
}

int remove_if_still_named(const std::string &path, const FileIdentity &identity) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    }
    if (!S_ISREG(named.st_mode) || info_from(named).identity != identity || ::unlink(path.c_str()) == 0 ||
        errno == ENOENT) {
        return 0;
    }
    return errno;
}

// The path is checked again just before: nothing removes a file by path on
// the strength of an earlier look.
ErrorCode OutputFile::remove_file() { return remove_if_still_named(file_path_, *regular_); }

} // namespace converter
