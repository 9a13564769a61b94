// The bitmap object: life cycle, ownership, copies and CloneFrom.
#include "core/DibBitmapData.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <utility>

using DibNS::CDibBitmap;
using dibtest::MakeSection;
using dibtest::PixelAt;

namespace {

// Follows a bitmap object through creating, replacing, freeing, detaching, cloning, copying and
// moving its section, and checks after each step who owns the GDI handle. The usual pattern is to
// save the handle, run the operation, then ask whether that handle still names a bitmap, which
// exposes both leaks and early deletes. This helper gives the answer: GetObjectType returns 0 for
// a handle that is no longer valid. Tests that receive a handle from Detach or create one
// themselves must delete it at the end.
bool IsLiveBitmap(HBITMAP handle) { return GetObjectType(handle) == OBJ_BITMAP; }

}  // namespace

TEST(BitmapLifecycle, NewObjectIsEmpty) {
    CDibBitmap bitmap;
    EXPECT_TRUE(bitmap.IsFailed());
    EXPECT_EQ(bitmap.GetHandle(), nullptr);
    EXPECT_EQ(bitmap.GetDibData(), nullptr);
    EXPECT_EQ(bitmap.GetWriteDibData(), nullptr);
    EXPECT_EQ(bitmap.GetDibByteSize(), 0);
    // Filled with recognisable numbers to show that a failed GetBitmapSize leaves the caller's
    // struct as it was, so callers must look at the return value.
    SIZE size{123, 456};
    EXPECT_FALSE(bitmap.GetBitmapSize(size));
    EXPECT_EQ(size.cx, 123);
    EXPECT_EQ(size.cy, 456);
    EXPECT_FALSE(bitmap.HasAlphaChannel());
}

TEST(BitmapLifecycle, CreateGivesAZeroedBottomUpSection) {
    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(3, 2));
    EXPECT_FALSE(bitmap.IsFailed());
    SIZE size{};
    ASSERT_TRUE(bitmap.GetBitmapSize(size));
    EXPECT_EQ(size.cx, 3);
    EXPECT_EQ(size.cy, 2);
    // Four bytes per pixel and no row padding: 3 * 2 * 4 = 24.
    EXPECT_EQ(bitmap.GetDibByteSize(), 24);
    ASSERT_NE(bitmap.GetDibData(), nullptr);
    EXPECT_EQ(bitmap.GetDibData(), bitmap.GetWriteDibData());

    // Reads the stored header directly, since the public getters do not expose its fields.
    const DibNS::DibBitmapData& record = DibNS::DibBitmapAccess::Of(bitmap);
    EXPECT_EQ(record.infoHeader.biSize, 40u);
    EXPECT_EQ(record.infoHeader.biHeight, 2);  // positive: bottom-up
    EXPECT_EQ(record.infoHeader.biBitCount, 32);
    EXPECT_EQ(record.infoHeader.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(record.infoHeader.biSizeImage, 24u);

    // The section's memory is the pixel buffer the graphics services see: the first row in memory
    // is the bottom row of the image.
    BITMAP bm{};
    ASSERT_NE(GetObjectW(bitmap.GetHandle(), sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmBits, bitmap.GetDibData());
    EXPECT_EQ(bm.bmBitsPixel, 32);
}

// Calling Create on an object that already holds an image is allowed. The previous section is
// deleted, so any handle or pixel pointer taken earlier is dead afterwards.
TEST(BitmapLifecycle, CreateReplacesTheSection) {
    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(4, 4));
    HBITMAP first = bitmap.GetHandle();
    ASSERT_TRUE(bitmap.Create(5, 6));
    EXPECT_NE(bitmap.GetHandle(), first);
    EXPECT_FALSE(IsLiveBitmap(first));
    SIZE size{};
    ASSERT_TRUE(bitmap.GetBitmapSize(size));
    EXPECT_EQ(size.cx, 5);
    EXPECT_EQ(size.cy, 6);
}

