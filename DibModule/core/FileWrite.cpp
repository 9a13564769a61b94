#include "core/FileWrite.h"

#include <atomic>
#include <vector>

namespace DibNS {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool Invalid(HANDLE handle) { return handle == INVALID_HANDLE_VALUE || handle == nullptr; }

// A name for the temporary file in the target's folder that no other process or thread picks.
std::wstring TemporaryPath(const std::wstring& target) {
    static std::atomic<unsigned> counter{0};
    const size_t cut = target.find_last_of(L"\\/:");
    std::wstring name = cut == std::wstring::npos ? std::wstring() : target.substr(0, cut + 1);
    name += L"~dib";
    const unsigned long long parts[2] = {GetCurrentProcessId(), counter.fetch_add(1)};
    for (unsigned long long part : parts) {
        wchar_t digits[17];
        int n = 0;
        do {
            digits[n++] = L"0123456789abcdef"[part & 0xF];
            part >>= 4;
        } while (part);
        while (n) name += digits[--n];
        name += L'-';
    }
    name.back() = L'.';
    name += L"tmp";
    return name;
}

bool WriteChunks(HANDLE file, const ByteSpan* chunks, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const char* data = static_cast<const char*>(chunks[i].data);
        size_t left = chunks[i].size;
        while (left > 0) {
            const DWORD step = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
            DWORD written = 0;
            if (!WriteFile(file, data, step, &written, nullptr) || written != step) return false;
            data += step;
            left -= step;
        }
    }
    return true;
}

// Writes and closes; false when any write or the close failed. The handle is closed either way.
bool WriteAndClose(HANDLE file, const ByteSpan* chunks, size_t count) {
    const bool written = WriteChunks(file, chunks, count);
    const bool closed = CloseHandle(file) != FALSE;
    return written && closed;
}

// The refusals after which writing in place still saves: permission, a write-protected medium, a
// file held open by someone who did not allow it to be deleted or renamed.
bool FallsBackInPlace(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_WRITE_PROTECT ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_USER_MAPPED_FILE;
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

// Attributes a replacing file takes over from the one it replaces. ReplaceFileW is documented to keep
// them, but not every implementation does, so the temporary carries them already.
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
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 &&
                         info.nNumberOfLinks == 1;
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

}  // namespace

PendingFile::~PendingFile() { Abandon(); }

void PendingFile::Abandon() {
    if (m_state == State::Staged) DeleteFileW(m_temporary.c_str());
    m_state = State::Empty;
}

bool PendingFile::Prepare(const wchar_t* path, const ByteSpan* chunks, size_t count) {
    Abandon();
    if (!path || !*path || (count > 0 && !chunks)) return false;
    m_path = path;
    m_chunks = chunks;
    m_count = count;
    DWORD attributes = 0;
    const Route route = Choose(path, m_target, m_targetExists, attributes);
    if (route == Route::Refused) return false;
    if (route == Route::InPlace) {
        m_state = State::InPlace;
        return true;
    }
    // CREATE_NEW: a name that happens to exist (or a link planted there) is never written, another is tried.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 8 && Invalid(file); ++attempt) {
        m_temporary = TemporaryPath(m_target);
        file = CreateFileW(m_temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!Invalid(file)) break;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        if (!FallsBackInPlace(error)) return false;
        m_state = State::InPlace;  // the folder refuses new files; the file itself may still be writable
        return true;
    }
    if (Invalid(file)) return false;
    m_state = State::Staged;
    if (!WriteAndClose(file, chunks, count) || (attributes && !SetFileAttributesW(m_temporary.c_str(), attributes))) {
        Abandon();
        return false;
    }
    return true;
}

bool PendingFile::WriteInPlace() {
    m_state = State::Done;
    HANDLE file = CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Invalid(file)) return false;
    return WriteAndClose(file, m_chunks, m_count);
}

bool PendingFile::Commit() {
    if (m_state == State::InPlace) return WriteInPlace();
    if (m_state != State::Staged) return false;
    if (!m_targetExists) {
        const bool moved = MoveFileExW(m_temporary.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        if (!moved) Abandon();
        m_state = moved ? State::Done : State::Empty;
        return moved;
    }
    if (ReplaceFileW(m_target.c_str(), m_temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
        m_state = State::Done;
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        // The old file is already gone and the new one still has the temporary's name: finish the
        // move. Should that fail too, the temporary is the only copy of the data and stays.
        m_state = State::Done;
        return MoveFileExW(m_temporary.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }
    Abandon();
    if (FallsBackInPlace(error)) return WriteInPlace();
    return false;
}

bool WriteFileChunks(const wchar_t* path, const ByteSpan* chunks, size_t count) {
    PendingFile file;
    return file.Prepare(path, chunks, count) && file.Commit();
}

}  // namespace DibNS
