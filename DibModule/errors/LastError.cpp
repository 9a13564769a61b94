// Per-thread storage of the last failure. Plain thread-local data with no constructor or destructor, so it
// costs nothing to threads that never fail and works in the DLL with its statically linked runtime.
#include "errors/LastError.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace DibNS {
namespace {

constexpr size_t kMessageSize = 320;

struct LastError {
    uint32_t serial;
    DibError code;
    uint32_t system;
    char message[kMessageSize];
};

thread_local LastError t_last;

const char* CodeName(DibError code) {
    switch (code) {
        case DibError::None: return "no error";
        case DibError::InvalidArgument: return "invalid argument";
        case DibError::FileNotFound: return "file not found";
        case DibError::AccessDenied: return "access denied";
        case DibError::NotAnImage: return "not a BMP or PNG image";
        case DibError::Unsupported: return "unsupported image variant";
        case DibError::Corrupt: return "corrupt image";
        case DibError::TooLarge: return "image too large";
        case DibError::OutOfMemory: return "out of memory";
        case DibError::ReadFailed: return "read failed";
        case DibError::WriteFailed: return "write failed";
    }
    return "unknown error";
}

// The system's error codes are Windows' on both builds (softgdi's file calls set the same codes).
void SystemText(uint32_t systemError, char* out, size_t size) {
#if defined(_WIN32)
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, systemError, 0, out,
                             static_cast<DWORD>(size), nullptr);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' ' || out[n - 1] == '.')) out[--n] = 0;
    if (n > 0) return;
#else
    const char* text = nullptr;
    switch (systemError) {
        case ERROR_FILE_NOT_FOUND: text = "The system cannot find the file specified"; break;
        case ERROR_PATH_NOT_FOUND: text = "The system cannot find the path specified"; break;
        case ERROR_ACCESS_DENIED: text = "Access is denied"; break;
        case ERROR_NOT_ENOUGH_MEMORY: text = "Not enough memory"; break;
        case ERROR_SHARING_VIOLATION: text = "The file is in use by another process"; break;
        case ERROR_WRITE_PROTECT: text = "The media is write protected"; break;
        case ERROR_DISK_FULL: text = "There is not enough space on the disk"; break;
        case ERROR_INVALID_NAME: text = "The file name is invalid"; break;
        case ERROR_FILENAME_EXCED_RANGE: text = "The file name is too long"; break;
        case ERROR_TOO_MANY_OPEN_FILES: text = "Too many open files"; break;
        case ERROR_WRITE_FAULT: text = "The device cannot write"; break;
        case ERROR_READ_FAULT: text = "The device cannot read"; break;
        case ERROR_BROKEN_PIPE: text = "The pipe has been ended"; break;
        case ERROR_NOT_SUPPORTED: text = "The request is not supported"; break;
        default: break;
    }
    if (text) {
        std::snprintf(out, size, "%s", text);
        return;
    }
#endif
    std::snprintf(out, size, "system error %lu", static_cast<unsigned long>(systemError));
}

void Record(DibError code, uint32_t system, bool withSystem, const char* format, va_list args) {
    LastError& last = t_last;
    ++last.serial;
    last.code = code;
    last.system = system;
    int n = std::vsnprintf(last.message, kMessageSize, format, args);
    if (n < 0) {
        std::snprintf(last.message, kMessageSize, "%s", CodeName(code));
        n = static_cast<int>(std::strlen(last.message));
    }
    if (withSystem && static_cast<size_t>(n) + 3 < kMessageSize) {
        char text[160];
        SystemText(system, text, sizeof text);
        std::snprintf(last.message + n, kMessageSize - static_cast<size_t>(n), ": %s", text);
    }
}

}  // namespace

void SetLastDibError(DibError code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Record(code, 0, false, format, args);
    va_end(args);
}

void SetLastDibSystemError(DibError code, uint32_t systemError, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Record(code, systemError, true, format, args);
    va_end(args);
}

DibError DibErrorFromSystem(uint32_t systemError, DibError otherwise) {
    switch (systemError) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE: return DibError::FileNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT: return DibError::AccessDenied;
        case ERROR_NOT_ENOUGH_MEMORY: return DibError::OutOfMemory;
        default: return otherwise;
    }
}

uint32_t LastDibErrorSerial() { return t_last.serial; }

DibError GetLastDibError() { return t_last.code; }

const char* GetLastDibErrorMessage() {
    const LastError& last = t_last;
    return last.code == DibError::None ? "" : last.message;
}

uint32_t GetLastDibSystemError() { return t_last.system; }

void ClearLastDibError() {
    LastError& last = t_last;
    last.code = DibError::None;
    last.system = 0;
    last.message[0] = '\0';
}

}  // namespace DibNS
