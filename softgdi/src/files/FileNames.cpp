// Files: names (the absolute form of a path, the names in a folder), the rename by handle and the
// descriptor that stands for a file's owner, group and permission bits.
#include "common/Unicode.h"
#include "files/FileSupport.h"

#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace softgdi {

namespace {

// Works out absolute names and wildcard listings, renames open files through their handles, and
// saves and restores a file's owner, group and mode. The wide-character calls convert names to
// bytes, use POSIX calls and report failures through the last error. A search reads its folder
// once into a FindState owned by a File without a descriptor; both find calls then draw entries
// from that state through NextMatch. A descriptor from GetKernelObjectSecurity is the only form
// SetKernelObjectSecurity accepts, and it can restore only the parts requested when it was made.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void FlushFolder(const std::string& folder) {
    // A folder has to be opened before it can be synced. Failure is not reported, so callers
    // cannot tell whether the flush took place.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// '*' matches any run of characters, '?' one; letters match exactly (POSIX names keep their case).
bool Matches(const char* pattern, const char* name) {
    // Remember the latest '*' and where its run ends, so a mismatch can lengthen the run by one
    // character and retry. With "*ab" and "aab", the first try fails at the second 'a'; the run
    // then takes one 'a' and "ab" matches the rest.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

bool Fill(const FindState& state, const std::string& name, LPWIN32_FIND_DATAW data) {
    std::wstring wide;
    unicode::PathBytesToWide(name, wide);
    // The name and its terminator must fit in cFileName; a longer name is skipped by NextMatch.
    if (wide.size() >= MAX_PATH) return false;
    // Supplies the terminator that the copy into cFileName does not write, and leaves attributes
    // and size zero if the file has vanished since the folder was read.
    std::memset(data, 0, sizeof *data);
    struct stat st;
    const std::string full = state.folder + "/" + name;
    if (::lstat(full.c_str(), &st) == 0) {
        data->dwFileAttributes = S_ISDIR(st.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                                 : S_ISLNK(st.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT
                                                       : FILE_ATTRIBUTE_NORMAL;
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        // The 64-bit size is split in two: 5 GiB, 0x140000000, gives high 1 and low 0x40000000.
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
    }
    wide.copy(data->cFileName, wide.size());
    return true;
}

// The next name that converts to a wide name (names that are no UTF-8 are passed over).
BOOL NextMatch(FindState& state, LPWIN32_FIND_DATAW data) {
    while (state.next < state.names.size()) {
        // The index advances even when Fill refuses a name, so the loop cannot stall on it.
        if (Fill(state, state.names[state.next++], data)) return TRUE;
    }
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

// What a descriptor made by GetKernelObjectSecurity holds.
struct Descriptor {
    uint32_t magic;
    // The SECURITY_INFORMATION bits requested at creation. Owner, group and mode are filled in
    // regardless, but only parts named here may be applied.
    uint32_t parts;
    uint32_t owner;
    uint32_t group;
    uint32_t mode;
};
constexpr uint32_t kDescriptorMagic = 0x53444753;  // "SGDS"

}  // namespace

BOOL RenameReplacing(const std::string& source, const std::string& target, bool replace) {
    struct stat dst;
    // lstat makes a symbolic link count as an existing target even when it points to nothing.
    const bool exists = ::lstat(target.c_str(), &dst) == 0;
    if (exists && !replace) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (exists && (S_ISDIR(dst.st_mode) || HeldAgainstDeletion(target))) {
        SetLastError(ERROR_ACCESS_DENIED);  // Windows never replaces a folder, nor a file held against it
        return FALSE;
    }
    if (!replace) {
        // link(2) fails on an existing name, which rename(2) would replace.
        if (::link(source.c_str(), target.c_str()) != 0) {
            // EEXIST can still occur here if another process created the target after the lstat
            // above.
            SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : PathError(target, errno));
            return FALSE;
        }
        ::unlink(source.c_str());
        return TRUE;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        SetLastError(PathError(target, errno));
        return FALSE;
    }
    return TRUE;
}

void FlushFolders(const std::string& a, const std::string& b) {
    const std::string first = FolderOf(a), second = FolderOf(b);
    // Callers pass the source first and the target second, so the folder gaining the name is
    // synced before the one losing it.
    FlushFolder(second);
    if (first != second) FlushFolder(first);
}

}  // namespace softgdi

using namespace softgdi;

extern "C" {

DWORD GetFullPathNameW(LPCWSTR path, DWORD count, LPWSTR buffer, LPWSTR* filePart) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::wstring full;
    if (path[0] != L'/') {
        std::vector<char> cwd(4096);
        // getcwd reports ERANGE when the buffer is too small, so the buffer doubles until the path
        // fits; other errors end the call.
        while (!::getcwd(cwd.data(), cwd.size())) {
            if (errno != ERANGE) {
                SetLastError(ErrorFromErrno(errno));
                return 0;
            }
            cwd.resize(cwd.size() * 2);
        }
        unicode::PathBytesToWide(std::string(cwd.data()), full);
        full += L'/';
    }
    full += path;
    // Resolve ".", ".." and repeated separators by name.
    std::vector<std::wstring> parts;
    size_t start = 0;
    // Splitting drops empty parts, so a final separator is remembered here and put back later:
    // "/a/./b//../c/" becomes "/a/c/".
    const bool trailing = full.size() > 1 && full.back() == L'/';
    while (start <= full.size()) {
        size_t end = full.find(L'/', start);
        if (end == std::wstring::npos) end = full.size();
        const std::wstring part = full.substr(start, end - start);
        if (part == L"..") {
            // At the root there is nothing to remove, so "/../a" becomes "/a". Links are not
            // consulted: the part before ".." is simply dropped.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::wstring result;
    for (const std::wstring& part : parts) result += L"/" + part;
    if (result.empty()) result = L"/";
    if (trailing && result.size() > 1) result += L'/';
    // A short buffer returns the size needed with the terminator, success the length without it.
    // For "/a", a count of 2 returns 3 and writes nothing, while a count of 3 returns 2.
    if (!buffer || count <= result.size()) return static_cast<DWORD>(result.size() + 1);
    result.copy(buffer, result.size());
    buffer[result.size()] = L'\0';
    if (filePart) {
        // The result starts with a separator, so one is always found. The file part points into
        // the caller's buffer and is null when the path ends in a separator.
        const size_t slash = result.find_last_of(L'/');
        *filePart = slash + 1 < result.size() ? buffer + slash + 1 : nullptr;
    }
    return static_cast<DWORD>(result.size());
}

BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD size) {
    auto f = FileOrInvalidHandle(file);
    if (!f) return FALSE;
    if (infoClass != FileRenameInfo || !info || size < sizeof(FILE_RENAME_INFO) - sizeof(WCHAR)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const FILE_RENAME_INFO* rename = static_cast<const FILE_RENAME_INFO*>(info);
    const size_t offset = offsetof(FILE_RENAME_INFO, FileName);
    // The length is in bytes and must cover whole characters inside the caller's buffer. The size
    // check above ensures that size is at least offset, so the subtraction cannot wrap.
    if (rename->RootDirectory || rename->FileNameLength == 0 || rename->FileNameLength % sizeof(WCHAR) != 0 ||
        rename->FileNameLength > size - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring wide(rename->FileName, rename->FileNameLength / sizeof(WCHAR));
    std::string target;
    if (!ToUtf8(wide.c_str(), target)) return FALSE;
    // Uses the file's current name rather than the one it was opened by, so a rename made
    // elsewhere in the meantime is followed.
    const std::string source = NameOfOpenFile(*f);
    if (source.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);  // the open file has no name any more
        return FALSE;
    }
    if (!RenameReplacing(source, target, rename->ReplaceIfExists != 0)) return FALSE;
    // NameOfOpenFile falls back on this name when the kernel's does not serve; being absolute, it
    // survives a change of the current folder.
    f->name = AbsoluteName(target);
    // Close removes this name only if it still refers to the open file, so keeping the old name
    // would leave the renamed file behind.
    if (!f->deleteOnClose.empty()) f->deleteOnClose = target;
    return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    std::string name;
    if (!ToUtf8(pattern, name)) return INVALID_HANDLE_VALUE;
    if (!data) {
        SetLastError(ERROR_NOACCESS);
        return INVALID_HANDLE_VALUE;
    }
    const size_t slash = name.find_last_of('/');
    // "logs/a*.txt" splits into folder "logs" and mask "a*.txt". Wildcards in the folder part are
    // not expanded, and a path ending in a separator has an empty mask that matches nothing.
    const std::string folder = FolderOf(name), mask = slash == std::string::npos ? name : name.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto state = std::make_unique<FindState>();
    state->folder = folder;
    // All matches are collected now, in the order readdir gives them; files created later do not
    // appear in this search.
    while (const struct dirent* entry = ::readdir(dir)) {
        if (Matches(mask.c_str(), entry->d_name)) state->names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    if (!NextMatch(*state, data)) {
        // Replaces the ERROR_NO_MORE_FILES set by NextMatch, which is meant for a search that had
        // already begun.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // There is no descriptor behind a search. Its find member is what makes FindClose accept the
    // handle and CloseHandle refuse it.
    auto file = std::make_shared<File>(-1);
    file->find = std::move(state);
    HANDLE handle = RegisterFileHandle(std::move(file));
    return handle ? handle : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    auto f = LookupFile(find);
    if (!f || !f->find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    return NextMatch(*f->find, data);
}

BOOL GetKernelObjectSecurity(HANDLE handle, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd, DWORD size,
                             LPDWORD needed) {
    auto f = FileOrInvalidHandle(handle);
    if (!f) return FALSE;
    if (!needed) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    *needed = sizeof(Descriptor);
    // The needed size is already stored, so a caller can ask with a null buffer first and allocate
    // from the answer.
    if (!sd || size < sizeof(Descriptor)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    struct stat st;
    if (!StatOpenFile(*f, st)) return FALSE;
    const Descriptor d{kDescriptorMagic,
                       static_cast<uint32_t>(info & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                                     DACL_SECURITY_INFORMATION)),
                       static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid),
                       static_cast<uint32_t>(st.st_mode & 07777)};
    std::memcpy(sd, &d, sizeof d);
    return TRUE;
}

BOOL SetKernelObjectSecurity(HANDLE handle, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd) {
    auto f = FileOrInvalidHandle(handle);
    if (!f) return FALSE;
    Descriptor d{};
    if (sd) std::memcpy(&d, sd, sizeof d);
    // A descriptor made for the mode alone cannot set the owner: the owner bit is missing from its
    // parts, and the call fails before changing the file.
    if (!sd || d.magic != kDescriptorMagic || (info & ~d.parts) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);  // a part the descriptor does not hold
        return FALSE;
    }
    // Owner and group first: a change of owner clears the set-id bits that the mode then restores.
    const uid_t owner = (info & OWNER_SECURITY_INFORMATION) ? static_cast<uid_t>(d.owner) : static_cast<uid_t>(-1);
    // An id of -1 tells fchown to leave that value alone; when both are -1 the call is skipped.
    const gid_t group = (info & GROUP_SECURITY_INFORMATION) ? static_cast<gid_t>(d.group) : static_cast<gid_t>(-1);
    if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) && ::fchown(f->fd, owner, group) != 0) {
        SetLastError((errno == EPERM && owner != static_cast<uid_t>(-1)) ? ERROR_INVALID_OWNER : ErrorFromErrno(errno));
        return FALSE;
    }
    if ((info & DACL_SECURITY_INFORMATION) && ::fchmod(f->fd, static_cast<mode_t>(d.mode)) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
