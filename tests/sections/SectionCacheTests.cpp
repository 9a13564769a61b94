// Sections kept for reuse: a released section of the same size comes back, cleared for Create and as it was
// for an operation that writes every pixel; lent or detached sections never enter; the limits hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "DibModule.h"

using namespace DibNS;

namespace {

struct CacheState {
    int count;
    int64_t bytes;
};

CacheState Kept() {
    CacheState s{};
    CDibBitmap::GetSectionCacheState(nullptr, nullptr, &s.count, &s.bytes);
    return s;
}

void Fill(CDibBitmap& b, uint32_t value) {
    auto* p = static_cast<uint32_t*>(b.GetWriteDibData());
    for (int i = 0; i < b.GetDibByteSize() / 4; ++i) p[i] = value + static_cast<uint32_t>(i);
}

bool AllZero(const CDibBitmap& b) {
    const auto* p = static_cast<const uint8_t*>(b.GetDibData());
    for (int i = 0; i < b.GetDibByteSize(); ++i)
        if (p[i] != 0) return false;
    return true;
}

// Each test starts from an empty cache with the default limits and leaves it so.
class SectionCache : public ::testing::Test {
protected:
    void SetUp() override {
        CDibBitmap::SetSectionCacheLimits(CDibBitmap::kDefaultCachedSections, CDibBitmap::kDefaultCachedSectionBytes);
        CDibBitmap::ReleaseCachedSections();
    }
    void TearDown() override { SetUp(); }
};

}  // namespace

TEST_F(SectionCache, AReleasedSectionComesBackClearedForCreateAndAsItWasForACopy) {
    CDibBitmap a;
    ASSERT_TRUE(a.Create(40, 30));
    Fill(a, 0x11223344);
    const void* memory = a.GetDibData();
    a.Free();
    EXPECT_EQ(Kept().count, 1);
    EXPECT_EQ(Kept().bytes, 40 * 30 * 4);

    ASSERT_TRUE(a.Create(40, 30));
    EXPECT_EQ(a.GetDibData(), memory) << "the kept section is handed out again";
    EXPECT_TRUE(AllZero(a)) << "Create promises zeros";
    EXPECT_EQ(Kept().count, 0);

    CDibBitmap source, copy;
    ASSERT_TRUE(source.Create(40, 30));
    Fill(source, 0xA0B0C0D0);
    Fill(a, 0x55555555);
    a.Free();
    ASSERT_TRUE(CDibDrawAction::CloneTo(&copy, &source));
    EXPECT_EQ(copy.GetDibData(), memory);
    EXPECT_EQ(memcmp(copy.GetDibData(), source.GetDibData(), 40 * 30 * 4), 0);
    // The copy is a section of its own: drawing on it through the graphics services works as on a new one.
    RECT r{0, 0, 5, 5};
    CDibDrawAction::FillColor(&copy, &r, RGB(1, 2, 3));
    EXPECT_EQ(static_cast<const uint32_t*>(copy.GetDibData())[29 * 40] & 0xFFFFFF, 0x010203u);
}

TEST_F(SectionCache, OnlyTheSameWidthAndHeightAreReused) {
    CDibBitmap a;
    ASSERT_TRUE(a.Create(20, 10));
    const void* memory = a.GetDibData();
    a.Free();
    CDibBitmap b, c;
    ASSERT_TRUE(b.Create(10, 20));  // the same bytes, another shape
    EXPECT_NE(b.GetDibData(), memory);
    EXPECT_EQ(Kept().count, 1);
    SIZE size{};
    ASSERT_TRUE(b.GetBitmapSize(size));
    EXPECT_EQ(size.cx, 10);
    EXPECT_EQ(size.cy, 20);
}

TEST_F(SectionCache, LentAndDetachedSectionsAreNeverKept) {
    CDibBitmap lent;
    ASSERT_TRUE(lent.Create(16, 16));
    ASSERT_NE(lent.GetHandle(), nullptr);
    lent.Free();
    EXPECT_EQ(Kept().count, 0);

    // A new image in the same object may be kept again: the lent handle belonged to the old section.
    ASSERT_TRUE(lent.Create(16, 16));
    lent.Free();
    EXPECT_EQ(Kept().count, 1);
    CDibBitmap::ReleaseCachedSections();

    CDibBitmap detached;
    ASSERT_TRUE(detached.Create(16, 16));
    HBITMAP handle = detached.GetHandle();
    detached.Detach();
    detached.Free();
    EXPECT_EQ(Kept().count, 0);
    EXPECT_TRUE(DeleteObject(handle)) << "the detached section is the caller's to delete";

    // Moving a bitmap carries the mark with it.
    CDibBitmap moved;
    ASSERT_TRUE(moved.Create(16, 16));
    (void)moved.GetHandle();
    CDibBitmap target(std::move(moved));
    target.Free();
    EXPECT_EQ(Kept().count, 0);
}

TEST_F(SectionCache, TheLimitsEvictTheOldestAndZeroTurnsKeepingOff) {
    CDibBitmap::SetSectionCacheLimits(2, int64_t(1) << 30);
    std::vector<CDibBitmap> bitmaps(3);
    std::vector<const void*> memory;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(bitmaps[static_cast<size_t>(i)].Create(8 + i, 8));
        memory.push_back(bitmaps[static_cast<size_t>(i)].GetDibData());
    }
    for (auto& b : bitmaps) b.Free();
    EXPECT_EQ(Kept().count, 2);
    CDibBitmap oldest, newer;
    ASSERT_TRUE(oldest.Create(8, 8));
    EXPECT_EQ(Kept().count, 2) << "the oldest was deleted, so nothing was taken";
    ASSERT_TRUE(newer.Create(10, 8));
    EXPECT_EQ(newer.GetDibData(), memory[2]);
    EXPECT_EQ(Kept().count, 1);

    CDibBitmap::SetSectionCacheLimits(8, 100 * 100 * 4 - 1);
    CDibBitmap::ReleaseCachedSections();
    CDibBitmap big;
    ASSERT_TRUE(big.Create(100, 100));
    big.Free();
    EXPECT_EQ(Kept().count, 0) << "a section larger than the byte limit alone is deleted";
    int count = 0;
    int64_t limit = 0;
    CDibBitmap::GetSectionCacheState(&count, &limit, nullptr, nullptr);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(limit, 100 * 100 * 4 - 1);

    CDibBitmap::SetSectionCacheLimits(0, int64_t(1) << 30);
    EXPECT_EQ(Kept().count, 0);
    CDibBitmap off;
    ASSERT_TRUE(off.Create(8, 8));
    off.Free();
    EXPECT_EQ(Kept().count, 0);
}

TEST_F(SectionCache, ThreadsTakingAndGivingBackSeeOnlyZerosFromCreate) {
    std::atomic<int> dirty{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&dirty, t] {
            CDibBitmap b;
            for (int i = 0; i < 200; ++i) {
                if (!b.Create(24 + (i % 3), 24)) continue;
                if (!AllZero(b)) ++dirty;
                Fill(b, static_cast<uint32_t>(t * 1000 + i) | 1);
                b.Free();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(dirty.load(), 0);
    EXPECT_LE(Kept().count, CDibBitmap::kDefaultCachedSections);
}
