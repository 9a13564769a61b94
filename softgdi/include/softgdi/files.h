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

#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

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

#ifdef __cplusplus
extern "C" {
#endif

// Opens or creates a file. INVALID_HANDLE_VALUE on failure; a folder cannot be opened
// (ERROR_ACCESS_DENIED). CREATE_ALWAYS and OPEN_ALWAYS set ERROR_ALREADY_EXISTS when the file existed.
SOFTGDI_API HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                                      DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Low 32 bits of the size; the high 32 bits through sizeHigh when it is not null.
SOFTGDI_API DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);
// Synchronous: reads until count bytes or the end of the file. *read holds what was read, also on failure.
SOFTGDI_API BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
// Synchronous: writes all count bytes or fails (ERROR_DISK_FULL when the device is full); *written
// holds what was written, also on failure.
SOFTGDI_API BOOL WINAPI WriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written,
                                  LPOVERLAPPED overlapped);
// Closes a file handle. FALSE for anything else, and when the system reports an error on closing.
SOFTGDI_API BOOL WINAPI CloseHandle(HANDLE handle);
// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing file at to is replaced atomically
// (rename). Without it an existing target fails with ERROR_ALREADY_EXISTS.
SOFTGDI_API BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
SOFTGDI_API BOOL WINAPI DeleteFileW(LPCWSTR path);
SOFTGDI_API DWORD WINAPI GetCurrentProcessId(void);

// softgdi's own test aids, not Windows calls.
// File handles open now.
SOFTGDI_API int softgdi_open_files(void);
// Lets WriteFile write only this many more bytes in total (process-wide) before it fails with
// ERROR_DISK_FULL, as a full disk would; a negative value removes the limit (the default).
SOFTGDI_API void softgdi_set_write_limit(long long bytes);

#ifdef __cplusplus
}
#endif
