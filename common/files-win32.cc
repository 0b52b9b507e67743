#include <algorithm>
#include <cstring>

#include "files.h"
#include "interrupts.h"
#include "win32.h"

namespace converter {
namespace {

HANDLE handle_of(const FileHandle &handle) { return reinterpret_cast<HANDLE>(handle.get()); }
FileHandle owning(HANDLE handle) { return FileHandle(reinterpret_cast<std::intptr_t>(handle)); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The removal that lets the name go at once (Windows 10), next in the
// system's list after the last class MinGW's headers give without a test
// for a version they never define.
constexpr auto kFileDispositionInfoEx =
    static_cast<FILE_INFO_BY_HANDLE_CLASS>(FileIdExtdDirectoryRestartInfo + 1);
// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

// Where a file system gives a file no ID at all (all zero), its final path
// stands for it: every spelling of a path, in any case, resolves to that.
// Two 64-bit digests of it, so that two paths all but never agree by chance.
FileIdentity identity_from_final_path(HANDLE handle, std::uint64_t volume) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length >= path.size()) {
        path.resize(length);
        length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    path.resize(length < path.size() ? length : 0);
    std::uint64_t low = 0xcbf29ce484222325;
    std::uint64_t high = 0x84222325cbf29ce4;
    for (const wchar_t unit : path) {
        low = (low ^ static_cast<std::uint16_t>(unit)) * 0x100000001b3;
        high = (high ^ static_cast<std::uint16_t>(unit)) * 0x1000193000001b3;
    }
    return {volume, low, high};
}

// What makes an open file itself: the 128-bit file ID where the file system
// has one (ReFS gives no unique 64-bit index), with the volume's serial
// number from the same call; else the 64-bit index.
FileIdentity identity_of(HANDLE handle, const BY_HANDLE_FILE_INFORMATION &info) {
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        static_assert(sizeof id.FileId.Identifier == sizeof low + sizeof high);
        std::memcpy(&low, id.FileId.Identifier, sizeof low);
        std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
        if (low != 0 || high != 0) {
            return {id.VolumeSerialNumber, low, high};
        }
    }
    const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (index == 0) {
        return identity_from_final_path(handle, info.dwVolumeSerialNumber);
    }
    return {info.dwVolumeSerialNumber, index, 0};
}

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
        return FileInfo{{0, 0, 0}, false, false, 0};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) {
        return std::nullopt;
    }
    const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return FileInfo{identity_of(handle, info), !directory, directory, directory ? 0 : size};
}

