// softgdi internals shared by the file calls: the open file behind a handle and the conversions
// every path-taking call makes.
#pragma once

#include <softgdi/files.h>

#include <memory>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace softgdi {

struct File {
    explicit File(int descriptor) : fd(descriptor) {}
    ~File() {
        if (fd >= 0) ::close(fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int fd;
};

// The open file behind a handle, or null; the caller's reference keeps its descriptor open even if
// another thread closes the handle meanwhile.
std::shared_ptr<File> LookupFile(HANDLE handle);
// The same, with ERROR_INVALID_HANDLE set when there is none.
std::shared_ptr<File> FileOrInvalidHandle(HANDLE handle);

// fstat(2) of the open file; false with the Windows error for errno set when it fails.
bool StatOpenFile(const File& file, struct stat& st);

// The Windows error code for an errno value.
DWORD ErrorFromErrno(int error);

// UTF-32 to the name's bytes: UTF-8, except that U+DC80 ... U+DCFF are the bytes 0x80 ... 0xFF they carry
// (unicode::PathBytesToWide), so every POSIX name has a wide form. False for a null or empty path and for
// other text that is no Unicode (surrogates, values past U+10FFFF); the last error is set.
bool ToUtf8(LPCWSTR path, std::string& out);

// Windows tells a missing file (its folder exists) from a missing folder.
DWORD MissingError(const std::string& path);
// The Windows error for a call on path that failed with errno value `error`, a missing name told apart
// as above.
DWORD PathError(const std::string& path, int error);

// write(2) with SIGPIPE held back: a FIFO whose reader has gone gives EPIPE, never a signal that
// would end the caller's process (Windows reports a broken pipe as an error).
ssize_t WriteWithoutSignal(int fd, const void* data, size_t count);

}  // namespace softgdi
