#include "core/FileWrite.h"

#include "errors/LastError.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#if !defined(_WIN32)
#include <thread>
#endif

namespace DibNS {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a rename refused because the file is open elsewhere is retried.
constexpr unsigned kRenameWaitMs = 500;

bool Invalid(HANDLE handle) { return handle == INVALID_HANDLE_VALUE || handle == nullptr; }

// The path as UTF-8 for a failure message (UTF-16 on Windows, UTF-32 elsewhere).
std::string Utf8(const std::wstring& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            const uint32_t low = static_cast<uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Records why a save failed (the step and the system's error) and returns false.
bool Failed(const std::wstring& path, const char* step, DWORD error) {
    SetLastDibSystemError(DibErrorFromSystem(error, DibError::WriteFailed), error, "saving %s: %s", Utf8(path).c_str(),
                          step);
    return false;
}

void Pause(unsigned milliseconds) {
#if defined(_WIN32)
    Sleep(milliseconds);
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// 64 bits no other process, thread or earlier run picks: the system's randomness drawn once, mixed
// with the process id (a forked child differs from its parent), the clock and a counter.
uint64_t RandomBits() {
    static const uint64_t seed = [] {
        uint64_t value = 0;
        try {
            std::random_device device;
            value = (static_cast<uint64_t>(device()) << 32) ^ device();
        } catch (...) {
            value = reinterpret_cast<uintptr_t>(&value);  // no system randomness: the clock and counter remain
        }
        return value;
    }();
    static std::atomic<uint64_t> counter{0};
    const uint64_t now = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return Mix(seed ^ Mix(counter.fetch_add(1) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 40)) ^ Mix(now));
}

void AppendHex(std::wstring& out, uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += L"0123456789abcdef"[(value >> shift) & 0xF];
}

size_t NameStart(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? 0 : cut + 1;
}

// The start of every temporary name for target, "~dib-<hash of the file's name>-", in its folder: the
// next save of the same file finds the temporaries an interrupted one left.
std::wstring TemporaryPrefix(const std::wstring& target) {
    const size_t start = NameStart(target);
    uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a of the name, case folded (Windows names ignore case)
    for (size_t i = start; i < target.size(); ++i) {
        wchar_t c = target[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        hash = (hash ^ static_cast<uint64_t>(c)) * 0x100000001B3ull;
    }
    std::wstring prefix = target.substr(0, start) + L"~dib-";
    AppendHex(prefix, hash, 8);
    prefix += L'-';
    return prefix;
}

std::wstring TemporaryPath(const std::wstring& prefix) {
    std::wstring name = prefix;
    AppendHex(name, RandomBits(), 16);
    name += L".tmp";
    return name;
}

// Removes the temporaries of earlier saves of the same file whose writers are gone. A live writer holds
// its temporary open without delete sharing, so the open for deleting fails with a sharing violation
// and its file is left alone; a temporary nobody holds is deleted when this handle closes.
void RemoveDeadTemporaries(const std::wstring& prefix) {
    const size_t start = NameStart(prefix);
    const std::wstring folder = prefix.substr(0, start), namePrefix = prefix.substr(start);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((prefix + L"*.tmp").c_str(), &data);
    if (Invalid(find)) return;
    do {
        const std::wstring name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.compare(0, namePrefix.size(), namePrefix) != 0 ||
            name.size() != namePrefix.size() + 16 + 4)
            continue;
        HANDLE stale = CreateFileW((folder + name).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (!Invalid(stale)) CloseHandle(stale);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// The absolute form of path: some Windows file calls refuse relative names.
bool FullPath(const wchar_t* path, std::wstring& full) {
    std::vector<wchar_t> buffer(260);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n = GetFullPathNameW(path, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return false;
        if (n < buffer.size()) {
            full.assign(buffer.data(), n);
            return true;
        }
        buffer.resize(static_cast<size_t>(n) + 1);
    }
    return false;
}

// The refusals after which writing in place still saves: permission, a write-protected medium, a
// file held open by someone who did not allow it to be deleted or renamed.
bool FallsBackInPlace(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_WRITE_PROTECT ||
           error == ERROR_USER_MAPPED_FILE;
}

bool IsLink(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The name of the file behind an open handle, links resolved; empty when the platform cannot say.
std::wstring FinalName(HANDLE file) {
    const DWORD needed = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (needed == 0) return std::wstring();
    std::vector<wchar_t> buffer(static_cast<size_t>(needed) + 1);
    const DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= buffer.size()) return std::wstring();
    return std::wstring(buffer.data(), length);
}

enum class Route { Safe, InPlace, Refused };

// Attributes a replacing file takes over from the one it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// How path is written, and for the safe path which file the temporary replaces and its attributes.
Route Choose(const wchar_t* path, std::wstring& target, bool& exists, DWORD& attributes) {
    target = path;
    exists = false;
    attributes = 0;
    // No access asked: only a query, which neither opens a device nor wakes a FIFO's writer.
    HANDLE file = CreateFileW(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Invalid(file)) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return Route::InPlace;  // the open reports what is wrong
        // A link that names nothing yet: writing through it creates its file; replacing it would not.
        return IsLink(path) ? Route::InPlace : Route::Safe;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // A file with several names is shared with them, so it is written in place. No link at all means
    // another save has just renamed its file over this one: the name is still a plain file's.
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 &&
                         info.nNumberOfLinks <= 1;
    Route route = regular ? Route::Safe : Route::InPlace;
    // A file marked read-only is not written, whichever way: its owner said so.
    if (regular && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) route = Route::Refused;
    attributes = info.dwFileAttributes & kKeptAttributes;
    if (regular && IsLink(path)) {
        target = FinalName(file);
        if (target.empty()) route = Route::InPlace;  // through the link, never over it
    }
    CloseHandle(file);
    exists = true;
    return route;
}

bool WriteChunks(HANDLE file, const ByteSpan* chunks, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const char* data = static_cast<const char*>(chunks[i].data);
        size_t left = chunks[i].size;
        while (left > 0) {
            const DWORD step = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
            DWORD written = 0;
            if (!WriteFile(file, data, step, &written, nullptr)) return false;
            if (written != step) {
                SetLastError(ERROR_DISK_FULL);  // a short write without an error: the device took no more
                return false;
            }
            data += step;
            left -= step;
        }
    }
    return true;
}

// Gives the temporary the replaced file's owner, group and access list (on POSIX: its owner, group and
// permission bits), as much of it as the caller may set: the owner only with the right to give files
// away, the group only one the caller belongs to.
void CarrySecurity(const std::wstring& target, HANDLE temporary) {
    HANDLE old = CreateFileW(target.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Invalid(old)) return;
    const SECURITY_INFORMATION all =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    std::vector<unsigned char> descriptor;
    if (!GetKernelObjectSecurity(old, all, nullptr, 0, &needed) && needed > 0) {
        descriptor.resize(needed);
        if (!GetKernelObjectSecurity(old, all, descriptor.data(), needed, &needed)) descriptor.clear();
    }
    CloseHandle(old);
    if (descriptor.empty()) return;
    const SECURITY_INFORMATION tries[] = {all, GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          DACL_SECURITY_INFORMATION};
    for (SECURITY_INFORMATION parts : tries) {
        if (SetKernelObjectSecurity(temporary, parts, descriptor.data())) return;
    }
    // Not the caller's to set: the new file keeps what any new file in the folder gets.
}

// Renames the open file to target, replacing what is there, in one step.
bool RenameOver(HANDLE file, const std::wstring& target) {
    const size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t), 0);
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), target.data(), nameBytes);
#if defined(_WIN32)
    // Where the system offers it, the POSIX rename, which also replaces a file open (with delete
    // sharing) elsewhere; its flags take the place of ReplaceIfExists.
    const DWORD flags = 0x1 /* FILE_RENAME_FLAG_REPLACE_IF_EXISTS */ | 0x2 /* FILE_RENAME_FLAG_POSIX_SEMANTICS */;
    std::memcpy(buffer.data(), &flags, sizeof flags);
    if (SetFileInformationByHandle(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(22) /* FileRenameInfoEx */, info,
                                   static_cast<DWORD>(buffer.size())))
        return true;
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_CALL_NOT_IMPLEMENTED)
        return false;
    std::memset(buffer.data(), 0, sizeof flags);
#endif
    info->ReplaceIfExists = TRUE;
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != FALSE;
}