bool starts_with(const std::wstring &text, const wchar_t *prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

ErrorCode FileHandle::close() {
    if (handle_ == kNone) {
        return kNoError;
    }
    return CloseHandle(reinterpret_cast<HANDLE>(release())) != 0 ? kNoError : GetLastError();
}

std::wstring system_path(const std::string &path) {
    std::wstring wide = widen(path);
    // Already in the system's own form: a device or a path the system takes as it is.
    if (starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\")) {
        return wide;
    }
    // The size asked for counts the terminating zero, as MAX_PATH does.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed <= MAX_PATH) {
        return wide; // short enough, or the system makes no sense of it: as given
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return wide;
    }
    full.resize(length);
    if (starts_with(full, L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
    }
    return L"\\\\?\\" + full;
}

namespace {

struct Examined {
    // Open for as long as it is kept.
    FileHandle handle;
    std::optional<FileInfo> info;
    // Why there is no info, when there is none.
    DWORD error = NO_ERROR;
};

// What a path names, following links, and the file held open.
Examined examine(const std::string &path) {
    // Attributes only: no access to the contents is asked, and a folder opens too.
    Examined examined;
    examined.handle = owning(CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (examined.handle.get() != FileHandle::kNone) {
        examined.info = info_from(handle_of(examined.handle));
    }
    if (!examined.info) {
        examined.error = GetLastError();
    }
    return examined;
}

} // namespace

Result<std::optional<ExistingOutput>> existing_output(const std::string &path) {
    Examined examined = examine(path);
    if (examined.info) {
        return std::optional<ExistingOutput>(ExistingOutput(std::move(examined.handle), *examined.info));
    }
    // A link that leads nowhere, or round in a loop, holds no file to overwrite.
    if (examined.error == ERROR_FILE_NOT_FOUND || examined.error == ERROR_PATH_NOT_FOUND ||
        examined.error == ERROR_CANT_RESOLVE_FILENAME) {
        return std::optional<ExistingOutput>();
    }
    return cannot_open_output(path, examined.error);
}

std::string reason_of(ErrorCode code) {
    wchar_t *text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string reason = length > 0 ? narrow(text) : format("error %lu", code);
    LocalFree(text);
    // The system's text ends its line; the message ends it once more.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

Result<InputFile> InputFile::open(const std::string &path) {
    FileHandle handle = owning(CreateFileW(system_path(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // A folder does not open without backup semantics: it has no bytes to convert.
    const std::optional<FileInfo> info =
        handle.get() == FileHandle::kNone ? std::nullopt : info_from(handle_of(handle));
    if (!info || info->directory) {
        return input_missing(path);
    }
    return InputFile(std::move(handle), path, *info);
}

std::optional<FileInfo> InputFile::info_now() const { return info_from(handle_of(handle_)); }

Result<std::size_t> InputFile::read_some(std::span<unsigned char> buffer) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(buffer.size(), kMostPerCall));
    if (ReadFile(handle_of(handle_), buffer.data(), wanted, &got, nullptr) != 0) {
        return static_cast<std::size_t>(got);
    }
    // A pipe whose writer has gone has simply ended.
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
        return std::size_t{0};
    }
    return read_failed(path_, error);
}

namespace {

// Opens the output with delete access from the start, so that a failed run
// can always remove the file through this handle: any other process that
// opens it meanwhile has to share delete. Others may read it meanwhile.
FileHandle open_output(const std::wstring &name, DWORD disposition) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
    const auto open_with = [&name, disposition](DWORD access) {
        return owning(
            CreateFileW(name.c_str(), access, kShare, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    FileHandle handle = open_with(GENERIC_WRITE | DELETE);
    // Where only delete access is refused (a file the user may write but not
    // delete, a device), the output is still written; a removal after a
    // failure then fails, and says so. A file that another process holds
    // without sharing delete is refused: its removal could be blocked. A
    // name taken meanwhile is not tried again.
    const DWORD error = GetLastError();
    if (handle.get() == FileHandle::kNone && error != ERROR_SHARING_VIOLATION && error != ERROR_FILE_EXISTS &&
        error != ERROR_ALREADY_EXISTS) {
        handle = open_with(GENERIC_WRITE);
    }
    return handle;
}

// Guards the output just opened, which this run made or emptied, so that an
// interrupt removes it; removes it at once if that cannot be done, and gives
// the system's code for why.
ErrorCode guard_output(HANDLE output) {
    const ErrorCode error = remove_on_interrupt(output);
    if (error != kNoError) {
        static_cast<void>(mark_for_removal(output));
    }
    return error;
}

} // namespace

Result<std::optional<OutputFile>> OutputFile::create_new(const std::string &path) {
    // Copied first: once the file exists, nothing may fail for want of memory
    // before it is guarded.
    std::string own_path = path;
    std::string file_path = path;
    const std::wstring name = system_path(path);
    // Between creating the file and guarding it, an interrupt would leave it behind.
    const HeldInterrupts held;
    // CREATE_NEW: whatever has taken the name since it was found free is never opened here.
    FileHandle handle = open_output(name, CREATE_NEW);
    if (handle.get() == FileHandle::kNone) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            // A name that leads nowhere (a link to nothing, or round in a
            // loop) is taken all the same: the system creates no file through
            // it, and the link stays. Anything else there now is asked about.
            if (!examine(path).info) {
                return cannot_open_output(path, error);
            }
            return std::optional<OutputFile>();
        }
        return cannot_open_output(path, error);
    }
    const HANDLE output = handle_of(handle);
    const std::optional<FileInfo> info = info_from(output);
    if (!info) {
        const DWORD error = GetLastError();
        static_cast<void>(mark_for_removal(output));
        return cannot_open_output(path, error);
    }
    std::optional<FileIdentity> regular;
    if (info->regular) {
        if (const ErrorCode error = guard_output(output); error != kNoError) {
            return cannot_open_output(path, error);
        }
        regular = info->identity;
    }
    return std::optional<OutputFile>(
        OutputFile(std::move(handle), std::move(own_path), std::move(file_path), regular));
}

Result<OutputFile> OutputFile::overwrite(const std::string &path, const ExistingOutput &existing) {
    std::string own_path = path;
    std::string file_path = path;
    const std::wstring name = system_path(path);
    const HeldInterrupts held;
    // The file is opened, not replaced, so that a hidden or system file can
    // be overwritten and keeps its attributes.
    FileHandle handle = open_output(name, OPEN_EXISTING);
    if (handle.get() == FileHandle::kNone) {
        return cannot_open_output(path, GetLastError());
    }
    const HANDLE output = handle_of(handle);
    const std::optional<FileInfo> info = info_from(output);
    if (!info) {
        return cannot_open_output(path, GetLastError());
    }
    // Held open since it was examined, so no new file can have its ID.
    if (info->identity != existing.info().identity) {
        return output_replaced(path);
    }
    std::optional<FileIdentity> regular;
    if (info->regular) {
        // An old file that cannot be emptied keeps what it holds.
        if (SetEndOfFile(output) == 0) {
            return cannot_open_output(path, GetLastError());
        }
        // Empty now: not worth keeping.
        if (const ErrorCode error = guard_output(output); error != kNoError) {
            return cannot_open_output(path, error);
        }
        regular = info->identity;
    }
    return OutputFile(std::move(handle), std::move(own_path), std::move(file_path), regular);
}

Status OutputFile::write(std::string_view text) {
    while (!text.empty()) {
        DWORD put = 0;
        const DWORD wanted = static_cast<DWORD>(std::min(text.size(), kMostPerCall));
        if (WriteFile(handle_of(handle_), text.data(), wanted, &put, nullptr) == 0) {
            return write_failed(path_, GetLastError());
        }
        if (put == 0) {
            return write_failed(path_, ERROR_WRITE_FAULT);
        }
        text.remove_prefix(put);
    }
    return success();
}

ErrorCode mark_for_removal(HANDLE output) {
    // The name goes at once, even while other processes still have the file
    // open, so that a new run can create it again straight away.
    FILE_DISPOSITION_INFO_EX at_once{};
    at_once.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    if (SetFileInformationByHandle(output, kFileDispositionInfoEx, &at_once, sizeof at_once) != 0) {
        return kNoError;
    }
    // Older systems, and file systems such as FAT, remove it at the last close.
    FILE_DISPOSITION_INFO at_last_close{};
    at_last_close.DeleteFile = TRUE;
    return SetFileInformationByHandle(output, FileDispositionInfo, &at_last_close, sizeof at_last_close) != 0
               ? kNoError
               : GetLastError();
}

// The handle is the file this run made, whatever name it has meanwhile: no
// other file can be removed in its place, and through a link the file the
// link leads to goes, not the link.
ErrorCode OutputFile::remove_file() { return mark_for_removal(handle_of(handle_)); }

} // namespace converter
