// Nothing but results leaves the library: allocations that fail inside it become the operations'
// documented failures, and moving a bitmap never throws, so containers move sections instead of
// copying images.
#include "core/DibBitmapData.h"
#include "support/AllocationFailures.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;
using dibtest::FailingAllocations;

namespace {

static_assert(std::is_nothrow_move_constructible<CDibBitmap>::value, "containers must move bitmaps");
static_assert(std::is_nothrow_move_assignable<CDibBitmap>::value, "containers must move bitmaps");

bool IsLiveBitmap(HBITMAP handle) { return GetObjectType(handle) == OBJ_BITMAP; }

::testing::AssertionResult ActsEmpty(const CDibBitmap& bitmap) {
    SIZE size{-7, -7};
    if (!bitmap.IsFailed() || bitmap.GetHandle() || bitmap.GetDibData() || bitmap.GetDibByteSize() != 0 ||
        bitmap.GetBitmapSize(size) || size.cx != -7)
        return ::testing::AssertionFailure() << "the bitmap is not empty";
    return ::testing::AssertionSuccess();
}

TEST(Boundary, VectorGrowthMovesTheSections) {
    std::vector<CDibBitmap> bitmaps;
    std::vector<HBITMAP> handles;
    std::vector<std::vector<uint8_t>> pixels;
    for (int i = 0; i < 40; ++i) {  // many reallocations on the way
        bitmaps.emplace_back();
        ASSERT_TRUE(bitmaps.back().Create(3 + i, 2));
        dibtest::FillPattern(bitmaps.back(), static_cast<uint32_t>(i));
        bitmaps.back().SetAlpha(i % 2 == 0);
        handles.push_back(bitmaps.back().GetHandle());
        pixels.push_back(dibtest::Bytes(bitmaps.back()));
    }
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bitmaps[i].GetHandle(), handles[i]);
        EXPECT_EQ(dibtest::Bytes(bitmaps[i]), pixels[i]);
        EXPECT_EQ(bitmaps[i].HasAlphaChannel(), i % 2 == 0);
    }
}

// The record of a new bitmap cannot be allocated: the object is an empty bitmap that no operation
// throws on, and it gets a record, and can hold an image, once memory is there again.
TEST(Boundary, ABitmapWhoseRecordCannotBeMadeIsEmptyAndRecovers) {
    CDibBitmap source;
    ASSERT_TRUE(source.Create(4, 4));
    dibtest::FillPattern(source, 3);
    source.SetAlpha(true);
    {
        const FailingAllocations failing = FailingAllocations::Exactly(sizeof(DibNS::DibBitmapData));
        CDibBitmap bitmap;
        EXPECT_TRUE(ActsEmpty(bitmap));
        EXPECT_FALSE(bitmap.HasAlphaChannel());
        EXPECT_FALSE(bitmap.Create(2, 2));
        bitmap.SetAlpha(true);
        EXPECT_FALSE(bitmap.HasAlphaChannel());
        EXPECT_FALSE(CDibDrawAction::CloneTo(&bitmap, &source));
        EXPECT_FALSE(CDibDrawAction::GrayTo(&bitmap, &source));
        EXPECT_FALSE(CDibDrawAction::DrawTo(&bitmap, &source, 0, 0));
        EXPECT_FALSE(CDibDrawAction::DrawTo(&source, &bitmap, 0, 0));  // an empty source
        RECT all{0, 0, 4, 4};
        CDibDrawAction::FillColor(&bitmap, &all, 0x00FF00);
        bitmap.Free();
        bitmap.Detach();
        bitmap.CloneFrom(source.GetHandle());
        EXPECT_TRUE(ActsEmpty(bitmap));

        CDibBitmap copy(source);  // the copy's record cannot be made either
        EXPECT_TRUE(ActsEmpty(copy));
        CDibBitmap moved(std::move(copy));
        EXPECT_TRUE(ActsEmpty(moved));
        CDibBitmap holder(std::move(source));  // takes the record itself when no new one can be made
        EXPECT_TRUE(ActsEmpty(source));        // NOLINT(bugprone-use-after-move): the moved-from state is defined
        EXPECT_FALSE(holder.IsFailed());
        source = std::move(holder);
        EXPECT_FALSE(source.IsFailed());
        EXPECT_TRUE(source.HasAlphaChannel());
    }
    CDibBitmap later;
    EXPECT_TRUE(later.Create(2, 2));
    CDibBitmap late;
    {
        const FailingAllocations failing = FailingAllocations::Exactly(sizeof(DibNS::DibBitmapData));
        CDibBitmap recordless;
        late = std::move(recordless);  // an object without a record moves in as an empty one
        EXPECT_TRUE(ActsEmpty(late));
    }
    EXPECT_TRUE(late.Create(3, 3));
    EXPECT_TRUE(CDibDrawAction::CloneTo(&late, &source));
    EXPECT_EQ(dibtest::Bytes(late), dibtest::Bytes(source));
    EXPECT_TRUE(IsLiveBitmap(source.GetHandle()));
}

}  // namespace
