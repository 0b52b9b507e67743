// The files rlearray-embed writes, as each system offers them: the lock on
// the output folder, files written aside under a temporary name and then
// renamed over the output, and the removal of what a killed run left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files.h"
#include "result.h"
#include "text_sink.h"

namespace embed {

// The output folder, held exclusively by this run while the object lives,
// so that two runs into one folder take turns. The lock is on the folder
// itself and leaves nothing behind; a killed run's lock goes with it.
class FolderLock {
public:
    // path is the folder as given; a missing folder is a failure.
    static converter::Result<FolderLock> take(const std::string &path);
    FolderLock(FolderLock &&) = default;
    FolderLock &operator=(FolderLock &&) = delete;
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    ~FolderLock();

private:
    explicit FolderLock(converter::FileHandle handle) : handle_(std::move(handle)) {}

    // POSIX: the folder, under flock; Windows: a mutex named after the folder's identity.
    converter::FileHandle handle_;
};

// A new file at a temporary path, removed when the object goes unless it
// was put in place (or found to hold what the output holds already).
class AsideFile final : public converter::TextSink {
public:
    // Fails if anything has the path's name.
    static converter::Result<AsideFile> create(const std::string &path);
    AsideFile(AsideFile &&other) noexcept;
    AsideFile &operator=(AsideFile &&) = delete;
    AsideFile(const AsideFile &) = delete;
    AsideFile &operator=(const AsideFile &) = delete;
    ~AsideFile() override;

    const std::string &path() const { return path_; }
    converter::Status write(std::string_view text) override;
    // Overwrites bytes written before, at offset from the file's start.
    converter::Status write_at(std::uint64_t offset, std::string_view text);
    // Closes the finished file, which stays aside.
    converter::Status close();
    // Renames the closed file over output (it stays aside when that fails).
    converter::Status put_in_place(const std::string &output);
    // Removes the closed file now: the output already holds its bytes.
    converter::Status remove();

private:
    AsideFile(converter::FileHandle handle, std::string path)
        : handle_(std::move(handle)), path_(std::move(path)) {}

    converter::FileHandle handle_;
    std::string path_;
    bool gone_ = false;
    // The interrupt guard's slot for the file, where the system has one.
    int guard_ = -1;
};

// Removes the file at path if there is one (what a killed run left).
converter::Status remove_stale(const std::string &path);

// Whether path names a folder.
bool is_folder(const std::string &path);

// What the file at path is, following links; nothing when there is none.
std::optional<converter::FileIdentity> identity_of(const std::string &path);

// Whether the file at output holds exactly the bytes of the file at written;
// false when there is no output.
converter::Result<bool> same_content(const std::string &written, const std::string &output);

// path made absolute from the current folder, as the assembler is to find it.
converter::Result<std::string> absolute_path(const std::string &path);

} // namespace embed