TEST(BitmapLifecycle, RefusedSizesLeaveTheObjectEmpty) {
    // Besides zero and negative sizes, the table covers byte counts that exceed a signed 32-bit
    // int. 65536 * 8192 pixels * 4 bytes is exactly 2^31, one more than INT_MAX, and 536870912 * 4
    // is the same with a single row or column. For 46341 squared even the pixel count overflows.
    const struct {
        int width, height;
    } cases[] = {{0, 0},         {0, 5},        {5, 0},         {-1, 5},
                 {5, -1},        {INT_MIN, 1},  {1, INT_MIN},   {INT_MAX, INT_MAX},
                 {46341, 46341}, {65536, 8192}, {536870912, 1}, {1, 536870912}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CDibBitmap bitmap;
        // A valid image comes first, so that the refused call has a section to drop and a flag to
        // preserve.
        ASSERT_TRUE(bitmap.Create(2, 2));
        bitmap.SetAlpha(true);
        HBITMAP old = bitmap.GetHandle();
        EXPECT_FALSE(bitmap.Create(c.width, c.height));
        EXPECT_TRUE(bitmap.IsFailed());
        EXPECT_EQ(bitmap.GetDibData(), nullptr);
        EXPECT_EQ(bitmap.GetDibByteSize(), 0);
        EXPECT_FALSE(IsLiveBitmap(old));        // the old section was deleted, not kept
        EXPECT_TRUE(bitmap.HasAlphaChannel());  // metadata is not touched
    }
}

// Both calls empty the object in the same way and differ only in the fate of the section, so one
// body runs for each.
TEST(BitmapLifecycle, FreeAndDetachKeepHeaderAndAlpha) {
    for (bool detach : {false, true}) {
        SCOPED_TRACE(detach ? "Detach" : "Free");
        CDibBitmap bitmap;
        ASSERT_TRUE(bitmap.Create(7, 3));
        bitmap.SetAlpha(true);
        HBITMAP handle = bitmap.GetHandle();
        if (detach) bitmap.Detach();
        else bitmap.Free();
        EXPECT_TRUE(bitmap.IsFailed());
        EXPECT_EQ(bitmap.GetDibData(), nullptr);
        EXPECT_TRUE(bitmap.HasAlphaChannel());
        const DibNS::DibBitmapData& record = DibNS::DibBitmapAccess::Of(bitmap);
        // The header still says 7 by 3 although no image is left. Its dimensions therefore do not
        // tell whether there are pixels; IsFailed does.
        EXPECT_EQ(record.infoHeader.biWidth, 7);
        EXPECT_EQ(record.infoHeader.biHeight, 3);
        // Detach hands a live section to the caller; Free deletes it.
        EXPECT_EQ(IsLiveBitmap(handle), detach);
        if (detach) {
            // After Detach the object no longer deletes the section, so the caller has to.
            EXPECT_TRUE(DeleteObject(handle));
        }

        // A second call on the now empty object changes nothing.
        bitmap.Free();
        bitmap.Detach();
        EXPECT_TRUE(bitmap.IsFailed());
        EXPECT_TRUE(bitmap.HasAlphaChannel());
    }
}

TEST(BitmapLifecycle, DetachedSectionKeepsItsPixels) {
    // Declared outside the block so that it outlives the bitmap that created it.
    HBITMAP handle;
    {
        CDibBitmap bitmap;
        ASSERT_TRUE(bitmap.Create(2, 1));
        dibtest::SetPixelAt(bitmap, 1, 0, 0x11223344u);
        handle = bitmap.GetHandle();
        bitmap.Detach();
    }  // the destructor must not delete a detached section
    ASSERT_TRUE(IsLiveBitmap(handle));
    CDibBitmap copy;
    // CloneFrom reads the section into a new one and takes no ownership, which is why the detached
    // handle still has to be deleted below.
    copy.CloneFrom(handle);
    ASSERT_FALSE(copy.IsFailed());
    EXPECT_EQ(PixelAt(copy, 1, 0), 0x11223344u);
    EXPECT_TRUE(DeleteObject(handle));
}

TEST(BitmapCloneFrom, InvalidSourcesLeaveTheObjectEmpty) {
    HDC screen = GetDC(nullptr);
    // No handle, a device context and a brush: none of these is a bitmap, and each has to be
    // rejected without keeping the previous image.
    const HGDIOBJ sources[] = {nullptr, screen, GetStockObject(WHITE_BRUSH)};
    for (HGDIOBJ source : sources) {
        CDibBitmap bitmap;
        ASSERT_TRUE(bitmap.Create(2, 2));
        HBITMAP old = bitmap.GetHandle();
        bitmap.CloneFrom(static_cast<HBITMAP>(source));
        EXPECT_TRUE(bitmap.IsFailed());
        EXPECT_FALSE(IsLiveBitmap(old));
    }
    // Released only after the loop, because the device context is itself one of the sources.
    ReleaseDC(nullptr, screen);
}

