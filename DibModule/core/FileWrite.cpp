// The temporary-file-and-rename writer behind Save and SavePng.
#include "core/FileWrite.h"

#include "DibPlatform.h"

#include <atomic>
#include <string>

namespace DibNS {
namespace {

constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
// WriteFile takes a DWORD count; large chunks go in pieces well below that.
constexpr size_t kMaxWrite = size_t(1) << 30;

bool Invalid(HANDLE handle) { return handle == INVALID_HANDLE_VALUE || handle == nullptr; }

bool WriteAll(HANDLE file, const void* data, size_t count) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        const DWORD piece = static_cast<DWORD>(count < kMaxWrite ? count : kMaxWrite);
        DWORD written = 0;
        if (!WriteFile(file, p, piece, &written, nullptr) || written != piece) return false;
        p += piece;
        count -= piece;
    }
    return true;
}

// A name for the temporary file in the target's folder that no other process or thread picks.
std::wstring TemporaryPath(const wchar_t* path) {
    static std::atomic<unsigned> counter{0};
    const std::wstring target(path);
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

}  // namespace

bool WriteFileChunks(const wchar_t* path, const ByteSpan* chunks, size_t count) {
    if (!path || (count > 0 && !chunks)) return false;
    // CREATE_NEW: a name that happens to exist is never overwritten, another is tried.
    std::wstring temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 8 && Invalid(created); ++attempt) {
        temporary = TemporaryPath(path);
        created = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, kShareMode, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (Invalid(created) && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (Invalid(created)) return false;

    bool complete = true;
    for (size_t i = 0; i < count && complete; ++i)
        complete = chunks[i].size == 0 || (chunks[i].data && WriteAll(created, chunks[i].data, chunks[i].size));
    complete = CloseHandle(created) != FALSE && complete;
    if (complete && MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileW(temporary.c_str());
    return false;
}

}  // namespace DibNS
