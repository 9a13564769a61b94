// DT_EDITCONTROL and the last line: a line that would show only in part is not drawn, as in an edit
// control, where without the flag it is drawn and cut by the rectangle. Heights come from the face's
// own metrics and lines are read from their opaque background (text in the background colour), so the
// table holds for any face.
#include "text/TextTestSupport.h"

using namespace texttest;

namespace {

const FaceCase kFaces[] = {{L"DejaVu Sans", -16}, {L"DejaVu Serif", 20}, {L"DejaVu Sans Mono", -11}};

// The rows of the rectangle {0, 0, 90, height} the text "one\ntwo\nthree" paints with format.
int PaintedRows(HFONT font, int height, UINT format) {
    CDibBitmap target = Filled(90, 120);
    const RECT rect{0, 0, 90, height};
    EXPECT_TRUE(CDibDrawAction::DrawTextExW(&target, L"one\ntwo\nthree", &rect, format, font, kBkColor, kBkColor));
    const Changes c = ChangedPixels(target);
    return c.Empty() ? 0 : c.box.bottom;
}

}  // namespace

TEST(TextEditControl, PartlyVisibleLinesAreNotDrawn) {
    for (const FaceCase& face : kFaces) {
        const HFONT font = CreateFontW(face.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face.name);
        const int h = MeasuringDC(font).Metrics().tmHeight;
        ASSERT_GT(h, 2);
        // Rectangle height, and how many lines show with DT_EDITCONTROL. A line missing its last row
        // still counts as shown; the first line is drawn whatever the height.
        const struct {
            int height, lines;
        } cases[] = {{h / 2, 1}, {h, 1},         {2 * h - 2, 1}, {2 * h - 1, 2},
                     {2 * h, 2}, {3 * h - 2, 2}, {3 * h - 1, 3}, {4 * h, 3}};
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << face.name << " " << face.height << " in " << c.height << " rows");
            EXPECT_EQ(PaintedRows(font, c.height, DT_EDITCONTROL), std::min(c.lines * h, c.height));
            // Without the flag every line that starts inside the rectangle is drawn, cut at its bottom.
            EXPECT_EQ(PaintedRows(font, c.height, 0), std::min(3 * h, c.height));
            // With DT_NOCLIP nothing is left out (and nothing cut).
            EXPECT_EQ(PaintedRows(font, c.height, DT_EDITCONTROL | DT_NOCLIP), 3 * h);
        }
        DeleteObject(font);
    }
}