TEST(BitmapCloneFrom, ObjectsThatAreNoBitmapLeaveTheObjectEmpty) {
    // GetObjectW answers for these too, and their first fields read as a width and a height (a font
    // of width 40 and escapement 30 would give a 40x30 image): only a bitmap may be copied.
    HFONT font = CreateFontW(12, 40, 30, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"DejaVu Sans");
    // Read as a bitmap, this font would have width 4 and height 450, again a plausible size. The
    // negative height falls in the field before those two, so checking the dimensions alone would
    // not reject it.
    HFONT narrow = CreateFontW(-9, 4, 450, 450, FW_BOLD, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"DejaVu Sans");
    const HGDIOBJ sources[] = {font, narrow};
    for (HGDIOBJ source : sources) {
        ASSERT_NE(source, nullptr);
        CDibBitmap bitmap;
        ASSERT_TRUE(bitmap.Create(2, 2));
        HBITMAP old = bitmap.GetHandle();
        bitmap.CloneFrom(static_cast<HBITMAP>(source));
        EXPECT_TRUE(bitmap.IsFailed());
        EXPECT_FALSE(IsLiveBitmap(old));
        EXPECT_NE(GetObjectType(source), 0u) << "the source stays the caller's";
        // Deleted by the test, as CloneFrom must leave a rejected source alive too.
        DeleteObject(source);
    }
}

// Passing the object's own handle is not treated as a request to keep the image. The section is
// deleted and the object ends up empty, unlike self-assignment, which preserves it.
TEST(BitmapCloneFrom, OwnHandleEmptiesTheObject) {
    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(4, 4));
    HBITMAP own = bitmap.GetHandle();
    bitmap.CloneFrom(own);
    EXPECT_TRUE(bitmap.IsFailed());
    EXPECT_FALSE(IsLiveBitmap(own));
}

TEST(BitmapCloneFrom, ConvertsA24BitSectionUpright) {
    void* bits = nullptr;
    HBITMAP source = MakeSection(10, 7, 24, &bits);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(bits, nullptr);
    // 24-bit rows are padded to 32 bytes (10 * 3 = 30). Memory row 0 is the bottom row (y = 6).
    const int stride = 32;
    uint8_t* p = static_cast<uint8_t*>(bits);
    for (int row = 0; row < 7; ++row)
        for (int x = 0; x < 10; ++x) {
            p[row * stride + 3 * x + 0] = static_cast<uint8_t>(x);     // blue
            p[row * stride + 3 * x + 1] = static_cast<uint8_t>(row);   // green
            p[row * stride + 3 * x + 2] = static_cast<uint8_t>(0xA0);  // red
        }

    CDibBitmap bitmap;
    // Set before the clone to show that the flag survives it.
    bitmap.SetAlpha(true);
    bitmap.CloneFrom(source);
    ASSERT_FALSE(bitmap.IsFailed());
    SIZE size{};
    ASSERT_TRUE(bitmap.GetBitmapSize(size));
    EXPECT_EQ(size.cx, 10);
    EXPECT_EQ(size.cy, 7);
    // The result has 32 bits per pixel whatever the source had: 10 * 7 * 4 = 280 bytes, without
    // the source's row padding.
    EXPECT_EQ(bitmap.GetDibByteSize(), 280);
    EXPECT_TRUE(bitmap.HasAlphaChannel());  // CloneFrom does not touch the flag
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            const uint32_t pixel = PixelAt(bitmap, x, y);
            // Green holds the memory row, and image row y is memory row 6 - y, so an upside-down
            // copy would fail. For x = 3, y = 0 the value is 0xA00603. The mask drops the top
            // byte, for which a 24-bit source has no data.
            EXPECT_EQ(pixel & 0xFFFFFFu, 0xA00000u | (static_cast<uint32_t>(6 - y) << 8) | static_cast<uint32_t>(x))
                << "at " << x << "," << y;
        }
    EXPECT_TRUE(IsLiveBitmap(source));  // the source stays the caller's
    EXPECT_TRUE(DeleteObject(source));
}

// For a source that already has 32 bits per pixel the fourth byte is kept as well, hence the
// comparison of whole buffers rather than masked pixels.
TEST(BitmapCloneFrom, CopiesA32BitSectionWithAlpha) {
    CDibBitmap original;
    ASSERT_TRUE(original.Create(5, 3));
    dibtest::FillPattern(original, 7);
    CDibBitmap clone;
    clone.CloneFrom(original.GetHandle());
    ASSERT_FALSE(clone.IsFailed());
    EXPECT_EQ(dibtest::Bytes(clone), dibtest::Bytes(original));
}

