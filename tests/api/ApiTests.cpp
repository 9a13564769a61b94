// Links the shared library as an application does: through its exports only.
#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using DibNS::CDibBitmap;

TEST(Api, BitmapThroughTheSharedLibrary) {
    CDibBitmap bitmap;
    // A bitmap that has not been created yet is expected to report itself as failed.
    EXPECT_TRUE(bitmap.IsFailed());
    ASSERT_TRUE(bitmap.Create(3, 2));
    SIZE size{};
    ASSERT_TRUE(bitmap.GetBitmapSize(size));
    EXPECT_EQ(size.cx, 3);
    EXPECT_EQ(size.cy, 2);
    // 3 x 2 pixels at 4 bytes each make 24 bytes, which is also the length compared after the
    // copy.
    EXPECT_EQ(bitmap.GetDibByteSize(), 24);

    const uint32_t pixel = 0x80102030u;
    memcpy(bitmap.GetWriteDibData(), &pixel, 4);
    CDibBitmap copy(bitmap);
    EXPECT_EQ(memcmp(copy.GetDibData(), bitmap.GetDibData(), 24), 0);
}

TEST(Api, TheLoadedLibraryReportsTheVersionOfItsHeaders) {
    EXPECT_EQ(DibNS::GetLibraryVersion(), static_cast<DWORD>(DIBMODULE_VERSION));
    EXPECT_STREQ(DibNS::GetLibraryVersionString(), DIBMODULE_VERSION_STRING);
    // The string and the three numbers are separate macros, so joining the numbers here catches a
    // version change made in only one of them.
    const std::string parts = std::to_string(DIBMODULE_VERSION_MAJOR) + "." + std::to_string(DIBMODULE_VERSION_MINOR) +
                              "." + std::to_string(DIBMODULE_VERSION_PATCH);
    EXPECT_EQ(parts, DIBMODULE_VERSION_STRING);
}
