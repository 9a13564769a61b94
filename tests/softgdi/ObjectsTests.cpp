// softgdi's object model: handle validation, selection rules and live-object counts.
#include <softgdi/diagnostics.h>
#include <softgdi/windows.h>

#include "objects/Objects.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using dibtest::MakeSection;

// Handle values no call may trust: made up, or of the wrong kind once cast.
std::vector<HGDIOBJ> BogusHandles() {
    // Null is not in this list, and the last two entries are the same all-ones value, because
    // INVALID_HANDLE_VALUE is -1 cast to a pointer.
    return {reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(1)),
            reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0xDEADBEEF)),
            reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0xFFFFFFF7)),
            reinterpret_cast<HGDIOBJ>(~static_cast<uintptr_t>(0)), INVALID_HANDLE_VALUE};
}

}  // namespace

// Creates one object of each kind, deletes them, then passes the stale bitmap and DC handles back
// in. The expected failure value differs by call: 0, FALSE, null, CLR_INVALID or ERROR.
TEST(SoftgdiHandles, DeletedHandlesFailEveryCall) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = MakeSection(4, 4);
    HRGN region = CreateRectRgn(0, 0, 2, 2);
    ASSERT_TRUE(dc && bitmap && region);
    ASSERT_TRUE(DeleteObject(bitmap));
    ASSERT_TRUE(DeleteObject(region));
    ASSERT_TRUE(DeleteDC(dc));

    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(GetObjectType(dc), 0u);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteDC(dc));
    // The stock brush is a valid object to select, so the null result must come from the dead DC.
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), nullptr);
    EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
    // On a live DC a null region is accepted and removes the clip, so ERROR here can come from
    // nothing but the deleted DC.
    EXPECT_EQ(SelectClipRgn(dc, nullptr), ERROR);
    BITMAP bm;
    EXPECT_EQ(GetObjectW(bitmap, sizeof bm, &bm), 0);

    // A new object does not answer to the old handle, even if it reuses storage.
    HBITMAP fresh = MakeSection(4, 4);
    // The new section has the size of the deleted one, which makes reuse of its storage likely.
    // Equal handles would let a stale handle reach the new object.
    EXPECT_NE(fresh, bitmap);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    DeleteObject(fresh);
}

TEST(SoftgdiHandles, WrongKindAndBogusHandlesAreRefused) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = MakeSection(2, 2);
    HRGN region = CreateRectRgn(0, 0, 1, 1);

    // A bitmap where a DC is expected, a DC where an object to select is expected.
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(bitmap), region), nullptr);
    EXPECT_EQ(SetTextColor(reinterpret_cast<HDC>(bitmap), 0), CLR_INVALID);
    EXPECT_EQ(SelectObject(dc, dc), nullptr);
    EXPECT_FALSE(DeleteObject(dc));  // DCs go through DeleteDC
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(bitmap)));
    EXPECT_EQ(SelectClipRgn(dc, reinterpret_cast<HRGN>(bitmap)), ERROR);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    EXPECT_EQ(GetDIBits(dc, reinterpret_cast<HBITMAP>(region), 0, 1, nullptr, &info, DIB_RGB_COLORS), 0);

    // Each value is tried both as a DC and as an object. The other argument is a live dc or bitmap
    // where one is needed, so a refusal can be pinned on the bogus handle.
    for (HGDIOBJ bogus : BogusHandles()) {
        EXPECT_EQ(GetObjectType(bogus), 0u);
        EXPECT_FALSE(DeleteObject(bogus));
        EXPECT_FALSE(DeleteDC(static_cast<HDC>(bogus)));
        EXPECT_EQ(SelectObject(static_cast<HDC>(bogus), bitmap), nullptr);
        EXPECT_EQ(SelectObject(dc, bogus), nullptr);
        EXPECT_EQ(GetBkColor(static_cast<HDC>(bogus)), CLR_INVALID);
        EXPECT_EQ(ReleaseDC(nullptr, static_cast<HDC>(bogus)), 0);
        BITMAP bm;
        EXPECT_EQ(GetObjectW(bogus, sizeof bm, &bm), 0);
    }
    DeleteObject(region);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Follows one section from first to second and back. Each step depends on the one before: the
