// Files: what a handle or a name is (type, attributes, links, final name) and the replacing rename,
// the calls a careful writer needs to decide how to save; and writes that never raise SIGPIPE.
#include "common/Unicode.h"
#include "files/FileSupport.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace softgdi {

ssize_t WriteWithoutSignal(int fd, const void* data, size_t count) {
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigemptyset(&pending);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t n = ::write(fd, data, count);
    const int error = errno;
    if (n < 0 && error == EPIPE && !alreadyPending) {
        // Take back the signal this write raised, so that it is not delivered once unblocked.
        const struct timespec now = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return n;
}

namespace {

DWORD AttributesOf(const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) attributes |= FILE_ATTRIBUTE_DEVICE;
    if ((st.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME FileTimeOf(const struct timespec& t) {
    // 100-nanosecond steps since 1601-01-01, the Windows epoch.
    const uint64_t ticks =
        (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace
}  // namespace softgdi

using namespace softgdi;

extern "C" {

DWORD GetFileAttributesW(LPCWSTR path) {
    std::string name;
    if (!ToUtf8(path, name)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) {
        SetLastError(PathError(name, errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    if (!S_ISLNK(st.st_mode)) return AttributesOf(st);
    // A link carries its own attributes on Windows; a link to a folder is marked as a folder too.
    struct stat target;
    const bool folder = ::stat(name.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    return FILE_ATTRIBUTE_REPARSE_POINT | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    const DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    std::string name;
    if (!ToUtf8(path, name)) return FALSE;
    if (attributes & ~settable) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) {
        SetLastError(PathError(name, errno));
        return FALSE;
    }
    const mode_t mode =
        (attributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & ~static_cast<mode_t>(0222)) : (st.st_mode | S_IWUSR);
    if ((mode & 07777) != (st.st_mode & 07777) && ::chmod(name.c_str(), mode & 07777) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileType(HANDLE file) {
    auto f = FileOrInvalidHandle(file);
    struct stat st;
    if (!f || !StatOpenFile(*f, st)) return FILE_TYPE_UNKNOWN;
    SetLastError(ERROR_SUCCESS);
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_DISK;
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    auto f = FileOrInvalidHandle(file);
    if (!f) return FALSE;
    if (!info) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    struct stat st;
    if (!StatOpenFile(*f, st)) return FALSE;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t index = static_cast<uint64_t>(st.st_ino);
    info->dwFileAttributes = AttributesOf(st);
    info->ftCreationTime = FileTimeOf(st.st_mtim);  // POSIX keeps no creation time here
    info->ftLastAccessTime = FileTimeOf(st.st_atim);
    info->ftLastWriteTime = FileTimeOf(st.st_mtim);
    info->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
    info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info->nFileSizeLow = static_cast<DWORD>(size);
    info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    info->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    info->nFileIndexLow = static_cast<DWORD>(index);
    return TRUE;
}

DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD count, DWORD flags) {
    auto f = FileOrInvalidHandle(file);
    if (!f) return 0;
    if (flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The kernel's name of the open file (every link resolved, also after a rename), or for a file made
    // unnamed and linked in later, the name it was given.
    const std::string name = NameOfOpenFile(*f);
    if (name.empty() || name[0] != '/') {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    std::wstring wide;
    unicode::PathBytesToWide(name, wide);
    if (!buffer || count <= wide.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<DWORD>(wide.size() + 1);
    }
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}

BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude, LPVOID reserved) {
    const DWORD known = REPLACEFILE_WRITE_THROUGH | REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS;
    if (backup || exclude || reserved || (flags & ~known)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string target, source;
    if (!ToUtf8(replaced, target) || !ToUtf8(replacement, source)) return FALSE;
    struct stat old, fresh;
    if (::lstat(target.c_str(), &old) != 0 || ::lstat(source.c_str(), &fresh) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    if (S_ISDIR(old.st_mode) || S_ISDIR(fresh.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Owner and group first (a change of owner clears the set-id bits that the mode then restores);
    // a caller who may not give the file away may still be able to give it the group.
    if (fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) {
        if (::chown(source.c_str(), old.st_uid, old.st_gid) != 0 && fresh.st_gid != old.st_gid) {
            if (::chown(source.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0) {
                // Not the caller's to give: the new file stays the caller's, as any new file would.
            }
        }
    }
    if (::chmod(source.c_str(), old.st_mode & 07777) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        const int error = errno;
        SetLastError(error == EACCES || error == EPERM || error == EBUSY || error == EROFS
                         ? ERROR_UNABLE_TO_REMOVE_REPLACED
                         : ErrorFromErrno(error));
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
