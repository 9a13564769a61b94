// The calling thread's last failure, as the public GetLastDibError() reports it. Every operation that fails
// for a reason a caller can act on records it here before it returns; a success leaves the record as it was
// (as Windows' GetLastError and POSIX errno do), so callers read it only after a failure.
#pragma once

#include <cstdint>

#include "DibModule.h"

namespace DibNS {

// Records `code` with a short message (printf-style; cut at the record's fixed size, never allocating) and
// no system error.
void SetLastDibError(DibError code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// The same with the system's own error code (errno, or Windows' GetLastError()) kept beside it; the
// system's text for it is appended to the message.
void SetLastDibSystemError(DibError code, uint32_t systemError, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// A number that changes with every failure recorded on the calling thread (also one that repeats the last one
// exactly), so a caller can tell whether anything was recorded since it last looked.
uint32_t LastDibErrorSerial();

// The category a system error code falls in: not found, access denied, out of memory, or `otherwise`.
DibError DibErrorFromSystem(uint32_t systemError, DibError otherwise);

}  // namespace DibNS
