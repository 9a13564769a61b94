// Files: Windows file handles over POSIX descriptors.
//
// File handles live in their own table. A handle encodes a slot index and the slot's generation in
// the same layout as GDI handles but with object type 0, which no GDI object has, so a file handle is
// never taken for a GDI object and a GDI handle never for a file.
#include <softgdi/files.h>

#include "common/Unicode.h"
#include "files/FileSupport.h"
#include "objects/HandleTable.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include <climits>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace softgdi {
namespace {

HandleTable<File>& files() {
    // Never destroyed: handles may be closed during static destruction.
    static HandleTable<File>* t = new HandleTable<File>(256);
    return *t;
}

std::atomic<long long> writeBudget{-1};

uintptr_t Raw(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

// File handles carry tag 0, which no GDI handle has.
bool IsFileHandle(HANDLE handle) { return HandleTable<File>::TagOf(Raw(handle)) == 0; }

}  // namespace

File::~File() { Close(); }

int File::Close() {
    if (!deleteOnClose.empty() && fd >= 0) {
        struct stat open, named;
        if (::fstat(fd, &open) == 0 && ::lstat(deleteOnClose.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
            open.st_ino == named.st_ino)
            ::unlink(deleteOnClose.c_str());
        deleteOnClose.clear();
    }
    if (fd < 0) return 0;
    const int descriptor = fd;
    fd = -1;
    return ::close(descriptor);
}

HANDLE RegisterFileHandle(std::shared_ptr<File> file) {
    const uint32_t value = files().Add(std::move(file), 0);
    if (!value) SetLastError(ERROR_TOO_MANY_OPEN_FILES);  // full: the File closes its descriptor
    return value ? reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)) : nullptr;
}

namespace {

// Sharing locks: readable handles share one byte, write-only ones (which may only take write locks)
// each take a byte of their own in the range after it.
constexpr off_t kHoldStart = static_cast<off_t>(1) << (sizeof(off_t) * 8 - 3);
constexpr off_t kHoldRange = static_cast<off_t>(1) << (sizeof(off_t) * 8 - 4);

}  // namespace

void HoldAgainstDeletion(int fd, bool readable) {
#ifdef F_OFD_SETLK
    static std::atomic<unsigned long long> next{0};
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    if (readable) {
        lock.l_type = F_RDLCK;
        lock.l_start = kHoldStart;
        ::fcntl(fd, F_OFD_SETLK, &lock);
        return;
    }
    lock.l_type = F_WRLCK;
    unsigned long long slot = (static_cast<unsigned long long>(::getpid()) << 20) + next.fetch_add(1);
    for (int attempt = 0; attempt < 16; ++attempt, slot = slot * 6364136223846793005ull + 1442695040888963407ull) {
        lock.l_start = kHoldStart + 1 + static_cast<off_t>(slot % static_cast<unsigned long long>(kHoldRange - 1));
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0 || (errno != EAGAIN && errno != EACCES)) return;
    }
#else
    (void)fd;
    (void)readable;
#endif
}

bool HeldAgainstDeletion(const std::string& path) {
#ifdef F_OFD_GETLK
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;  // nothing this caller can read: nothing it can test
    struct stat st;
    bool held = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kHoldStart;
        lock.l_len = kHoldRange;
        held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    }
    ::close(fd);
    return held;
#else
    (void)path;
    return false;
#endif
}

std::string AbsoluteName(const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    char cwd[PATH_MAX + 1];
    if (!::getcwd(cwd, sizeof cwd)) return name;
    return std::string(cwd) + "/" + name;
}

std::string NameOfOpenFile(const File& file) {
    struct stat open;
    if (::fstat(file.fd, &open) != 0) return std::string();
    const auto names = [&open](const std::string& name) {
        struct stat named;
        return !name.empty() && ::lstat(name.c_str(), &named) == 0 && named.st_dev == open.st_dev &&
               named.st_ino == open.st_ino;
    };
    char target[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(file.fd);
    const ssize_t n = ::readlink(link.c_str(), target, PATH_MAX);
    if (n > 0 && target[0] == '/') {
        const std::string kernel(target, static_cast<size_t>(n));
        if (names(kernel)) return kernel;
    }
    return names(file.name) ? file.name : std::string();
}

std::shared_ptr<File> LookupFile(HANDLE handle) {
    if (!IsFileHandle(handle)) return nullptr;
    return files().Find(Raw(handle));
}

std::shared_ptr<File> FileOrInvalidHandle(HANDLE handle) {
    auto f = LookupFile(handle);
    if (!f) SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

bool StatOpenFile(const File& file, struct stat& st) {
    if (::fstat(file.fd, &st) == 0) return true;
    SetLastError(ErrorFromErrno(errno));
    return false;
}

namespace {

// The file of a synchronous read or write, or null with the last error set: a bad handle, an
// overlapped request, or no buffer for a non-empty transfer.
std::shared_ptr<File> FileForTransfer(HANDLE handle, LPCVOID buffer, DWORD count, LPOVERLAPPED overlapped) {
    auto f = FileOrInvalidHandle(handle);
    if (!f) return nullptr;
    if (overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!buffer && count > 0) {
        SetLastError(ERROR_NOACCESS);
        return nullptr;
    }
    return f;
}

}  // namespace

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case ENOTEMPTY:
        case EBUSY: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
        case EFBIG:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case EBADF: return ERROR_ACCESS_DENIED;  // a read on a write-only handle, or the reverse
        case EFAULT: return ERROR_NOACCESS;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENXIO: return ERROR_PIPE_NOT_CONNECTED;  // a FIFO without a reader
        case EPIPE: return ERROR_NO_DATA;             // a FIFO whose reader has gone
        default: return ERROR_GEN_FAILURE;
    }
}

