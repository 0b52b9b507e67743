/*
 * Performs the POSIX file work behind writing the outputs. FolderLock opens the output folder and
 * holds an exclusive flock on it for as long as it lives. AsideFile creates a fresh file that must
 * not already exist, registers it with remove_on_interrupt, and writes to it with retries on
 * EINTR. It then either renames the file into place or removes it. Its destructor unlinks the file
 * when neither of these happened.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <utility>

#include "interrupts.h"
#include "large_memory.h"
#include "options.h"
#include "output_folder.h"
#include "posix.h"

namespace embed {
namespace {

using converter::Result;
using converter::Status;

// Converts the handle's stored value back to the descriptor the system calls take.
int fd_of(const converter::FileHandle &handle) { return static_cast<int>(handle.get()); }

// The message reads: what, the quoted path, "failed:", then the error's reason.
converter::Failure file_failure(const std::string &what, const std::string &path, converter::ErrorCode code) {
    return failure(what + " '" + path + "' failed: " + converter::reason_of(code));
}

} // namespace

Result<FolderLock> FolderLock::take(const std::string &path) {
    // O_DIRECTORY makes opening a non-folder fail with ENOTDIR, which gets its own message.
    converter::FileHandle handle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() < 0) {
        if (errno == ENOENT) {
            return failure("output folder '" + path + "' does not exist");
        }
        if (errno == ENOTDIR) {
            return failure("output folder '" + path + "' is not a folder");
        }
        return file_failure("opening output folder", path, errno);
    }
    // flock blocks until other holders let go. It is retried only on EINTR.
    while (::flock(fd_of(handle), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return file_failure("locking output folder", path, errno);
        }
    }
    return FolderLock(std::move(handle));
}

// Closing the folder lets the lock go.
FolderLock::~FolderLock() = default;

// Two copies of the path are needed because one is moved to the interrupt guard and the other into
// the AsideFile.
Result<AsideFile> AsideFile::create(const std::string &path) {
    std::string own_path = path;
    std::string guarded_path = path;
    // Between creating the file and guarding it, an interrupt would leave it behind.
    const converter::HeldInterrupts held;
    // O_EXCL makes creation fail if the path already exists, so an existing file is never written
    // over.
    converter::FileHandle handle(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (handle.get() < 0) {
        return file_failure("creating", path, errno);
    }
    struct stat info {};
    if (::fstat(fd_of(handle), &info) != 0) {
        const int code = errno;
        ::unlink(path.c_str());
        return file_failure("creating", path, code);
    }
    const int guard =
        converter::remove_on_interrupt(std::move(guarded_path), {static_cast<std::uint64_t>(info.st_dev),
                                                                 static_cast<std::uint64_t>(info.st_ino)});
    AsideFile aside(std::move(handle), std::move(own_path));
    aside.guard_ = guard;
    return aside;
}

// Marking the source gone_ stops its destructor from unlinking the file it no longer owns.
AsideFile::AsideFile(AsideFile &&other) noexcept
    : handle_(std::move(other.handle_)), path_(std::move(other.path_)),
      gone_(std::exchange(other.gone_, true)), guard_(other.guard_) {}

// The file is closed before it is unlinked, and the guard is released afterwards.
AsideFile::~AsideFile() {
    if (!gone_) {
        static_cast<void>(handle_.close());
        ::unlink(path_.c_str());
        converter::keep_on_interrupt(guard_);
    }
}

Status AsideFile::write(std::string_view text) {
    while (!text.empty()) {
        // write may put fewer bytes than asked, so the loop resumes from the rest.
        const ssize_t put = ::write(fd_of(handle_), text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            // A write of zero bytes is reported as EIO, since looping on it would never end.
            return file_failure("writing", path_, put == 0 ? EIO : errno);
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return converter::success();
}

Status AsideFile::write_at(std::uint64_t offset, std::string_view text) {
    while (!text.empty()) {
        // pwrite leaves the file offset alone, so write_at can patch earlier bytes without
        // disturbing later write calls. The offset advances by each partial count.
        const ssize_t put = ::pwrite(fd_of(handle_), text.data(), text.size(), static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return file_failure("writing", path_, put == 0 ? EIO : errno);
        }
        text.remove_prefix(static_cast<std::size_t>(put));
        offset += static_cast<std::uint64_t>(put);
    }
    return converter::success();
}

Status AsideFile::put_in_place(const std::string &output) {
    // rename replaces any existing output in one step. On failure gone_ stays false, so the
    // destructor removes the aside file.
    if (::rename(path_.c_str(), output.c_str()) != 0) {
        return failure("renaming '" + path_ + "' to '" + output + "' failed: " + converter::reason_of(errno));
    }
    gone_ = true;
    converter::keep_on_interrupt(guard_);
    return converter::success();
}

Status AsideFile::remove() {
    // A file already missing counts as removed.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
        return file_failure("removing", path_, errno);
    }
    gone_ = true;
    converter::keep_on_interrupt(guard_);
    return converter::success();
}

Status remove_stale(const std::string &path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return file_failure("removing the leftover", path, errno);
    }
    return converter::success();
}

// stat follows symbolic links. Any failure gives no identity.
std::optional<converter::FileIdentity> identity_of(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return converter::FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                   static_cast<std::uint64_t>(info.st_ino)};
}

bool is_folder(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Result<std::string> absolute_path(const std::string &path) {
    if (path.starts_with('/')) {
        return path;
    }
    // getcwd with a null buffer and zero size allocates the buffer, which FreeDeleter frees.
    const std::unique_ptr<char, converter::FreeDeleter> folder(::getcwd(nullptr, 0));
    if (!folder) {
        return failure("finding the current folder failed: " + converter::reason_of(errno));
    }
    // The path is joined with '/' without normalizing, so "." and ".." parts are kept.
    return std::string(folder.get()) + "/" + path;
}

} // namespace embed
