// Owners of the input and output files and the checks made on them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.h"
#include "text_sink.h"

namespace conv {

// Closes the descriptor it owns when it goes away.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    int release();
    // Closes now and reports the system's verdict (errno is set on failure).
    bool close();

private:
    int fd_ = -1;
};

// What makes a file itself, whatever path or link leads to it.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity &) const = default;
};

FileIdentity identity_of(const struct stat &info);
bool is_regular_file(const struct stat &info);
bool is_directory(const struct stat &info);
// True when something (a file, a directory, a link, even a dangling one) has that name.
bool path_exists(const std::string &path);
// True when both name the same file; false when either cannot be examined.
bool is_same_file(const struct stat &opened, const std::string &path);

// The text of errno, for messages.
std::string system_reason();
// The output could not be opened for writing, for the reason in errno.
Failure cannot_open_output(const std::string &path);

class InputFile {
public:
    static Result<InputFile> open(const std::string &path);

    const std::string &path() const { return path_; }
    const struct stat &info() const { return info_; }
    // Reads up to buffer.size() bytes; 0 at the end of the file.
    Result<std::size_t> read_some(std::span<unsigned char> buffer);

private:
    InputFile(FileDescriptor fd, std::string path, const struct stat &info)
        : fd_(std::move(fd)), path_(std::move(path)), info_(info) {}

    FileDescriptor fd_;
    std::string path_;
    struct stat info_ {};
};

// The output being written. It remembers whether it opened a regular file,
// so that a failed run removes only a file of its own making and never a
// device or pipe that the user named.
class OutputFile final : public TextSink {
public:
    // Creates the file, or truncates it if it exists.
    static Result<OutputFile> create(const std::string &path);

    const std::string &path() const { return path_; }
    Status write(std::string_view text) override;
    Status close();
    // Closes and removes the output if its path still names the regular file
    // this run opened.
    void discard();

private:
    OutputFile(FileDescriptor fd, std::string path, std::optional<FileIdentity> regular)
        : fd_(std::move(fd)), path_(std::move(path)), regular_(regular) {}

    FileDescriptor fd_;
    std::string path_;
    std::optional<FileIdentity> regular_;
};

} // namespace conv
