#include <algorithm>

#include "files.h"
#include "interrupts.h"
#include "win32.h"

namespace conv {
namespace {

HANDLE handle_of(const FileHandle &handle) { return reinterpret_cast<HANDLE>(handle.get()); }
FileHandle owning(HANDLE handle) { return FileHandle(reinterpret_cast<std::intptr_t>(handle)); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

// What an open handle is. Only files on disk have an identity; a device
// (NUL, CON), a pipe or the console has none and is never the same file as
// another.
std::optional<FileInfo> info_from(HANDLE handle) {
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
            return std::nullopt;
        }
        return FileInfo{{0, 0}, false, false, 0};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return FileInfo{identity_of(info), !directory, directory, directory ? 0 : size};
}

} // namespace

bool FileHandle::close() {
    if (handle_ == kNone) {
        return true;
    }
    return CloseHandle(reinterpret_cast<HANDLE>(release())) != 0;
}

std::optional<FileInfo> info_of(const std::string &path) {
    // Attributes only: no access to the contents is asked, and a folder opens too.
    const FileHandle handle = owning(CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.get() == FileHandle::kNone) {
        return std::nullopt;
    }
    return info_from(handle_of(handle));
}

std::optional<bool> path_exists(const std::string &path) {
    if (GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return false;
    }
    return std::nullopt;
}

bool is_same_file(const FileInfo &opened, const std::string &path) {
    if (!opened.regular) {
        return false;
    }
    const std::optional<FileInfo> named = info_of(path);
    return named && named->regular && named->identity == opened.identity;
}

std::string system_reason() {
    const DWORD error = GetLastError();
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string reason = length > 0 ? narrow(text) : format("error %lu", static_cast<unsigned long>(error));
    LocalFree(text);
    // The system's text ends its line; the message ends it once more.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

Result<InputFile> InputFile::open(const std::string &path) {
    FileHandle handle = owning(CreateFileW(widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // A folder does not open without backup semantics: it has no bytes to convert.
    const std::optional<FileInfo> info =
        handle.get() == FileHandle::kNone ? std::nullopt : info_from(handle_of(handle));
    if (!info || info->directory) {
        return input_missing(path);
    }
    return InputFile(std::move(handle), path, *info);
}

Result<std::size_t> InputFile::read_some(std::span<unsigned char> buffer) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(buffer.size(), kMostPerCall));
    if (ReadFile(handle_of(handle_), buffer.data(), wanted, &got, nullptr)) {
        return static_cast<std::size_t>(got);
    }
    // A pipe whose writer has gone has simply ended.
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) {
        return std::size_t{0};
    }
    return read_failed(path_);
}

Result<OutputFile> OutputFile::create(const std::string &path) {
    // Copied first: once the file exists, nothing may fail for want of memory
    // before it is guarded.
    std::string own_path = path;
    std::string guarded_path = path;
    const std::wstring wide_path = widen(path);
    // Between creating the file and guarding it, an interrupt would leave it behind.
    const HeldInterrupts held;
    // Others may read it meanwhile, and an interrupt may remove it while it is open.
    FileHandle handle = owning(CreateFileW(wide_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::optional<FileInfo> info =
        handle.get() == FileHandle::kNone ? std::nullopt : info_from(handle_of(handle));
    if (!info) {
        return cannot_open_output(path, system_reason());
    }
    std::optional<FileIdentity> regular;
    if (info->regular) {
        regular = info->identity;
        remove_on_interrupt(std::move(guarded_path), *regular);
    }
    return OutputFile(std::move(handle), std::move(own_path), regular);
}

Status OutputFile::write(std::string_view text) {
    while (!text.empty()) {
        DWORD put = 0;
        const DWORD wanted = static_cast<DWORD>(std::min(text.size(), kMostPerCall));
        if (!WriteFile(handle_of(handle_), text.data(), wanted, &put, nullptr)) {
            return write_failed(path_);
        }
        if (put == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return write_failed(path_);
        }
        text.remove_prefix(put);
    }
    return success();
}

namespace {

// The file checked is the one marked for removal: both go through one
// handle. The name goes once every handle to the file is closed. False when
// the path still names the file and it could not be marked.
bool mark_for_removal_if_still_named(const std::string &path, const FileIdentity &identity) {
    const FileHandle file = owning(CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES | DELETE, kShareAll,
                                               nullptr, OPEN_EXISTING,
                                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == FileHandle::kNone) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD kNotRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle_of(file), &info) ||
        (info.dwFileAttributes & kNotRegular) != 0 || identity_of(info) != identity) {
        return true;
    }
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle_of(file), FileDispositionInfo, &remove, sizeof remove) != 0;
}

} // namespace

void remove_if_still_named(const std::string &path, const FileIdentity &identity) {
    static_cast<void>(mark_for_removal_if_still_named(path, identity));
}

bool remove_created_file(const FileHandle &handle, const std::string &path, const FileIdentity &identity) {
    static_cast<void>(handle);
    return mark_for_removal_if_still_named(path, identity);
}

} // namespace conv
