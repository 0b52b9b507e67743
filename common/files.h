// Owners of the input and output files and the checks made on them. What
// the system offers differs per system; this header is all the rest sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "result.h"
#include "text_sink.h"

namespace conv {

// What makes a file itself, whatever path or link leads to it.
struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t index;
    // The rest of an index wider than 64 bits, where the system has one.
    std::uint64_t index_high = 0;
    bool operator==(const FileIdentity &) const = default;
};

struct FileInfo {
    FileIdentity identity;
    bool regular;
    bool directory;
    // The size a regular file states; a pipe or a device states none.
    std::uint64_t size;
};

// What a path names, following links; nothing when it cannot be examined.
std::optional<FileInfo> info_of(const std::string &path);
// Whether something (a file, a directory, a link, even a dangling one) has
// that name. Only "no such file" means no; nothing when it cannot be told,
// with system_reason saying why.
std::optional<bool> path_exists(const std::string &path);
// True when path names the file described by opened.
bool is_same_file(const FileInfo &opened, const std::string &path);

// Removes the file at path if the path still names the regular file of that
// identity (a link, a device or another file that took its place stays).
// Safe inside a signal handler. Where a signal handler removes by path
// (POSIX); Windows removes through the output's own handle instead.
void remove_if_still_named(const std::string &path, const FileIdentity &identity);

// The system's text for the last failure, for messages.
std::string system_reason();
// The reason given for an output that is a folder.
inline constexpr const char *kIsADirectory = "Is a directory";
// The output could not be opened for writing, for the given reason.
Failure cannot_open_output(const std::string &path, const std::string &reason);
// The messages of the other failures, with the reason in system_reason.
Failure input_missing(const std::string &path);
Failure read_failed(const std::string &path);
Failure write_failed(const std::string &path);
// The unfinished output stays, for the given reason.
Failure cannot_remove_output(const std::string &path, const std::string &reason);

// An open file of the system's, closed when its owner goes away.
class FileHandle;
// Removes the regular file of that identity, open as handle, from path,
// while the handle still holds it, so that its identity cannot have passed
// to another file meanwhile. True when path no longer names that file;
// false, with system_reason saying why, when it still does.
bool remove_created_file(const FileHandle &handle, const std::string &path, const FileIdentity &identity);

class FileHandle {
public:
    static constexpr std::intptr_t kNone = -1;

    FileHandle() = default;
    explicit FileHandle(std::intptr_t handle) : handle_(handle) {}
    FileHandle(FileHandle &&other) noexcept : handle_(other.release()) {}
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle() { static_cast<void>(close()); }

    std::intptr_t get() const { return handle_; }
    std::intptr_t release();
    // Closes now and reports the system's verdict (system_reason says why not).
    bool close();

private:
    std::intptr_t handle_ = kNone;
};

class InputFile {
public:
    static Result<InputFile> open(const std::string &path);

    const std::string &path() const { return path_; }
    const FileInfo &info() const { return info_; }
    // What the open file is now, examined again; nothing when it cannot be.
    std::optional<FileInfo> info_now() const;
    // Reads up to buffer.size() bytes; 0 at the end of the file.
    Result<std::size_t> read_some(std::span<unsigned char> buffer);

private:
    InputFile(FileHandle handle, std::string path, const FileInfo &info)
        : handle_(std::move(handle)), path_(std::move(path)), info_(info) {}

    FileHandle handle_;
    std::string path_;
    FileInfo info_;
};

// The output being written. It remembers whether it created a regular file,
// so that a failed or interrupted run removes only a file of its own making
// and never a device or pipe that the user named.
class OutputFile final : public TextSink {
public:
    // Creates the file, or truncates it if it exists. From then on until
    // close or discard, an interrupt removes it.
    static Result<OutputFile> create(const std::string &path);

    const std::string &path() const { return path_; }
    Status write(std::string_view text) override;
    // Closes the finished file: once this succeeds, an interrupt leaves it.
    Status close();
    // Closes and removes the output if its path still names the regular file
    // this run created. Fails when that file is still there afterwards.
    Status discard();

private:
    OutputFile(FileHandle handle, std::string path, std::optional<FileIdentity> regular)
        : handle_(std::move(handle)), path_(std::move(path)), regular_(regular) {}

    FileHandle handle_;
    std::string path_;
    std::optional<FileIdentity> regular_;
};

} // namespace conv
