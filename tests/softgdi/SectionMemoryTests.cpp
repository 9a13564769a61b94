// Section memory: freed pixel memory is reused, yet every CreateDIBSection still starts at zero; the
// cache stays within its limits; blocks are aligned so that two bitmaps' rows are never a few bytes
// apart modulo a page.
#include <softgdi/diagnostics.h>
#include <softgdi/sections.h>
#include <softgdi/windows.h>

#include "objects/SectionMemory.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using dibtest::SectionInfo;

// Makes a section by either creation call. On failure *bits becomes null along with the returned
// handle. With zeroed false the pixels hold no promised value, so callers write them before
// reading.
HBITMAP Section(int width, int height, uint8_t** bits, bool zeroed = true) {
    const BITMAPINFO info = SectionInfo(width, height);
    void* memory = nullptr;
    HBITMAP handle = zeroed ? CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0)
                            : softgdi_create_dib_section_for_overwrite(nullptr, &info, DIB_RGB_COLORS, &memory);
    *bits = static_cast<uint8_t*>(memory);
    return handle;
}

bool AllZero(const uint8_t* bits, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        if (bits[i] != 0) return false;
    return true;
}

// Below the mapped size, a mapped block in 64 KiB units, one of whole huge pages.
struct SizeCase {
    int width, height;
};
// At 4 bytes a pixel these take 2244, 360000, 8294400 and 4004000 bytes. None is a multiple of 64
// KiB, so rounding up is exercised too.
const SizeCase kSizes[] = {{33, 17}, {300, 300}, {1920, 1080}, {1000, 1001}};

}  // namespace

TEST(SoftgdiSectionMemory, NewSectionsAreZeroAfterDirtyOnesOfTheSameSize) {
    for (const SizeCase& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const size_t bytes = static_cast<size_t>(size.width) * size.height * 4;
        for (int round = 0; round < 3; ++round) {
            uint8_t* dirty = nullptr;
            // Round 1 takes the dirty section from the overwrite call, so memory that passed
            // through that path is also checked for zeroing on its next use.
            HBITMAP old = Section(size.width, size.height, &dirty, round != 1);
            ASSERT_NE(old, nullptr);
            memset(dirty, 0xA5, bytes);
            // The delete must come before the next creation. While the old section lives, the new
            // one cannot get its memory and the test would prove nothing about reuse.
            ASSERT_TRUE(DeleteObject(old));
            uint8_t* bits = nullptr;
            HBITMAP fresh = Section(size.width, size.height, &bits);
            ASSERT_NE(fresh, nullptr);
            EXPECT_TRUE(AllZero(bits, bytes));
            memset(bits, 0x5A, bytes);  // dirty for the next round
            ASSERT_TRUE(DeleteObject(fresh));
        }
    }
    // Empties the cache so that blocks kept by this test do not carry over into the next one.
    softgdi_release_cached_sections();
}