TEST(BitmapCloneFrom, CopiesADeviceDependentBitmap) {
    HDC screen = GetDC(nullptr);
    HBITMAP ddb = CreateCompatibleBitmap(screen, 6, 4);
    // The screen context is needed only to choose the bitmap's format, so it can be released
    // before the bitmap is used.
    ReleaseDC(nullptr, screen);
    ASSERT_NE(ddb, nullptr);
    CDibBitmap bitmap;
    bitmap.CloneFrom(ddb);
    ASSERT_FALSE(bitmap.IsFailed());
    SIZE size{};
    ASSERT_TRUE(bitmap.GetBitmapSize(size));
    EXPECT_EQ(size.cx, 6);
    EXPECT_EQ(size.cy, 4);
    // Only the colours are compared; the fourth byte is left out.
    EXPECT_EQ(PixelAt(bitmap, 0, 0) & 0xFFFFFFu, 0u);  // a new bitmap is black
    EXPECT_TRUE(DeleteObject(ddb));
}

TEST(BitmapCopy, CopyDuplicatesImageAndAlpha) {
    CDibBitmap original;
    ASSERT_TRUE(original.Create(4, 3));
    dibtest::FillPattern(original, 1);
    original.SetAlpha(true);

    // A copy gets a section of its own, so each object can delete its handle without affecting the
    // other.
    CDibBitmap copy(original);
    ASSERT_FALSE(copy.IsFailed());
    EXPECT_NE(copy.GetHandle(), original.GetHandle());
    EXPECT_NE(copy.GetDibData(), original.GetDibData());
    EXPECT_EQ(dibtest::Bytes(copy), dibtest::Bytes(original));
    EXPECT_TRUE(copy.HasAlphaChannel());

    // Independent afterwards.
    dibtest::SetPixelAt(copy, 0, 0, 0xDEADBEEFu);
    EXPECT_NE(PixelAt(original, 0, 0), 0xDEADBEEFu);

    CDibBitmap assigned;
    // Starts with an image so that the assignment has a section to replace, and the saved handle
    // shows it was deleted.
    ASSERT_TRUE(assigned.Create(1, 1));
    HBITMAP replaced = assigned.GetHandle();
    assigned = original;
    EXPECT_EQ(dibtest::Bytes(assigned), dibtest::Bytes(original));
    EXPECT_FALSE(IsLiveBitmap(replaced));

    assigned = assigned;  // self-assignment keeps the image
    EXPECT_EQ(dibtest::Bytes(assigned), dibtest::Bytes(original));
}

// Copying an empty object succeeds in copying that state: the target gives up its section and
// still takes over the alpha flag.
TEST(BitmapCopy, CopyOfEmptyIsEmpty) {
    CDibBitmap empty;
    empty.SetAlpha(true);
    CDibBitmap target;
    ASSERT_TRUE(target.Create(2, 2));
    HBITMAP old = target.GetHandle();
    target = empty;
    EXPECT_TRUE(target.IsFailed());
    EXPECT_TRUE(target.HasAlphaChannel());
    EXPECT_FALSE(IsLiveBitmap(old));
    CDibBitmap constructed(empty);
    EXPECT_TRUE(constructed.IsFailed());
}

TEST(BitmapCopy, MoveHandsTheSectionOver) {
    CDibBitmap original;
    ASSERT_TRUE(original.Create(3, 3));
    dibtest::FillPattern(original, 2);
    original.SetAlpha(true);
    HBITMAP handle = original.GetHandle();
    // Taken before the move, since the original has no pixels to read afterwards.
    const auto bytes = dibtest::Bytes(original);

    CDibBitmap moved(std::move(original));
    // The same handle means the section itself changed owner and no pixels were duplicated.
    EXPECT_EQ(moved.GetHandle(), handle);
    EXPECT_EQ(dibtest::Bytes(moved), bytes);
    EXPECT_TRUE(moved.HasAlphaChannel());
    EXPECT_TRUE(original.IsFailed());  // NOLINT(bugprone-use-after-move): the moved-from state is defined

    CDibBitmap target;
    ASSERT_TRUE(target.Create(1, 1));
    HBITMAP replaced = target.GetHandle();
    // Move assignment has two duties: delete the section the target held, and empty the object
    // moved from so that only one owner will delete the handle.
    target = std::move(moved);
    EXPECT_EQ(target.GetHandle(), handle);
    EXPECT_FALSE(IsLiveBitmap(replaced));
    EXPECT_TRUE(moved.IsFailed());  // NOLINT(bugprone-use-after-move)
    // The section has passed through two moves and must still be alive, owned by the last target.
    EXPECT_TRUE(IsLiveBitmap(handle));
}

// Checks that assignment compiles for these classes and returns a reference to its left operand,
// as chained assignments expect.
TEST(StatelessClasses, AssignmentDoesNothing) {
    DibNS::CDibDrawAction a, b;
    EXPECT_EQ(&(a = b), &a);
    DibNS::CDibLoader c, d;
    EXPECT_EQ(&(c = d), &c);
}