// refused calls must leave the section in first, and DeleteDC must free it from second.
TEST(SoftgdiSelection, ASectionSitsInOneDCAtATime) {
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HBITMAP section = MakeSection(3, 3);

    // SelectObject returns the object it replaces. Keep it, since putting it back is how the
    // section is later taken out of this DC.
    HGDIOBJ defaultBitmap = SelectObject(first, section);
    ASSERT_NE(defaultBitmap, nullptr);
    EXPECT_EQ(defaultBitmap, softgdi::DefaultBitmap());  // shared by every new memory DC
    EXPECT_EQ(GetCurrentObject(second, OBJ_BITMAP), defaultBitmap);

    EXPECT_EQ(SelectObject(second, section), nullptr);
    // Read straight after the refused select, before another call can replace the thread's last
    // error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetCurrentObject(second, OBJ_BITMAP), defaultBitmap);
    // The previous object is the section itself, so that is what comes back. The one-DC rule does
    // not count the DC that already holds it.
    EXPECT_EQ(SelectObject(first, section), section);  // selecting it again is a no-op

    // Selected objects cannot be deleted; once deselected they can.
    EXPECT_FALSE(DeleteObject(section));
    EXPECT_EQ(GetObjectType(section), static_cast<DWORD>(OBJ_BITMAP));
    // Getting the section back here also shows that neither the refused select into second nor the
    // refused delete moved it.
    EXPECT_EQ(SelectObject(first, defaultBitmap), section);
    EXPECT_NE(SelectObject(second, section), nullptr);

    // Deleting the DC releases its bitmap, which then may go elsewhere or be deleted.
    EXPECT_TRUE(DeleteDC(second));
    // This succeeds only if DeleteDC let go of the section, as nothing deselected it from second
    // by hand.
    EXPECT_NE(SelectObject(first, section), nullptr);
    SelectObject(first, defaultBitmap);
    EXPECT_TRUE(DeleteObject(section));

    // Stock objects survive a delete.
    EXPECT_TRUE(DeleteObject(defaultBitmap));
    // The delete above reports success, yet the handle still names a bitmap. Code may therefore
    // pass stock objects to DeleteObject without checking for them.
    EXPECT_EQ(GetObjectType(defaultBitmap), static_cast<DWORD>(OBJ_BITMAP));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
    DeleteDC(first);
}

// Threads race to select one section into DCs of their own and to delete it while it is in one: the section
// is never in two DCs at once, and a delete succeeds only when it is in none.
TEST(SoftgdiSelection, ASectionSitsInOneDCAtATimeAcrossThreads) {
    HBITMAP section = MakeSection(4, 4);
    // holders counts the threads that are between a successful select and the matching deselect.
    // The other two count broken rules and must end at 0.
    std::atomic<int> holders{0}, overlaps{0}, wrongDeletes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            HDC dc = CreateCompatibleDC(nullptr);
            for (int i = 0; i < 2000; ++i) {
                HGDIOBJ previous = SelectObject(dc, section);
                // Null means another thread has the section in its DC. The turn is skipped rather
                // than waited for, so the number of successful selects varies from run to run.
                if (!previous) continue;
                // fetch_add returns the count before the addition: 0 for a lone holder. A second
                // thread let in at the same time would read 1 and record an overlap.
                if (holders.fetch_add(1) != 0) ++overlaps;
                // The section is in this thread's own DC at this point, so a delete that succeeds
                // is wrong whatever the other threads do.
                if (DeleteObject(section)) ++wrongDeletes;
                // Must come before the deselect. Once the section leaves this DC another thread
                // may select it at once, and a count still at 1 would be taken for an overlap.
                holders.fetch_sub(1);
                SelectObject(dc, previous);
            }
            DeleteDC(dc);
        });
    // Every thread has put its previous bitmap back by the time it ends, so after the joins the
    // section is in no DC and the final delete must succeed.
    for (auto& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(wrongDeletes.load(), 0);
    EXPECT_TRUE(DeleteObject(section));
}

