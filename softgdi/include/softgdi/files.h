// Files: the Windows file calls the BMP reader and writer make, on POSIX files.
//
// Paths are wide strings as on Windows; softgdi converts them to UTF-8 (wchar_t is UTF-32 here) and
// passes them to the file system unchanged, so '\' is an ordinary character, not a separator.
// File handles are validated like GDI handles: a null, closed, stale or GDI handle makes a call fail
// with ERROR_INVALID_HANDLE, never crash. Every failing call sets the thread's last error.
// Share modes: of Windows' sharing rules softgdi enforces the one about deleting and renaming, with
// open-file-description locks that every process sees (see CreateFileW). The others are accepted
// without effect: POSIX has no sharing locks for reading and writing.
#pragma once

#include <softgdi/gdi.h>
#include <softgdi/types.h>

// Access rights.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u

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
// The file is deleted when the last handle to it closes.
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000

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
#define MOVEFILE_WRITE_THROUGH 0x00000008

// SetFileInformationByHandle classes (only the rename is supported).
typedef enum _FILE_INFO_BY_HANDLE_CLASS { FileRenameInfo = 3 } FILE_INFO_BY_HANDLE_CLASS;

typedef unsigned char BOOLEAN;

typedef struct _FILE_RENAME_INFO {
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    DWORD FileNameLength;  // in bytes, without a terminator
    WCHAR FileName[1];
} FILE_RENAME_INFO, *PFILE_RENAME_INFO;

// Security information a caller asks for or sets.
typedef DWORD SECURITY_INFORMATION, *PSECURITY_INFORMATION;
typedef void* PSECURITY_DESCRIPTOR;
#define OWNER_SECURITY_INFORMATION 0x00000001
#define GROUP_SECURITY_INFORMATION 0x00000002
#define DACL_SECURITY_INFORMATION 0x00000004

#define MAX_PATH 260

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// Error codes of the file calls (beyond those in gdi.h).
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_NO_MORE_FILES 18
#define ERROR_INVALID_OWNER 1307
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
// Sharing: a handle with read or write access whose share mode lacks FILE_SHARE_DELETE holds the file
// against deletion and renaming (from its creation on, for CREATE_NEW); while it is open, an open asking
// for DELETE access fails with ERROR_SHARING_VIOLATION, and so do DeleteFileW and a rename of the file.
// FILE_FLAG_DELETE_ON_CLOSE removes the name when the handle opened with it closes (if the name still
// names that file).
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
// (rename). Without it an existing target fails with ERROR_ALREADY_EXISTS. MOVEFILE_WRITE_THROUGH
// returns only once the rename is on the device (the folders are flushed). A source, or a replaced
// file, held open by a handle that did not share deletion refuses (ERROR_SHARING_VIOLATION for the
// source, ERROR_ACCESS_DENIED for the replaced file).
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

// Writes what the file's buffers hold to the device (fsync(2)); for a folder opened with
// FILE_FLAG_BACKUP_SEMANTICS, its entries (renames and creations in it).
SOFTGDI_API BOOL WINAPI FlushFileBuffers(HANDLE file);
// The absolute form of path: a relative one is taken from the current folder, "." and ".." and
// repeated separators are resolved by name (links are not followed), as Windows does. Returns the
// length without the terminator, or, when the buffer (count characters) is too small, the length
// it needs with the terminator; 0 on failure. filePart, when not null, points at the last component.
SOFTGDI_API DWORD WINAPI GetFullPathNameW(LPCWSTR path, DWORD count, LPWSTR buffer, LPWSTR* filePart);
// FileRenameInfo: renames the open file to FileName (an absolute or current-folder-relative path;
// RootDirectory must be null) in one rename(2). With ReplaceIfExists an existing file is replaced
// atomically; without it an existing name fails with ERROR_ALREADY_EXISTS. A replaced file held open
// by a handle that did not share deletion refuses with ERROR_ACCESS_DENIED, as on Windows. The handle
// needs DELETE access. Other classes give ERROR_INVALID_PARAMETER.
SOFTGDI_API BOOL WINAPI SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                                                   DWORD size);
// The names in a folder that match the pattern of the last component ('*' any run, '?' one
// character), "." and ".." included as on Windows. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when
// none matches (ERROR_PATH_NOT_FOUND for a missing folder); FindNextFileW fails with ERROR_NO_MORE_FILES
// at the end. Find handles are file handles of their own kind, closed by FindClose only.
SOFTGDI_API HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
SOFTGDI_API BOOL WINAPI FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
SOFTGDI_API BOOL WINAPI FindClose(HANDLE find);
// A file's owner, group and access list, which stand for its POSIX owner, group and permission bits.
// The descriptor is softgdi's own (opaque to callers): Get fills it (size bytes; *needed says how many
// it takes, ERROR_INSUFFICIENT_BUFFER when size is smaller) and Set applies the parts named by `info`
// from a descriptor Get made: the owner needs the right to give the file away (ERROR_INVALID_OWNER
// otherwise), the group one the caller belongs to. Get needs any handle, Set a handle to the file.
SOFTGDI_API BOOL WINAPI GetKernelObjectSecurity(HANDLE handle, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd,
                                                DWORD size, LPDWORD needed);
SOFTGDI_API BOOL WINAPI SetKernelObjectSecurity(HANDLE handle, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd);

// softgdi's own test aids, not Windows calls.
// File handles open now.
SOFTGDI_API int softgdi_open_files(void);
// Lets WriteFile write only this many more bytes in total (process-wide) before it fails with
// ERROR_DISK_FULL, as a full disk would; a negative value removes the limit (the default).
SOFTGDI_API void softgdi_set_write_limit(long long bytes);

#ifdef __cplusplus
}
#endif
