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

namespace converter {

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

// The system's text for the code, for messages.
std::string reason_of(ErrorCode code);

// True when both are one regular file, whatever path or link leads to it: the
// one case where the run would empty its input before reading it. A device or
// a pipe named twice (/dev/null, NUL, a terminal) is not refused: it is read
// and written as a stream, and nothing of it is emptied.
bool is_same_file(const FileInfo &one, const FileInfo &other);

// The reason given for an output that is a folder.
inline constexpr const char *kIsADirectory = "Is a directory";
// The output could not be opened for writing, for the given reason.
Failure cannot_open_output(const std::string &path, const std::string &reason);
Failure cannot_open_output(const std::string &path, ErrorCode code);
// code: why it did not open, where the system said.
Failure input_missing(const std::string &path, ErrorCode code = kNoError);
// The same text, for an input that is a folder.
Failure input_is_folder(const std::string &path);
Failure read_failed(const std::string &path, ErrorCode code);
Failure write_failed(const std::string &path, ErrorCode code);
// The unfinished output stays, for the reason the code gives.
Failure cannot_remove_output(const std::string &path, ErrorCode code);
// The output agreed to be overwritten is not what the path names any more.
Failure output_replaced(const std::string &path);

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
    // Closes now: kNoError, or the system's code for why it did not close cleanly.
    ErrorCode close();

private:
    std::intptr_t handle_ = kNone;
};

// A file found at the output's path, held open from the look until the
// question is answered and the file reopened: while it is open, its identity
// cannot pass to a file made anew at the path meanwhile (file systems give a
// freed number to the next new file), so a comparison with it tells the two
// apart on every file system.
class ExistingOutput {
public:
    ExistingOutput(FileHandle held, const FileInfo &info) : held_(std::move(held)), info_(info) {}

    const FileInfo &info() const { return info_; }

private:
    FileHandle held_;
    FileInfo info_;
};

// What the output's path names, following links: nothing when no file is
// there to overwrite (no such name, or a link that leads nowhere or round in
// a loop); a failure when that cannot be told.
Result<std::optional<ExistingOutput>> existing_output(const std::string &path);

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

// The output being written. It remembers whether it created or emptied a
// regular file, so that a failed or interrupted run removes only a file of
// its own making and never a device or pipe that the user named. When the
// output's path is a symbolic link, the file is the one the link leads to:
// that file is removed, the link stays.
class OutputFile final : public TextSink {
public:
    // Creates the file where nothing has the path's name; through a link that
    // leads nowhere, where the link leads. The creation fails if anything has
    // taken that name by then: nothing is opened then, and what is there now
    // is an existing output, for the question. From the creation on until
    // close or discard, an interrupt removes the file.
    static Result<std::optional<OutputFile>> create_new(const std::string &path);
    // Opens the existing output the user agreed to overwrite and empties it,
    // provided the path still names that very file: another file put there
    // meanwhile is left as it is. From then on until close or discard, an
    // interrupt removes it.
    static Result<OutputFile> overwrite(const std::string &path, const ExistingOutput &existing);

    Status write(std::string_view text) override;
    // Closes the finished file: once this succeeds, an interrupt leaves it.
    Status close();
    // Closes and removes the regular file this run created or emptied, if
    // that is still where it was. Fails when that file is still there
    // afterwards, naming it.
    Status discard();

private:
    // The opened output, set to wait when it writes (POSIX); failing, it is discarded.
    static Result<OutputFile> blocking_writes(OutputFile output, const std::string &path);
    OutputFile(FileHandle handle, std::string path, std::string file_path,
               std::optional<FileIdentity> regular)
        : handle_(std::move(handle)), path_(std::move(path)), file_path_(std::move(file_path)),
          regular_(regular) {}

    // Removes the regular file of this run's making, open as handle_, while
    // the handle still holds it, so that its identity cannot have passed to
    // another file meanwhile. kNoError when it no longer has its name; else
    // the system's code for why it still does.
    ErrorCode remove_file();

    FileHandle handle_;
    // As the user gave it, for messages.
    std::string path_;
    // Where the file itself is: the path, or where the link at it leads.
    std::string file_path_;
    std::optional<FileIdentity> regular_;
};

} // namespace converter
