// softgdi internals shared by the file calls: the open file behind a handle and the conversions
// every path-taking call makes.
#pragma once

#include <softgdi/files.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace softgdi {

// A FindFirstFileW search: the matching names, read when it began.
struct FindState {
    std::vector<std::string> names;
    size_t next = 0;
    std::string folder;
};

struct File {
    explicit File(int descriptor) : fd(descriptor) {}
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes the descriptor (removing the name first for FILE_FLAG_DELETE_ON_CLOSE); the close's result.
    int Close();

    int fd;
    std::string name;                 // the name it was opened by, kept up to date by a rename through it
    std::string deleteOnClose;        // the name to remove at the close, when it still names this file
    std::unique_ptr<FindState> find;  // for a FindFirstFileW handle (fd is then -1)
};

// Sharing: a handle that does not share deletion holds its file with an open-file-description lock in a
// range far past any data, so every process sees it and it ends with the handle (or the process).
// Holds the file open at fd against deletion and renaming; readable tells the descriptor's access.
void HoldAgainstDeletion(int fd, bool readable);
// True when some handle (of any process) holds the file at path against deletion.
bool HeldAgainstDeletion(const std::string& path);

// The registered handle of an open descriptor, or null (the descriptor is then closed) with the
// last error set.
HANDLE RegisterFileHandle(std::shared_ptr<File> file);
// rename(2) of source to target as a replacing Windows rename does it: never over a folder, never over
// a file held against deletion (ERROR_ACCESS_DENIED); without `replace` an existing target fails with
// ERROR_ALREADY_EXISTS. Sets the last error on failure.
BOOL RenameReplacing(const std::string& source, const std::string& target, bool replace);
// fsync(2) of the folders holding a and b, so that a rename between them is on the device.
void FlushFolders(const std::string& a, const std::string& b);

// name made absolute from the current folder (by name: links are not followed).
std::string AbsoluteName(const std::string& name);
// The open file's current name: the kernel's (links resolved) or, where the kernel has none (a file
// made unnamed and linked in later), the name it was opened or last renamed by, if that still names
// it; empty when neither does.
std::string NameOfOpenFile(const File& file);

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