bool ToUtf8(LPCWSTR path, std::string& out) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    out.clear();
    for (const WCHAR* p = path; *p; ++p) {
        const uint32_t c = static_cast<uint32_t>(*p);
        if (unicode::IsCarriedByte(c)) {  // a byte of the name that is no UTF-8
            out.push_back(static_cast<char>(c - 0xDC00));
            continue;
        }
        if (!unicode::IsScalar(c)) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        unicode::AppendUtf8(out, c);
    }
    return true;
}

DWORD MissingError(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
    struct stat st;
    const std::string folder = path.substr(0, slash);
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

DWORD PathError(const std::string& path, int error) {
    return error == ENOENT ? MissingError(path) : ErrorFromErrno(error);
}

namespace {

int OpenFlags(DWORD access) {
    const bool read = (access & (GENERIC_READ | 0x10000000u /* GENERIC_ALL */)) != 0;
    const bool write = (access & (GENERIC_WRITE | 0x10000000u)) != 0;
    if (read && write) return O_RDWR;
    if (write) return O_WRONLY;
#ifdef O_PATH
    if (!read) return O_PATH;  // queries only: no device or FIFO sees an open for data
#endif
    return O_RDONLY;
}

}  // namespace
}  // namespace softgdi

using namespace softgdi;

extern "C" {

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
    (void)security;
    (void)templateFile;
    std::string name;
    if (!ToUtf8(path, name)) return INVALID_HANDLE_VALUE;

    int flags = OpenFlags(access);
#ifdef O_PATH
    if (flags == O_PATH && disposition != OPEN_EXISTING) flags = O_RDONLY;  // O_PATH cannot create
#endif
    const bool dataAccess = (access & (GENERIC_READ | GENERIC_WRITE | 0x10000000u)) != 0;
    const bool holds = dataAccess && (shareMode & FILE_SHARE_DELETE) == 0;
    // Asking to delete a file that someone holds against it is a sharing violation.
    if ((access & (DELETE | 0x10000000u)) && disposition != CREATE_NEW && HeldAgainstDeletion(name)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // no blocking on a FIFO's open
    bool existed = false, held = false;
    int fd = -1;
    switch (disposition) {
        case CREATE_NEW:
#ifdef O_TMPFILE
            // A new file that is held from its first moment: made unnamed, held, then linked in under
            // its name (which fails if the name exists, as the exclusive create does).
            if (holds && (flags & O_ACCMODE) != O_RDONLY) {
                const size_t slash = name.find_last_of('/');
                const std::string folder = slash == std::string::npos ? std::string(".")
                                           : slash == 0               ? std::string("/")
                                                                      : name.substr(0, slash);
                fd = ::open(folder.c_str(), (flags & ~O_NONBLOCK) | O_TMPFILE, 0666);
                if (fd >= 0) {
                    HoldAgainstDeletion(fd, (flags & O_ACCMODE) == O_RDWR);
                    held = true;
                    const std::string self = "/proc/self/fd/" + std::to_string(fd);
                    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
                    const int error = errno;
                    ::close(fd);
                    fd = -1;
                    held = false;
                    if (error == EEXIST) {
                        errno = error;
                        break;
                    }
                    // No /proc, or a file system that cannot link it in: the plain exclusive create.
                }
            }
#endif
            fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL, 0666);
            break;
        case OPEN_EXISTING: fd = ::open(name.c_str(), flags); break;
        case TRUNCATE_EXISTING:
            if ((flags & O_ACCMODE) == O_RDONLY) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            fd = ::open(name.c_str(), flags | O_TRUNC);
            break;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS:
            fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL, 0666);
            if (fd < 0 && errno == EEXIST) {
                existed = true;
                fd = ::open(name.c_str(), flags | (disposition == CREATE_ALWAYS ? O_TRUNC : 0));
                // A symbolic link naming nothing yet: created through, as Windows does.
                if (fd < 0 && errno == ENOENT) {
                    existed = false;
                    fd = ::open(name.c_str(), flags | O_CREAT | (disposition == CREATE_ALWAYS ? O_TRUNC : 0), 0666);
                }
            }
            break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) {
        const int error = errno;
        SetLastError(PathError(name, error));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    const bool folderAllowed = (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0;
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ||
                                   S_ISFIFO(st.st_mode) || (folderAllowed && S_ISDIR(st.st_mode)))) {
        // Folders (without backup semantics, as on Windows) and sockets cannot be opened as files.
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (holds && !held && S_ISREG(st.st_mode)) HoldAgainstDeletion(fd, (flags & O_ACCMODE) != O_WRONLY);
    auto file = std::make_shared<File>(fd);
    file->name = AbsoluteName(name);
    if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) file->deleteOnClose = name;
    HANDLE handle = RegisterFileHandle(std::move(file));
    if (!handle) return INVALID_HANDLE_VALUE;
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    auto f = FileOrInvalidHandle(file);
    struct stat st;
    if (!f || !StatOpenFile(*f, st)) return INVALID_FILE_SIZE;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);  // tells a size whose low part is 0xFFFFFFFF from a failure
    return static_cast<DWORD>(size);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read) *read = 0;
    auto f = FileForTransfer(file, buffer, count, overlapped);
    if (!f) return FALSE;
    DWORD done = 0;
    while (done < count) {
        const ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrorFromErrno(errno));
            if (read) *read = done;
            return FALSE;
        }
        if (n == 0) break;  // end of file: success with fewer bytes, as on Windows
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    if (written) *written = 0;
    auto f = FileForTransfer(file, data, count, overlapped);
    if (!f) return FALSE;
    DWORD allowed = count;
    bool limited = false;
    for (long long budget = writeBudget.load(); budget >= 0;) {
        const long long take = budget < static_cast<long long>(count) ? budget : static_cast<long long>(count);
        if (writeBudget.compare_exchange_weak(budget, budget - take)) {
            allowed = static_cast<DWORD>(take);
            limited = take < static_cast<long long>(count);
            break;
        }
    }
    DWORD done = 0;
    while (done < allowed) {
        const ssize_t n = WriteWithoutSignal(f->fd, static_cast<const char*>(data) + done, allowed - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrorFromErrno(errno));
            if (written) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    if (limited) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<File> closing;
    if (IsFileHandle(handle)) closing = files().Remove(Raw(handle), [](const File& f) { return !f.find; });
    if (!closing) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Alone with the file: close it here, where an error can still be reported (some file systems
    // report a failed write only now). A call still using it on another thread closes it later.
    if (closing.use_count() == 1) {
        if (closing->Close() != 0 && errno != EINTR) {
            SetLastError(ErrorFromErrno(errno));
            return FALSE;
        }
    }
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    std::string source, target;
    if (!ToUtf8(from, source) || !ToUtf8(to, target)) return FALSE;
    if (flags & ~static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) {
        SetLastError(PathError(source, errno));
        return FALSE;
    }
    if (HeldAgainstDeletion(source)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        const BOOL moved = RenameReplacing(source, target, true);
        if (moved && (flags & MOVEFILE_WRITE_THROUGH)) FlushFolders(source, target);
        return moved;
    }
    // Without replacing: a hard link fails on an existing target, which rename would overwrite.
    if (!S_ISDIR(st.st_mode)) {
        if (::link(source.c_str(), target.c_str()) != 0) {
            SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : PathError(target, errno));
            return FALSE;
        }
        ::unlink(source.c_str());
        if (flags & MOVEFILE_WRITE_THROUGH) FlushFolders(source, target);
        return TRUE;
    }
    if (::lstat(target.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        SetLastError(PathError(target, errno));
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) FlushFolders(source, target);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    std::string name;
    if (!ToUtf8(path, name)) return FALSE;
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (HeldAgainstDeletion(name)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (::unlink(name.c_str()) != 0) {
        SetLastError(PathError(name, errno));
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    std::shared_ptr<File> closing;
    if (IsFileHandle(find)) closing = files().Remove(Raw(find), [](const File& f) { return f.find != nullptr; });
    if (!closing) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    auto f = FileOrInvalidHandle(file);
    if (!f) return FALSE;
    if (::fsync(f->fd) != 0) {
        SetLastError(errno == EBADF ? ERROR_INVALID_HANDLE : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(::getpid()); }

int softgdi_open_files(void) { return files().Count(); }

void softgdi_set_write_limit(long long bytes) { writeBudget.store(bytes < 0 ? -1 : bytes); }

}  // extern "C"