// A screen DC reports OBJ_DC, a memory DC OBJ_MEMDC, and a bitmap is refused by the former. The
// refused selects leave the section free to be deleted at the end.
TEST(SoftgdiSelection, BitmapsGoOnlyIntoMemoryDCs) {
    HDC screen = GetDC(nullptr);
    HBITMAP section = MakeSection(2, 2);
    EXPECT_EQ(GetObjectType(screen), static_cast<DWORD>(OBJ_DC));
    EXPECT_EQ(SelectObject(screen, section), nullptr);
    EXPECT_EQ(SelectObject(nullptr, section), nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    // The first release ended the handle's life, so a second one finds no DC and returns 0.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
    DeleteObject(section);
}

TEST(SoftgdiCounts, EveryCreationIsCountedUntilDeleted) {
    // Other objects may already be alive in the process, so the checks compare with these starting
    // counts instead of fixed numbers.
    const int dcs = softgdi_live_objects(OBJ_MEMDC);
    const int screens = softgdi_live_objects(OBJ_DC);
    const int bitmaps = softgdi_live_objects(OBJ_BITMAP);
    const int regions = softgdi_live_objects(OBJ_REGION);
    const int total = softgdi_live_objects_total();

    HDC dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP a = MakeSection(1, 1);
    HBITMAP b = CreateCompatibleBitmap(screen, 2, 2);
    HRGN r = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(softgdi_live_objects(OBJ_MEMDC), dcs + 1);
    EXPECT_EQ(softgdi_live_objects(OBJ_DC), screens + 1);
    EXPECT_EQ(softgdi_live_objects(OBJ_BITMAP), bitmaps + 2);
    EXPECT_EQ(softgdi_live_objects(OBJ_REGION), regions + 1);
    // Two DCs, two bitmaps and one region make five. The default bitmap that the memory DC holds
    // adds nothing.
    EXPECT_EQ(softgdi_live_objects_total(), total + 5);

    GetStockObject(WHITE_BRUSH);  // stock objects are not counted
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(r);
    ReleaseDC(nullptr, screen);
    DeleteDC(dc);
    EXPECT_EQ(softgdi_live_objects_total(), total);
    // Neither 0 nor 99 is an object type, and such a query gives 0 instead of an error value.
    EXPECT_EQ(softgdi_live_objects(0), 0);
    EXPECT_EQ(softgdi_live_objects(99), 0);
}

TEST(SoftgdiSections, SizesAndLayouts) {
    // A negative height asks for a top-down section, but a width must be positive. INT_MIN has no
    // positive counterpart in an int. 46341 x 46341 is 2147488281 pixels, above INT_MAX even
    // before the 4 bytes each, and 536870912 x 4 is 2147483648 bytes, one more than INT_MAX.
    const struct {
        int width, height, bitCount;
        bool made;
    } cases[] = {
        {5, 3, 32, true},          {5, -3, 32, true},   {5, 3, 24, true},        {0, 3, 32, false},
        {3, 0, 32, false},         {-10, 5, 32, false}, {1, INT_MIN, 32, false}, {46341, 46341, 32, false},
        {536870912, 1, 32, false}, {5, 3, 16, false},   {5, 3, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bitCount);
        void* bits = nullptr;
        HBITMAP section = MakeSection(c.width, c.height, c.bitCount, &bits);
        EXPECT_EQ(section != nullptr, c.made);
        // bits starts null, so a refused size must leave the caller without a pixel pointer as
        // well as without a handle.
        EXPECT_EQ(bits != nullptr, c.made);
        if (!section) continue;
        DIBSECTION ds;
        ASSERT_EQ(GetObjectW(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmBits, bits);
        // The INT_MIN case is expected to be refused above, so the negation has no overflow to
        // fear.
        EXPECT_EQ(ds.dsBm.bmHeight, c.height < 0 ? -c.height : c.height);
        EXPECT_EQ(ds.dsBmih.biHeight, ds.dsBm.bmHeight);  // positive for top-down sections too
        EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bitCount);
        DeleteObject(section);
    }
}

TEST(SoftgdiSections, NewPixelsAreZeroAndRowsFollowTheOrientation) {
    for (int height : {3, -3}) {
        void* bits = nullptr;
        HBITMAP section = MakeSection(2, height, 32, &bits);
        ASSERT_NE(section, nullptr);
        // Rows of 32-bit pixels need no padding, so the 2 x 3 pixels are six consecutive values.
        const uint32_t* pixels = static_cast<const uint32_t*>(bits);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(pixels[i], 0u);
        // The internal object is looked up because Row is not reachable through the handle. With
        // rows of 2 x 4 = 8 bytes, the top row starts at byte 16 for height 3 and at byte 0 for
        // height -3.
        auto object = softgdi::LookupAs<softgdi::Bitmap>(section, OBJ_BITMAP);
        ASSERT_TRUE(object);
        // Row(0) is the top row: the first memory row of a top-down section, the last of a bottom-up one.
        EXPECT_EQ(object->Row(0), static_cast<uint8_t*>(bits) + (height < 0 ? 0 : 2 * 8));
        DeleteObject(section);
    }
}

TEST(SoftgdiGetDIBits, ConvertsEveryDepthTo32Bits) {
    HDC screen = GetDC(nullptr);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2;
    // A positive height asks for bottom-up output: out[0] and out[1] are the bottom row, out[2]
    // and out[3] the top row.
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    uint32_t out[4];

    // 24 bits: alpha becomes 0, rows keep the bottom-up order.
    void* bits = nullptr;
    HBITMAP rgb = MakeSection(2, 2, 24, &bits);
    // Two 3-byte pixels take 6 bytes, padded to 8 per row. Bytes are stored blue, green, red, so
    // 0x11, 0x22, 0x33 reads back as 0x00332211.
    const uint8_t rows[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0, 0};
    memcpy(bits, rows, sizeof rows);
    // The filler is not zero, so a zero alpha byte in the result must have been written by the
    // call.
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(GetDIBits(screen, rgb, 0, 2, out, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(out[0], 0x00332211u);
    EXPECT_EQ(out[1], 0x00665544u);
    EXPECT_EQ(out[2], 0x00998877u);
    EXPECT_EQ(out[3], 0x00CCBBAAu);

    // A top-down request flips the rows.
    info.bmiHeader.biHeight = -2;
    EXPECT_EQ(GetDIBits(screen, rgb, 0, 2, out, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(out[0], 0x00998877u);
    EXPECT_EQ(out[2], 0x00332211u);
    // Back to bottom-up output, which the indices in the 1-bit checks rely on.
    info.bmiHeader.biHeight = 2;

    // 1 bit: 0 black, 1 white. Rows of a CreateBitmap bitmap are top-down, WORD-aligned.
    const uint8_t mono[4] = {0x80, 0, 0x40, 0};
    // The highest bit is the leftmost pixel: 0x80 makes x 0 white in the top row, 0x40 makes x 1
    // white in the row below. The second byte of each row is padding.
    HBITMAP bw = CreateBitmap(2, 2, 1, 1, mono);
    ASSERT_NE(bw, nullptr);
    EXPECT_EQ(GetDIBits(screen, bw, 0, 2, out, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(out[2], 0x00FFFFFFu);  // top row, x 0
    EXPECT_EQ(out[3], 0u);
    EXPECT_EQ(out[0], 0u);  // bottom row, x 1 is white
    EXPECT_EQ(out[1], 0x00FFFFFFu);

    // A query fills in the header; a bad bitmap gives 0.
    BITMAPINFO query;
    memset(&query, 0, sizeof query);
    query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With no buffer and biBitCount at 0, the call describes the bitmap instead of copying pixels,
    // so the depth comes back as the section's own 24.
    EXPECT_EQ(GetDIBits(screen, rgb, 0, 2, nullptr, &query, DIB_RGB_COLORS), 2);
    EXPECT_EQ(query.bmiHeader.biBitCount, 24);
    EXPECT_EQ(query.bmiHeader.biWidth, 2);
    EXPECT_EQ(GetDIBits(screen, nullptr, 0, 2, out, &info, DIB_RGB_COLORS), 0);

    DeleteObject(rgb);
    DeleteObject(bw);
    ReleaseDC(nullptr, screen);
}

TEST(SoftgdiDCs, DefaultsOfANewMemoryDC) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(GetTextColor(dc), 0x00000000u);
    EXPECT_EQ(GetBkColor(dc), 0x00FFFFFFu);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    // Comparing handles works because GetStockObject gives the same handle for the same stock
    // object each time.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));

    // Setters return the previous value; invalid modes are refused and change nothing.
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, 7), 0);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
    // The valid modes run from 1 to 4, so 0 and 5 are the nearest values on either side.
    EXPECT_EQ(SetStretchBltMode(dc, 0), 0);
    EXPECT_EQ(SetStretchBltMode(dc, 5), 0);
    EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR);
    EXPECT_EQ(SetTextColor(dc, 0x123456), 0u);
    EXPECT_EQ(GetTextColor(dc), 0x123456u);
    DeleteDC(dc);
}

TEST(SoftgdiRegions, TheDCKeepsItsOwnCopy) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP section = MakeSection(100, 30);
    HGDIOBJ old = SelectObject(dc, section);
    RECT box;
    // With no clip region set, the clip box is the whole surface of the selected bitmap, here 100
    // x 30.
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // EqualRect needs an address, and the temporary vector supplies one that lasts until the end
    // of the full expression.
    EXPECT_TRUE(EqualRect(&box, std::vector<RECT>{{0, 0, 100, 30}}.data()));

    HRGN region = CreateRectRgn(25, 0, 10, 30);  // inverted: normalised
    EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
    // Deleted before the clip is read back, so the box below can come from nothing but the DC's
    // own copy.
    DeleteObject(region);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    const RECT expected{10, 0, 25, 30};
    EXPECT_TRUE(EqualRect(&box, &expected));

    EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 100);
    // The section must leave the DC first, because a selected bitmap cannot be deleted.
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
}

TEST(SoftgdiRects, EmptinessAndEquality) {
    // A rectangle is empty when right <= left or bottom <= top. The last case is why edges must be
    // compared, not subtracted: INT_MAX - INT_MIN does not fit in an int, and a wrapped -1 would
    // look empty.
    const struct {
        RECT r;
        bool empty;
    } cases[] = {{{0, 0, 1, 1}, false},
                 {{0, 0, 0, 1}, true},
                 {{0, 0, 1, 0}, true},
                 {{5, 5, 4, 6}, true},
                 {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, false}};
    for (const auto& c : cases) EXPECT_EQ(IsRectEmpty(&c.r) != 0, c.empty);
    EXPECT_TRUE(IsRectEmpty(nullptr));
    RECT a, b;
    SetRect(&a, 1, 2, 3, 4);
    SetRect(&b, 1, 2, 3, 4);
    EXPECT_TRUE(EqualRect(&a, &b));
    b.bottom = 5;
    EXPECT_FALSE(EqualRect(&a, &b));
}
