// Where a single line lands in its rectangle and what DrawTextW returns for it, over several faces and
// sizes: centring with odd and even remainders and with too little room, bottom alignment, empty text.
// The opaque background box of a line is exact on every platform, whatever the glyphs look like.
#include "text/TextTestSupport.h"

#include <algorithm>

using namespace texttest;

namespace {

const FaceCase kFaces[] = {{L"DejaVu Sans", -9},   {L"DejaVu Sans", -13}, {L"DejaVu Sans", -20},
                           {L"DejaVu Serif", -16}, {L"DejaVu Sans", -31}, {L"DejaVu Sans", 25}};

}  // namespace

// A centred line starts at (left + right - width) / 2 and top + height / 2 - lineHeight / 2, each
// division truncating toward zero: an odd line height sits one pixel lower than an even one would,
// and with negative edges the halves round toward zero, not down.
TEST(TextPlacement, CentringRoundsTheSameWayForEveryFaceAndSize) {
    for (const FaceCase& f : kFaces) {
        Face face(f.name, f.height);
        MeasuringDC dc(face.Get());
        const int width = dc.Width(L"Hello"), lineHeight = dc.Metrics().tmHeight;
        // Negative origins half a line out, so that the far edges still show.
        const POINT out{-width / 2, -lineHeight / 2};
        for (const POINT origin : {POINT{60, 50}, POINT{61, 51}, out, POINT{out.x - 1, out.y - 1}}) {
            for (int d = -5; d <= 5; ++d) {
                SCOPED_TRACE(::testing::Message()
                             << f.height << " at " << origin.x << "," << origin.y << " room " << d);
                const RECT rect{origin.x, origin.y, origin.x + width + d, origin.y + lineHeight + d};
                CDibBitmap target = Filled(200, 140);
                EXPECT_TRUE(CDibDrawAction::DrawTextExW(&target, L"Hello", &rect,
                                                        DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOCLIP, face.Get(),
                                                        RGB(0, 0, 0), kBkColor));
                const LONG x = (rect.left + rect.right - width) / 2;
                const LONG y = rect.top + (rect.bottom - rect.top) / 2 - lineHeight / 2;
                const RECT box = BoxOf(target);
                EXPECT_EQ(box.right, x + width);
                EXPECT_EQ(box.bottom, y + lineHeight);
                EXPECT_EQ(box.left, std::max<LONG>(x, 0));
                EXPECT_EQ(box.top, std::max<LONG>(y, 0));
            }
        }
    }
}

// The result of a placed line is the offset from the rectangle's top to the line's bottom, even when
// negative; where that is exactly 0 the call reports 1, since 0 means failure. An empty text measures
// one line wherever the alignment would put it.
TEST(TextPlacement, ResultsOfPlacedAndEmptyLines) {
    for (const FaceCase& f : kFaces) {
        Face face(f.name, f.height);
        MeasuringDC dc(face.Get());
        const int lineHeight = dc.Metrics().tmHeight;
        SCOPED_TRACE(::testing::Message() << f.height);
        for (int height = -2 * lineHeight - 2; height <= lineHeight + 3; ++height) {
            RECT rect{10, 40, 110, 40 + height};
            const int centred = height / 2 - lineHeight / 2 + lineHeight;
            EXPECT_EQ(::DrawTextW(dc.Get(), L"Hello", -1, &rect, DT_SINGLELINE | DT_VCENTER),
                      centred == 0 ? 1 : centred)
                << height;
            EXPECT_EQ(::DrawTextW(dc.Get(), L"Hello", -1, &rect, DT_SINGLELINE | DT_BOTTOM), height == 0 ? 1 : height)
                << height;
            for (UINT format : {0u, UINT(DT_SINGLELINE | DT_VCENTER), UINT(DT_SINGLELINE | DT_BOTTOM)})
                EXPECT_EQ(::DrawTextW(dc.Get(), L"", -1, &rect, format), lineHeight) << height << " " << format;
        }
        // Measured: the rectangle is what the result says, so a zero-height result leaves it flat.
        RECT flat{10, 40, 110, 40};
        EXPECT_EQ(::DrawTextW(dc.Get(), L"Hello", -1, &flat, DT_SINGLELINE | DT_BOTTOM | DT_CALCRECT), 1);
        EXPECT_EQ(flat.bottom, 40);
        EXPECT_EQ(flat.right, 10 + dc.Width(L"Hello"));
        // An empty single line is one line tall and has no width; several lines of nothing are nothing.
        for (UINT extra : {0u, UINT(DT_VCENTER), UINT(DT_BOTTOM)}) {
            RECT one{10, 40, 110, 45};
            EXPECT_EQ(::DrawTextW(dc.Get(), L"", -1, &one, DT_SINGLELINE | DT_CALCRECT | extra), lineHeight);
            EXPECT_EQ(one.right, 10);
            EXPECT_EQ(one.bottom, 40 + lineHeight);
        }
        RECT none{10, 40, 110, 45};
        EXPECT_EQ(::DrawTextW(dc.Get(), L"", -1, &none, DT_CALCRECT), lineHeight);
        EXPECT_EQ(none.right, 10);
        EXPECT_EQ(none.bottom, 40);
    }
}

// An inverted rectangle still clips: to the area between its edges, put in order.
TEST(TextPlacement, AnInvertedRectangleClipsToTheAreaBetweenItsEdges) {
    Face face(L"DejaVu Sans", -20);
    MeasuringDC dc(face.Get());
    const int width = dc.Width(L"Hello"), lineHeight = dc.Metrics().tmHeight;
    // Centred across 140 .. 200 from an inverted rectangle: (200 + 140 - width) / 2.
    const RECT across{200, 40, 140, 40 + lineHeight};
    CDibBitmap target = Filled(240, 100);
    CDibDrawAction::DrawTextExW(&target, L"Hello", &across, DT_SINGLELINE | DT_CENTER, face.Get(), RGB(0, 0, 0),
                                kBkColor);
    const LONG x = (200 + 140 - width) / 2;
    const RECT box = BoxOf(target);
    EXPECT_EQ(box.left, std::max<LONG>(x, 140));
    EXPECT_EQ(box.right, std::min<LONG>(x + width, 200));
    // Centred up out of an upside-down rectangle: visible where it overlaps rows 33 .. 40.
    const RECT upward{10, 40, 110, 33};
    CDibBitmap up = Filled(240, 100);
    CDibDrawAction::DrawTextExW(&up, L"Hello", &upward, DT_SINGLELINE | DT_VCENTER, face.Get(), RGB(0, 0, 0), kBkColor);
    const LONG y = 40 + (33 - 40) / 2 - lineHeight / 2;
    const RECT upBox = BoxOf(up);
    EXPECT_EQ(upBox.top, std::max<LONG>(y, 33));
    EXPECT_EQ(upBox.bottom, std::min<LONG>(y + lineHeight, 40));
    // Left-aligned in it, the line starts at the rectangle's left edge, outside the area: nothing shows.
    CDibBitmap left = Filled(240, 100);
    CDibDrawAction::DrawTextExW(&left, L"Hello", &across, DT_SINGLELINE, face.Get(), RGB(0, 0, 0), kBkColor);
    EXPECT_TRUE(ChangedPixels(left).Empty());
}
