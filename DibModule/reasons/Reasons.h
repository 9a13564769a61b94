// Reasons for the failures of the loaders and savers, recorded in the calling thread's failure record
// (errors/LastError.h) by the layers around the codecs and the file writer.
//
// A failure deep inside (a codec's detailed refusal, a section that could not be made, a file writer's own
// reason) is recorded where it happens. The outer layers record a general reason only where nothing was
// recorded on the way: FailureMark tells them whether anything was.
#pragma once

#include "DibPlatform.h"
#include "errors/LastError.h"

#include <cstdint>
#include <cstring>

namespace DibNS {

// The failure record as it was when the mark was made; Changed() is true once anything was recorded since,
// also a reason equal to the one before.
class FailureMark {
public:
    FailureMark() : m_serial(LastDibErrorSerial()) {}
    bool Changed() const { return LastDibErrorSerial() != m_serial; }

private:
    uint32_t m_serial;
};

// The reason for a file that could not be opened for reading, from the system's error (Windows' code on both
// builds): FileNotFound, AccessDenied, or ReadFailed. `format` names the format ("BMP", "PNG"; "" for a reader
// of either), which begins the message.
void RecordOpenFailure(const char* format, uint32_t systemError);
// The reason for a file that could not be read whole after it was opened (ReadFailed with the system error, or
// Corrupt when the file ended before the bytes its headers promise).
void RecordReadFailure(const char* format, uint32_t systemError, bool cutShort);

// The one place where a save's failure gets its general reason: when the file writer recorded nothing more
// precise since `mark`, WriteFailed with the system's error (Windows' GetLastError() on both builds, read here
// right after the failure). `written` is the writer's result, handed back.
bool FinishWrite(bool written, const FailureMark& mark, const char* format);

}  // namespace DibNS
