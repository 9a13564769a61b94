// The per-thread failure record: what one thread records another never sees, long messages are cut safely,
// a system code brings its text, and the exception boundary records running out of memory.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "DibModule.h"
#include "core/NoThrow.h"
#include "errors/LastError.h"

using namespace DibNS;

TEST(LastError, EachThreadKeepsItsOwnRecordAndASuccessLeavesItAlone) {
    ClearLastDibError();
    EXPECT_EQ(GetLastDibError(), DibError::None);
    EXPECT_STREQ(GetLastDibErrorMessage(), "");

    SetLastDibError(DibError::Corrupt, "corrupt PNG: bad CRC in chunk %s", "IDAT");
    // This thread has a record by now, yet the new thread must start with none, and what it sets
    // must not show here. The join comes before the checks below, so that the other thread's
    // record has certainly been made by then.
    std::thread other([] {
        EXPECT_EQ(GetLastDibError(), DibError::None);
        SetLastDibError(DibError::TooLarge, "too large");
        EXPECT_EQ(GetLastDibError(), DibError::TooLarge);
    });
    other.join();
    EXPECT_EQ(GetLastDibError(), DibError::Corrupt);
    EXPECT_STREQ(GetLastDibErrorMessage(), "corrupt PNG: bad CRC in chunk IDAT");

    // A successful call does not clear the record, so a caller may read it only after a call that
    // failed.
    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(2, 2));
    EXPECT_EQ(GetLastDibError(), DibError::Corrupt);
}

TEST(LastError, LongMessagesAreCutAndSystemCodesBringTheirText) {
    // 2000 characters are far more than a record keeps. The two bounds show that the message was
    // shortened rather than dropped, without tying the test to an exact limit.
    const std::string longName(2000, 'x');
    SetLastDibError(DibError::FileNotFound, "cannot open %s", longName.c_str());
    const size_t length = std::strlen(GetLastDibErrorMessage());
    EXPECT_GT(length, 100u);
    EXPECT_LT(length, 400u);

    // The code goes in twice: mapped to a DibError, with ReadFailed as the fallback, and raw, for
    // the system code and its text.
    SetLastDibSystemError(DibErrorFromSystem(ERROR_ACCESS_DENIED, DibError::ReadFailed), ERROR_ACCESS_DENIED,
                          "cannot open %s", "a.bmp");
    EXPECT_EQ(GetLastDibError(), DibError::AccessDenied);
    EXPECT_EQ(GetLastDibSystemError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    const std::string message = GetLastDibErrorMessage();
    // The system's wording varies with platform and language, so only the prefix is compared, and
    // then that something follows it.
    EXPECT_EQ(message.rfind("cannot open a.bmp: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::strlen("cannot open a.bmp: ")) << message;

    EXPECT_EQ(DibErrorFromSystem(ERROR_FILE_NOT_FOUND, DibError::ReadFailed), DibError::FileNotFound);
    EXPECT_EQ(DibErrorFromSystem(ERROR_DISK_FULL, DibError::WriteFailed), DibError::WriteFailed);
}

TEST(LastError, TheExceptionBoundaryRecordsOutOfMemory) {
    ClearLastDibError();
    EXPECT_FALSE(NoThrow([]() -> bool { throw std::bad_alloc(); }));
    EXPECT_EQ(GetLastDibError(), DibError::OutOfMemory);
    EXPECT_EQ(GetLastDibSystemError(), 0u);
}

TEST(LastError, TheSerialTellsARepeatedReasonFromNone) {
    SetLastDibError(DibError::AccessDenied, "same");
    const uint32_t before = LastDibErrorSerial();
    EXPECT_EQ(LastDibErrorSerial(), before) << "reading records nothing";
    SetLastDibError(DibError::AccessDenied, "same");
    // Error and message are the same both times, so only the serial can show the second record.
    EXPECT_NE(LastDibErrorSerial(), before) << "the same reason recorded again is still a new record";
}