// Flushes the folder's entries, so that the rename is on the device (on POSIX; Windows journals the
// rename itself and may refuse the flush, which is then left).
void FlushFolderOf(const std::wstring& path) {
    const size_t start = NameStart(path);
    if (start == 0) return;
    HANDLE folder = CreateFileW(path.substr(0, start).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Invalid(folder)) return;
    FlushFileBuffers(folder);
    CloseHandle(folder);
}

// What holds a file whose rename was refused.
enum class Holder { None, WithoutDeleteSharing, Gone, CannotTell };

Holder WhoHolds(const std::wstring& target) {
    HANDLE probe = CreateFileW(target.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!Invalid(probe)) {
        CloseHandle(probe);
        return Holder::None;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return Holder::WithoutDeleteSharing;
    if (error == ERROR_FILE_NOT_FOUND) return Holder::Gone;
    return Holder::CannotTell;
}

}  // namespace

PendingFile::~PendingFile() { Abandon(); }

void PendingFile::Abandon() {
    if (m_state == State::Staged) {
        // Closed first: the temporary is held against deletion by this very handle.
        if (!Invalid(m_handle)) CloseHandle(m_handle);
        m_handle = nullptr;
        DeleteFileW(m_temporary.c_str());
    }
    m_state = State::Empty;
}

