// Links the shared library as an application does: through its exports only.
#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using DibNS::CDibBitmap;

TEST(Api, BitmapThroughTheSharedLibrary) {
    CDibBitmap bitmap;
    EXPECT_TRUE(bitmap.IsFailed());
    ASSERT_TRUE(bitmap.Create(3, 2));
    SIZE size{};
    ASSERT_TRUE(bitmap.GetBitmapSize(size));
    EXPECT_EQ(size.cx, 3);
    EXPECT_EQ(size.cy, 2);
    EXPECT_EQ(bitmap.GetDibByteSize(), 24);

    const uint32_t pixel = 0x80102030u;
    memcpy(bitmap.GetWriteDibData(), &pixel, 4);
    CDibBitmap copy(bitmap);
    EXPECT_EQ(memcmp(copy.GetDibData(), bitmap.GetDibData(), 24), 0);
}
