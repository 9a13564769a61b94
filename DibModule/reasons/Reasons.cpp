/*
 * Turns the outcome of a failed open, read or write into an error code and message in the failure
 * record, passing the system's error number along when it is not zero.
 */
#include "reasons/Reasons.h"

#include <cstdio>

namespace DibNS {

namespace {

// "BMP: " for a format, nothing for a reader of either.
const char* Prefix(const char* format) { return format[0] ? ": " : ""; }

}  // namespace

void RecordOpenFailure(const char* format, uint32_t systemError) {
    if (systemError == 0) {
        // Format "BMP" gives "BMP: the file could not be opened"; an empty one gives the text
        // alone, without a colon.
        SetLastDibError(DibError::ReadFailed, "%s%sthe file could not be opened", format, Prefix(format));
        return;
    }
    SetLastDibSystemError(DibErrorFromSystem(systemError, DibError::ReadFailed), systemError,
                          "%s%sthe file could not be opened", format, Prefix(format));
}

void RecordReadFailure(const char* format, uint32_t systemError, bool cutShort) {
    // Tested first, so a file cut short is Corrupt even when systemError is not zero; that number
    // is then dropped.
    if (cutShort) {
        SetLastDibError(DibError::Corrupt, "%s%sthe file ends before the bytes its headers give", format,
                        Prefix(format));
    } else if (systemError == 0) {
        SetLastDibError(DibError::ReadFailed, "%s%sthe file could not be read", format, Prefix(format));
    } else {
        SetLastDibSystemError(DibErrorFromSystem(systemError, DibError::ReadFailed), systemError,
                              "%s%sthe file could not be read", format, Prefix(format));
    }
}

bool FinishWrite(bool written, const FailureMark& mark, const char* format) {
    // A successful write returns true even if something was recorded since the mark.
    if (written || mark.Changed()) return written;
    const DWORD system = GetLastError();
    if (system == 0) {
        SetLastDibError(DibError::WriteFailed, "%s: the file could not be written", format);
    } else {
        const DibError code = DibErrorFromSystem(system, DibError::WriteFailed);
        // A system error that maps to OutOfMemory is recorded as WriteFailed, but its number is
        // still passed on.
        SetLastDibSystemError(code == DibError::OutOfMemory ? DibError::WriteFailed : code, system,
                              "%s: the file could not be written", format);
    }
    return false;
}

}  // namespace DibNS