TEST(SoftgdiSectionMemory, SectionsForOverwriteAreOrdinarySections) {
    const int before = softgdi_live_objects(OBJ_BITMAP);
    for (const SizeCase& size : kSizes) {
        uint8_t* bits = nullptr;
        HBITMAP section = Section(size.width, size.height, &bits, false);
        ASSERT_NE(section, nullptr);
        ASSERT_NE(bits, nullptr);
        const size_t bytes = static_cast<size_t>(size.width) * size.height * 4;
        // Written before anything reads it, since a section for overwrite may start with any
        // contents.
        memset(bits, 0x7F, bytes);
        DIBSECTION ds;
        ASSERT_EQ(GetObjectW(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmBits, bits);
        EXPECT_EQ(ds.dsBm.bmWidth, size.width);
        EXPECT_EQ(ds.dsBm.bmHeight, size.height);
        EXPECT_EQ(ds.dsBmih.biSizeImage, bytes);
        HDC dc = CreateCompatibleDC(nullptr);
        BITMAPINFO row = SectionInfo(size.width, 1);
        std::vector<uint32_t> line(static_cast<size_t>(size.width));
        // Asks for a single scan line through a header of height 1, so line needs room for just
        // one row.
        EXPECT_EQ(GetDIBits(dc, section, 0, 1, line.data(), &row, DIB_RGB_COLORS), 1);
        // Four 0x7F bytes make this value. The top byte is kept too, unlike the alpha of 0 that a
        // 24-bit source gives.
        EXPECT_EQ(line.back(), 0x7F7F7F7Fu);
        DeleteDC(dc);
        EXPECT_EQ(softgdi_live_objects(OBJ_BITMAP), before + 1);
        EXPECT_TRUE(DeleteObject(section));
    }
    EXPECT_EQ(softgdi_live_objects(OBJ_BITMAP), before);
    // Refused as CreateDIBSection refuses.
    BITMAPINFO bad = SectionInfo(0, 5);
    // Starts as a non-null address, so the null found after the refusal must have been stored by
    // the call.
    void* bits = &bad;
    EXPECT_EQ(softgdi_create_dib_section_for_overwrite(nullptr, &bad, DIB_RGB_COLORS, &bits), nullptr);
    EXPECT_EQ(bits, nullptr);
    bad = SectionInfo(46341, 46341);
    EXPECT_EQ(softgdi_create_dib_section_for_overwrite(nullptr, &bad, DIB_RGB_COLORS, &bits), nullptr);
    EXPECT_EQ(softgdi_create_dib_section_for_overwrite(nullptr, nullptr, DIB_RGB_COLORS, &bits), nullptr);
    softgdi_release_cached_sections();
}

TEST(SoftgdiSectionMemory, CacheStaysWithinItsLimitsAndEmptiesOnRequest) {
    // Blocks left by earlier tests would count towards the byte totals below, so the test starts
    // from an empty cache.
    softgdi_release_cached_sections();
    EXPECT_EQ(softgdi_cached_section_bytes(), 0u);
    // More distinct size classes than the cache keeps, one section each, all deleted.
    std::vector<HBITMAP> sections;
    for (int i = 0; i < static_cast<int>(softgdi::kPixelCacheBlocks) * 2; ++i) {
        uint8_t* bits = nullptr;
        // Each step adds 64 rows of 2048 bytes, or 128 KiB, so no two sections have the same size.
        // All stay alive until the loop is done, so none is built from another's freed block.
        sections.push_back(Section(512, 256 + 64 * i, &bits));
        ASSERT_NE(sections.back(), nullptr);
    }
    size_t asked = 0;
    for (HBITMAP s : sections) {
        DIBSECTION ds;
        GetObjectW(s, sizeof ds, &ds);
        // The size has to be read before the delete, after which the handle no longer answers.
        asked += ds.dsBmih.biSizeImage;
        DeleteObject(s);
    }
    EXPECT_GT(softgdi_cached_section_bytes(), 0u);
    // Strictly less than was freed: the cache must have given up some blocks rather than keeping
    // them all.
    EXPECT_LT(softgdi_cached_section_bytes(), asked);
    EXPECT_LE(softgdi_cached_section_bytes(), softgdi::kPixelCacheBytes);
    // Two sections that together pass the byte limit: the older one goes.
    const int tall = static_cast<int>(softgdi::kPixelCacheBytes / 4 / 4096 * 3 / 4);
    uint8_t* bits = nullptr;
    // tall is three quarters of the rows that would fill the limit at 4096 x 4 bytes each, and b
    // is 512 rows, or 8 MiB, shorter. With a limit of 64 MiB, for instance, that would be 48 and
    // 40 MiB: each fits alone, but not both.
    HBITMAP a = Section(4096, tall, &bits, false);
    HBITMAP b = Section(4096, tall - 512, &bits, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    DeleteObject(a);
    DeleteObject(b);
    EXPECT_LE(softgdi_cached_section_bytes(), softgdi::kPixelCacheBytes);
    softgdi_release_cached_sections();
    EXPECT_EQ(softgdi_cached_section_bytes(), 0u);
}

TEST(SoftgdiSectionMemory, PixelsAreAlignedSoRowsNeverSitAFewBytesApart) {
    std::vector<HBITMAP> sections;
    std::vector<uintptr_t> addresses;
    for (const SizeCase& size : kSizes) {
        for (int copy = 0; copy < 2; ++copy) {
            uint8_t* bits = nullptr;
            sections.push_back(Section(size.width, size.height, &bits));
            addresses.push_back(reinterpret_cast<uintptr_t>(bits));
        }
    }
    for (uintptr_t a : addresses)
        for (uintptr_t b : addresses) {
            // When a is below b the unsigned subtraction wraps, but 4096 divides the wrapped
            // range, so the remainder stays right: 64 bytes below gives 4032, which passes, while
            // 16 below gives 4080, which fails. An address compared with itself gives 0.
            const uintptr_t apart = (a - b) % 4096;
            EXPECT_TRUE(apart == 0 || (apart >= 64 && apart <= 4096 - 64)) << apart;
        }
    for (HBITMAP s : sections) DeleteObject(s);
    softgdi_release_cached_sections();
}

TEST(SoftgdiSectionMemory, ThreadsMakingAndDeletingSectionsAlwaysGetZeroedMemory) {
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    // One slot per thread, each written by its own thread alone, so no lock is needed. The slots
    // are read after the joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 40; ++i) {
                // Heights cycle through 128, 256 and 384, shifted by t. The threads therefore
                // share three sizes, and a block freed by one may be handed to another.
                const int width = 512, height = 128 + 128 * ((i + t) % 3);
                uint8_t* bits = nullptr;
                HBITMAP s = Section(width, height, &bits, i % 2 == 0);
                if (!s) {
                    ++failures[t];
                    continue;
                }
                // Odd turns use the overwrite call, which promises no contents, so the zero check
                // applies to even turns.
                if (i % 2 == 0 && !AllZero(bits, static_cast<size_t>(width) * height * 4)) ++failures[t];
                // Leaves the memory dirty before it is freed, so a block reused without clearing
                // would show up in a later zero check.
                memset(bits, 0xFF, static_cast<size_t>(width) * height * 4);
                DeleteObject(s);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    softgdi_release_cached_sections();
}
