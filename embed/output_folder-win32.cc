/*
 * Implements the Windows side of the output folder. The folder lock is a named mutex keyed on the
 * folder's volume serial and file index. An aside file is a handle opened with CREATE_NEW, which
 * the destructor closes and deletes unless put_in_place or remove has marked it gone. Every wide
 * call gets its path through converter::system_path, and every failure carries the system's reason
 * through reason_of.
 */
#include <array>
#include <cwchar>
#include <utility>

#include "options.h"
#include "output_folder.h"
#include "win32.h"

namespace embed {
namespace {

using converter::Result;
using converter::Status;

// FileHandle keeps the handle as an integer; this only casts it back for a Win32 call, and
// ownership stays with the FileHandle.
HANDLE handle_of(const converter::FileHandle &handle) { return reinterpret_cast<HANDLE>(handle.get()); }
// A nullptr result, which is how CreateMutexW reports failure, becomes kNone; any other value is
// wrapped as is and owned by the returned FileHandle from here on.
converter::FileHandle owning(HANDLE handle) {
    return converter::FileHandle(handle == nullptr ? converter::FileHandle::kNone
                                                   : reinterpret_cast<std::intptr_t>(handle));
}

// Builds messages such as "creating '<path>' failed: <reason>", with the code turned into text by
// reason_of.
converter::Failure file_failure(const std::string &what, const std::string &path, converter::ErrorCode code) {
    return failure(what + " '" + path + "' failed: " + converter::reason_of(code));
}

// Either code means the name is absent rather than unreadable: the last part is missing, or a
// folder on the way to it is.
bool not_found(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

} // namespace

// The folder cannot be locked itself without keeping others from renaming
// files in it, so the lock is a mutex of the session named after the
// folder's identity: it leaves no file, and a killed run's mutex is
// abandoned, which the next run takes over.
Result<FolderLock> FolderLock::take(const std::string &path) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Asking only for attributes
    // and sharing read, write and delete keeps the open from getting in the way of other processes
    // working in the folder.
    const converter::FileHandle folder =
        owning(CreateFileW(converter::system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (folder.get() == converter::FileHandle::kNone) {
        // GetLastError still holds CreateFileW's code here, because not_found makes no system call
        // in between.
        if (not_found(GetLastError())) {
            return failure("output folder '" + path + "' does not exist");
        }
        return file_failure("opening output folder", path, GetLastError());
    }
    if (GetFileInformationByHandle(handle_of(folder), &info) == 0) {
        return file_failure("opening output folder", path, GetLastError());
    }
    // A regular file at the path opens just as well, so the directory bit decides; a file is
    // reported the same way as a missing folder.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return failure("output folder '" + path + "' does not exist");
    }
    std::array<wchar_t, 96> name{};
    // The name is the prefix followed by the volume serial and the two halves of the file index,
    // eight hex digits each, 46 characters in all. Two spellings of one folder therefore meet on
    // one mutex, and 96 characters leave ample room.
    static_cast<void>(std::swprintf(name.data(), name.size(), L"Local\\rlearray-embed-%08lx-%08lx%08lx",
                                    static_cast<unsigned long>(info.dwVolumeSerialNumber),
                                    static_cast<unsigned long>(info.nFileIndexHigh),
                                    static_cast<unsigned long>(info.nFileIndexLow)));
    // bInitialOwner is FALSE, so creating does not take the mutex. When a mutex of that name
    // exists already, it is opened instead, which is how a second run finds the first.
    converter::FileHandle mutex = owning(CreateMutexW(nullptr, FALSE, name.data()));
    if (mutex.get() == converter::FileHandle::kNone) {
        return file_failure("locking output folder", path, GetLastError());
    }
    // INFINITE blocks until the holder releases the mutex. WAIT_ABANDONED means the holder ended
    // without releasing it, and the wait still gives ownership to this thread.
    const DWORD waited = WaitForSingleObject(handle_of(mutex), INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        return file_failure("locking output folder", path, GetLastError());
    }
    return FolderLock(std::move(mutex));
}

FolderLock::~FolderLock() {
    if (handle_.get() != converter::FileHandle::kNone) {
        // ReleaseMutex succeeds only on the thread that owns the mutex, so the lock has to be
        // dropped on the thread that took it.
        ReleaseMutex(handle_of(handle_));
    }
}

Result<AsideFile> AsideFile::create(const std::string &path) {
    // CREATE_NEW fails when anything already has the name, which is why OutputSet clears leftovers
    // before starting a file. Others may read or delete the file while it is open, but not write
    // it.
    converter::FileHandle handle = owning(CreateFileW(converter::system_path(path).c_str(), GENERIC_WRITE,
                                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == converter::FileHandle::kNone) {
        return file_failure("creating", path, GetLastError());
    }
    return AsideFile(std::move(handle), path);
}

// The moved-from object is marked gone, so its destructor neither closes nor deletes the file that
// this object now owns.
AsideFile::AsideFile(AsideFile &&other) noexcept
    : handle_(std::move(other.handle_)), path_(std::move(other.path_)),
      gone_(std::exchange(other.gone_, true)), guard_(other.guard_) {}

AsideFile::~AsideFile() {
    if (!gone_) {
        // The close's error is ignored here, since the file is being deleted anyway.
        static_cast<void>(handle_.close());
        DeleteFileW(converter::system_path(path_).c_str());
    }
}

Status AsideFile::write(std::string_view text) {
    while (!text.empty()) {
        // WriteFile takes a DWORD count, so each call writes at most 0x40000000 bytes and the loop
        // goes on with whatever is left. A call that reports zero bytes counts as a failure, so
        // the loop cannot spin forever.
        const DWORD size = text.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(text.size());
        DWORD put = 0;
        if (WriteFile(handle_of(handle_), text.data(), size, &put, nullptr) == 0 || put == 0) {
            return file_failure("writing", path_, GetLastError());
        }
        text.remove_prefix(put);
    }
    return converter::success();
}

Status AsideFile::write_at(std::uint64_t offset, std::string_view text) {
    while (!text.empty()) {
        OVERLAPPED at{};
        // A fresh OVERLAPPED each time carries the 64-bit position in two halves. For example,
        // offset 0x100000010 gives OffsetHigh 1 and Offset 0x10. The handle was opened without
        // FILE_FLAG_OVERLAPPED, so the write completes before the call returns.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD size = text.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(text.size());
        DWORD put = 0;
        if (WriteFile(handle_of(handle_), text.data(), size, &put, &at) == 0 || put == 0) {
            return file_failure("writing", path_, GetLastError());
        }
        text.remove_prefix(put);
        // The position moves on by what was written, so a split write continues where the last one
        // stopped.
        offset += put;
    }
    return converter::success();
}

Status AsideFile::put_in_place(const std::string &output) {
    // MOVEFILE_REPLACE_EXISTING lets the rename go over an existing output. The file is marked
    // gone only on success; otherwise the destructor still deletes it.
    if (MoveFileExW(converter::system_path(path_).c_str(), converter::system_path(output).c_str(),
                    MOVEFILE_REPLACE_EXISTING) == 0) {
        return failure("renaming '" + path_ + "' to '" + output +
                       "' failed: " + converter::reason_of(GetLastError()));
    }
    gone_ = true;
    return converter::success();
}

Status AsideFile::remove() {
    // A file that is already missing counts as removed, so a second call, or a call after another
    // process deleted the file, succeeds.
    if (DeleteFileW(converter::system_path(path_).c_str()) == 0 && !not_found(GetLastError())) {
        return file_failure("removing", path_, GetLastError());
    }
    gone_ = true;
    return converter::success();
}

Status remove_stale(const std::string &path) {
    // A missing leftover is the ordinary case and counts as success.
    if (DeleteFileW(converter::system_path(path).c_str()) == 0 && !not_found(GetLastError())) {
        return file_failure("removing the leftover", path, GetLastError());
    }
    return converter::success();
}

std::optional<converter::FileIdentity> identity_of(const std::string &path) {
    // The file is opened without FILE_FLAG_OPEN_REPARSE_POINT, so a link is followed to its
    // target. Backup semantics let folders open too. Any failure, whether a missing file or a
    // refused open, gives nothing.
    const converter::FileHandle handle =
        owning(CreateFileW(converter::system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle.get() == converter::FileHandle::kNone ||
        GetFileInformationByHandle(handle_of(handle), &info) == 0) {
        return std::nullopt;
    }
    // The identity is the volume serial plus the 64-bit file index joined from its two halves.
    return converter::FileIdentity{info.dwVolumeSerialNumber,
                                   (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool is_folder(const std::string &path) {
    const DWORD attributes = GetFileAttributesW(converter::system_path(path).c_str());
    // A missing path gives INVALID_FILE_ATTRIBUTES and so reads as not a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<std::string> absolute_path(const std::string &path) {
    const std::wstring wide = converter::widen(path);
    // The first call, with no buffer, returns the size including the terminating null. The second
    // call returns the length without it, so with needed 12 a success gives 11. A result of needed
    // or more means the answer grew between the two calls.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    const DWORD length = needed == 0 ? 0 : GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return failure("finding the full path of '" + path +
                       "' failed: " + converter::reason_of(GetLastError()));
    }
    full.resize(length);
    return converter::narrow(full.c_str());
}

} // namespace embed
