// Files: the Windows file calls the BMP reader and writer make, on POSIX files.
//
// Paths are wide strings as on Windows; softgdi converts them to UTF-8 (wchar_t is UTF-32 here) and
// passes them to the file system unchanged, so '\' is an ordinary character, not a separator.
// File handles are validated like GDI handles: a null, closed, stale or GDI handle makes a call fail
// with ERROR_INVALID_HANDLE, never crash. Every failing call sets the thread's last error.
// Share modes are accepted and recorded but not enforced: POSIX has no sharing locks.
#pragma once

#include <softgdi/gdi.h>
#include <softgdi/types.h>

// Access rights.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

// Share modes.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// Creation dispositions.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000
#define INVALID_FILE_ATTRIBUTES ((DWORD)0xFFFFFFFF)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

// CreateFileW flags: a folder can be opened (for queries) only with this one.
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000

// GetFileType results.
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

// GetFinalPathNameByHandleW flags (the defaults: a normalised name with a drive letter).
#define FILE_NAME_NORMALIZED 0x0
#define VOLUME_NAME_DOS 0x0

// ReplaceFileW flags.
#define REPLACEFILE_WRITE_THROUGH 0x00000001
#define REPLACEFILE_IGNORE_MERGE_ERRORS 0x00000002
#define REPLACEFILE_IGNORE_ACL_ERRORS 0x00000004

// MoveFileExW flags.
#define MOVEFILE_REPLACE_EXISTING 0x00000001

// Error codes of the file calls (beyond those in gdi.h).
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_NOACCESS 998
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_FILE_EXISTS 80
#define ERROR_DISK_FULL 112
#define ERROR_INVALID_NAME 123
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_WRITE_PROTECT 19
#define ERROR_BROKEN_PIPE 109
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_NOT_SUPPORTED 50
#define ERROR_NO_DATA 232
#define ERROR_PIPE_NOT_CONNECTED 233
#define ERROR_UNABLE_TO_REMOVE_REPLACED 1175
#define ERROR_UNABLE_TO_MOVE_REPLACEMENT 1176
#define ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 1177
#define ERROR_USER_MAPPED_FILE 1224

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Asynchronous I/O is not supported: every call that takes an OVERLAPPED fails when one is passed.
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

#ifdef __cplusplus
extern "C" {
#endif

// Opens or creates a file. INVALID_HANDLE_VALUE on failure; a folder can be opened only with
// FILE_FLAG_BACKUP_SEMANTICS (else ERROR_ACCESS_DENIED), a socket not at all. A FIFO stands for a
// named pipe: opening it for writing fails with ERROR_PIPE_NOT_CONNECTED while it has no reader
// (the open never waits). With neither read nor write access the handle serves queries only and the
// file is not opened for data (no device or FIFO sees an open). CREATE_ALWAYS and OPEN_ALWAYS set
// ERROR_ALREADY_EXISTS when the file existed.
SOFTGDI_API HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                                      DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Low 32 bits of the size; the high 32 bits through sizeHigh when it is not null.
SOFTGDI_API DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);
// Synchronous: reads until count bytes or the end of the file. *read holds what was read, also on failure.
SOFTGDI_API BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
// Synchronous: writes all count bytes or fails (ERROR_DISK_FULL when the device is full, ERROR_NO_DATA
// when a FIFO's reader has gone; no signal is raised); *written holds what was written, also on failure.
SOFTGDI_API BOOL WINAPI WriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
// Closes a file handle. FALSE for anything else, and when the system reports an error on closing.
SOFTGDI_API BOOL WINAPI CloseHandle(HANDLE handle);
// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing file at to is replaced atomically
// (rename). Without it an existing target fails with ERROR_ALREADY_EXISTS.
SOFTGDI_API BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
SOFTGDI_API BOOL WINAPI DeleteFileW(LPCWSTR path);
SOFTGDI_API DWORD WINAPI GetCurrentProcessId(void);

// The attributes of the name itself (a symbolic link is not followed: FILE_ATTRIBUTE_REPARSE_POINT),
// or INVALID_FILE_ATTRIBUTES. A file nobody may write is FILE_ATTRIBUTE_READONLY; devices carry
// FILE_ATTRIBUTE_DEVICE; a plain file FILE_ATTRIBUTE_NORMAL (alone) or FILE_ATTRIBUTE_ARCHIVE.
SOFTGDI_API DWORD WINAPI GetFileAttributesW(LPCWSTR path);
// Sets the attributes a caller may set. FILE_ATTRIBUTE_READONLY takes every write permission away
// (and its absence gives the owner's back); hidden, system, archive and the like have no POSIX
// counterpart and are accepted without effect. Other bits give ERROR_INVALID_PARAMETER.
SOFTGDI_API BOOL WINAPI SetFileAttributesW(LPCWSTR path, DWORD attributes);
// FILE_TYPE_DISK for files, folders and block devices, FILE_TYPE_CHAR for character devices,
// FILE_TYPE_PIPE for FIFOs; FILE_TYPE_UNKNOWN with ERROR_INVALID_HANDLE for a bad handle.
SOFTGDI_API DWORD WINAPI GetFileType(HANDLE file);
// Attributes (as GetFileAttributesW gives them for the file itself), size, link count and identity
// (device and inode) of an open file.
SOFTGDI_API BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
// The absolute name of an open file with every symbolic link resolved. Returns its length without
// the terminator; when the buffer (count characters) is too small, the length it needs with the
// terminator and nothing written; 0 on failure. Flags other than 0 give ERROR_INVALID_PARAMETER.
SOFTGDI_API DWORD WINAPI GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD count, DWORD flags);
// Replaces the file `replaced` by `replacement` in one rename: the replacement takes over the
// replaced file's permission bits and, where the caller may change them, its owner and group.
// Both must be existing non-folder files (ERROR_FILE_NOT_FOUND otherwise); a backup name, exclude
// or reserved pointers are not supported (ERROR_INVALID_PARAMETER). When the rename is refused
// (ERROR_UNABLE_TO_REMOVE_REPLACED for a refusal of permission) both files keep their names.
SOFTGDI_API BOOL WINAPI ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                                     LPVOID reserved);

// softgdi's own test aids, not Windows calls.
// File handles open now.
SOFTGDI_API int softgdi_open_files(void);
// Lets WriteFile write only this many more bytes in total (process-wide) before it fails with
// ERROR_DISK_FULL, as a full disk would; a negative value removes the limit (the default).
SOFTGDI_API void softgdi_set_write_limit(long long bytes);

#ifdef __cplusplus
}
#endif