bool PendingFile::Prepare(const wchar_t* path, const ByteSpan* chunks, size_t count) {
    Abandon();
    if (!path || !*path || (count > 0 && !chunks)) {
        SetLastDibError(DibError::InvalidArgument, "saving: %s", path && *path ? "no data" : "no path");
        return false;
    }
    if (!FullPath(path, m_path)) return Failed(path, "the path cannot be resolved", GetLastError());
    m_chunks = chunks;
    m_count = count;
    DWORD attributes = 0;
    const Route route = Choose(m_path.c_str(), m_target, m_targetExists, attributes);
    if (route == Route::Refused) return Failed(m_path, "the file is read-only", ERROR_ACCESS_DENIED);
    if (route == Route::InPlace) {
        m_state = State::InPlace;
        return true;
    }
    return Stage(attributes);
}

bool PendingFile::Stage(DWORD attributes) {
    const std::wstring prefix = TemporaryPrefix(m_target);
    RemoveDeadTemporaries(prefix);
    // CREATE_NEW: a name that happens to exist (or a link planted there) is never written, another is
    // tried. The handle does not share deletion: that marks the temporary as its writer's, alive.
    const DWORD access = GENERIC_WRITE | DELETE | WRITE_DAC | WRITE_OWNER;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; attempt < 64 && Invalid(file); ++attempt) {
        m_temporary = TemporaryPath(prefix);
        file = CreateFileW(m_temporary.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (Invalid(file) && GetLastError() == ERROR_ACCESS_DENIED) {
            // Some folders do not let a creator change the owner or the access list: without those.
            file = CreateFileW(m_temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (!Invalid(file)) break;
        error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        if (!FallsBackInPlace(error)) return Failed(m_path, "the temporary file cannot be created", error);
        m_state = State::InPlace;  // the folder refuses new files; the file itself may still be writable
        return true;
    }
    if (Invalid(file)) return Failed(m_path, "no free name for the temporary file", error);
    m_handle = file;
    m_state = State::Staged;
    if (!WriteChunks(file, m_chunks, m_count)) {
        error = GetLastError();
        Abandon();
        return Failed(m_path, "writing the temporary file failed", error);
    }
    if (m_targetExists) CarrySecurity(m_target, file);
    if (attributes && !SetFileAttributesW(m_temporary.c_str(), attributes)) {
        error = GetLastError();
        Abandon();
        return Failed(m_path, "the file's attributes cannot be kept", error);
    }
    if (!FlushFileBuffers(file)) {
        error = GetLastError();
        Abandon();
        return Failed(m_path, "flushing the temporary file failed", error);
    }
    return true;
}

bool PendingFile::WriteInPlace() {
    m_state = State::Done;
    HANDLE file = CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Invalid(file)) return Failed(m_path, "the file cannot be opened for writing", GetLastError());
    if (!WriteChunks(file, m_chunks, m_count)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return Failed(m_path, "writing the file failed", error);
    }
    if (!CloseHandle(file)) return Failed(m_path, "closing the file failed", GetLastError());
    return true;
}

bool PendingFile::Commit() {
    if (m_state == State::InPlace) return WriteInPlace();
    if (m_state != State::Staged) {
        SetLastDibError(DibError::InvalidArgument, "saving: nothing prepared");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRenameWaitMs);
    unsigned pause = 1, unheld = 0;
    for (;;) {
        if (RenameOver(m_handle, m_target)) break;
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            Abandon();
            return Failed(m_path, "the temporary file cannot be renamed into place", error);
        }
        const Holder holder = WhoHolds(m_target);
        if (holder != Holder::None) unheld = 0;
        const bool waiting = std::chrono::steady_clock::now() < deadline;
        if (holder == Holder::CannotTell) {
            Abandon();  // not permitted to replace it: the file itself may still be writable
            return WriteInPlace();
        }
        if (holder == Holder::None && ++unheld > 3) {
            // Refused again and again while nobody holds it against replacing.
#if defined(_WIN32)
            // Open elsewhere with delete sharing (a load): it closes soon.
            if (!waiting) {
                Abandon();
                return Failed(m_path, "the file stayed open elsewhere", error);
            }
#else
            Abandon();  // POSIX refuses a rename only for want of permission
            return WriteInPlace();
#endif
        }
        if (holder == Holder::None && unheld <= 3) continue;  // the holder has just let go (a save's last step)
        if (holder == Holder::WithoutDeleteSharing && !waiting) {
            Abandon();  // held by someone who does not allow replacing it, not just for a moment
            return WriteInPlace();
        }
        if (holder == Holder::Gone && !waiting) {
            Abandon();
            return Failed(m_path, "the temporary file cannot be renamed into place", error);
        }
        Pause(pause);
        pause = pause < 32 ? pause * 2 : 32;
    }
    // The name now holds the new file. Its data was flushed before; the rename reaches the device
    // with the folder's flush.
    CloseHandle(m_handle);
    m_handle = nullptr;
    m_state = State::Done;
    FlushFolderOf(m_target);
    return true;
}

bool WriteFileChunks(const wchar_t* path, const ByteSpan* chunks, size_t count) {
    PendingFile file;
    return file.Prepare(path, chunks, count) && file.Commit();
}

}  // namespace DibNS
