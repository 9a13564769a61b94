// The six text operations: what each may change, in which colours, what clipping does, what they
// leave on the pooled DC, what they never write, and that they leak nothing.
#include "text/TextTestSupport.h"

#include "core/MemoryDCPool.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace texttest;

namespace {

// One row for each way of drawing text, all behind one signature so that a test can loop over
// them. The flags tell a test what to expect; arguments that an operation does not take are
// dropped by its wrapper.
struct Member {
    const char* name;
    // When false, the clip argument is ignored and the text is bounded by its own rectangle alone.
    bool clipped;
    bool setsColor;  // the DrawTextExW members
    // The operation also gets kBkColor and paints the text cell with it.
    bool opaque;
    // A plain function pointer, so the wrappers in the table must not capture anything.
    bool (*draw)(CDibBitmap* target, const wchar_t* text, const RECT* clip, UINT format, const RECT* rect, HFONT font);
};

// The order matters to Unclipped, which returns the first match, and each clipped row needs an
// unclipped one with the same two other flags.
const Member kMembers[] = {
    {"DrawTextW", false, false, false,
     [](CDibBitmap* t, const wchar_t* s, const RECT*, UINT f, const RECT* r, HFONT) {
         // DrawTextW takes neither font nor colour, so the font passed by the test has no effect
         // here.
         return CDibDrawAction::DrawTextW(t, s, r, f);
     }},
    {"DrawTextW with clip", true, false, false,
     [](CDibBitmap* t, const wchar_t* s, const RECT* c, UINT f, const RECT* r, HFONT) {
         // The clip comes before the format and the text rectangle last. Both are RECT pointers,
         // so swapping them would still compile.
         return CDibDrawAction::DrawTextW(t, s, c, f, r);
     }},
    {"DrawTextExW", false, true, false,
     [](CDibBitmap* t, const wchar_t* s, const RECT*, UINT f, const RECT* r, HFONT font) {
         return CDibDrawAction::DrawTextExW(t, s, r, f, font, kTextColor);
     }},
    {"DrawTextExW with clip", true, true, false,
     [](CDibBitmap* t, const wchar_t* s, const RECT* c, UINT f, const RECT* r, HFONT font) {
         return CDibDrawAction::DrawTextExW(t, s, c, f, r, font, kTextColor);
     }},
    {"DrawTextExW opaque", false, true, true,
     [](CDibBitmap* t, const wchar_t* s, const RECT*, UINT f, const RECT* r, HFONT font) {
         // The extra colour at the end is what selects the opaque overload.
         return CDibDrawAction::DrawTextExW(t, s, r, f, font, kTextColor, kBkColor);
     }},
    {"DrawTextExW opaque with clip", true, true, true,
     [](CDibBitmap* t, const wchar_t* s, const RECT* c, UINT f, const RECT* r, HFONT font) {
         return CDibDrawAction::DrawTextExW(t, s, c, f, r, font, kTextColor, kBkColor);
     }},
};

// The member of the same kind without a clip rectangle.
const Member& Unclipped(const Member& m) {
    // Matches on colour and opacity: "DrawTextExW opaque with clip" finds "DrawTextExW opaque",
    // and an unclipped member finds itself. With the present table the loop always finds one.
    for (const Member& other : kMembers)
        if (!other.clipped && other.setsColor == m.setsColor && other.opaque == m.opaque) return other;
    return m;
}

constexpr int kWidth = 160, kHeight = 50;
// Leaves a margin on all four sides of the bitmap, so text that spills out of the rectangle lands
// on pixels a test can see.
const RECT kRect{20, 8, 140, 40};
const RECT kLeftHalf{0, 0, 60, kHeight};  // the left part of kRect only
constexpr UINT kLine = DT_SINGLELINE | DT_LEFT | DT_TOP;

// The stock font belongs to the system, so callers need not delete it.
HFONT GuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The right and bottom edges are outside, as usual for a RECT: x = 60 is not inside kLeftHalf.
bool Inside(int x, int y, const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

TEST(TextOperations, DrawOnlyInsideTheRectangleInTheirColoursWithAlphaZero) {
    UiFont font;
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        CDibBitmap target = Filled(kWidth, kHeight);
        EXPECT_TRUE(m.draw(&target, L"Hello world", &kLeftHalf, kLine, &kRect, font.Get()));
        const uint32_t ink = m.setsColor ? PixelOf(kTextColor) : 0x000000;
        // Glyph edges may mix with what lies behind them: the background colour for opaque text,
        // the bitmap's fill for transparent text. The fill's top byte is masked off because drawn
        // pixels are expected to have it zero.
        const uint32_t paper = m.opaque ? PixelOf(kBkColor) : (kSentinel & 0xFFFFFF);
        RECT allowed = kRect;
        // The clip narrows kRect from 140 to 60 on the right; the other sides of kRect already lie
        // within it.
        if (m.clipped) allowed.right = std::min(allowed.right, kLeftHalf.right);

        int touched = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t p = dibtest::PixelAt(target, x, y);
                // All 32 bits are compared, so a pixel whose colour stayed the same but whose top
                // byte was cleared counts as touched.
                if (p == kSentinel) continue;
                ++touched;
                ASSERT_TRUE(Inside(x, y, allowed)) << "pixel " << x << "," << y << " outside";
                ASSERT_EQ(p >> 24, 0u) << "alpha at " << x << "," << y;
                ASSERT_TRUE(IsBlend(p, paper, ink)) << std::hex << p << " at " << std::dec << x << "," << y;
            }
        // The checks in the loop pass when nothing is drawn, so a minimum of touched pixels is
        // needed.
        EXPECT_GT(touched, 20);

        // The opaque members paint the whole text cell; the transparent ones only glyph pixels.
        MeasuringDC measure(font.Get());
        // kLine aligns to the left and top, so the cell starts at the corner of kRect and is as
        // large as the measured text.
        const RECT cell{kRect.left, kRect.top, kRect.left + measure.Width(L"Hello world"),
                        kRect.top + static_cast<LONG>(measure.Metrics().tmHeight)};
        int cellPixels = 0, cellTouched = 0;
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x) {
                // The part of the cell that the clip cuts off is not expected to be painted, so it
                // is left out of both counts.
                if (!Inside(x, y, allowed)) continue;
                ++cellPixels;
                if (dibtest::PixelAt(target, x, y) != kSentinel) ++cellTouched;
            }
        if (m.opaque) {
            EXPECT_EQ(cellTouched, cellPixels);
            // touched was counted over the whole bitmap and cellTouched over the cell, so equal
            // numbers mean that no pixel outside the cell changed.
            EXPECT_EQ(touched, cellTouched);  // nothing outside the cell either
        } else {
            // Transparent text must leave more than a quarter of the cell alone; a painted
            // background would touch all of it.
            EXPECT_LT(cellTouched, cellPixels * 3 / 4);
        }
    }
}

TEST(TextOperations, AClipRectangleCutsTheTextWithoutMovingIt) {
    UiFont font;
    for (const Member& m : kMembers) {
        if (!m.clipped) continue;
        SCOPED_TRACE(m.name);
        CDibBitmap clipped = Filled(kWidth, kHeight), whole = Filled(kWidth, kHeight);
        EXPECT_TRUE(m.draw(&clipped, L"Hello world", &kLeftHalf, kLine, &kRect, font.Get()));
        // Null is fine for the clip here, because the wrapper of an unclipped member ignores it.
        EXPECT_TRUE(Unclipped(m).draw(&whole, L"Hello world", nullptr, kLine, &kRect, font.Get()));
        bool cutSomething = false;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t p = dibtest::PixelAt(clipped, x, y);
                // The clip covers the full height from x = 0, so x alone decides. Left of 60 the
                // pixels must match the unclipped drawing exactly, which fails if the text was
                // aligned to the clip instead of to its own rectangle.
                if (x < kLeftHalf.right) {
                    ASSERT_EQ(p, dibtest::PixelAt(whole, x, y)) << x << "," << y;
                } else {
                    ASSERT_EQ(p, kSentinel) << x << "," << y;
                    // Notes that the whole text had ink beyond the clip; without it, text that
                    // ends before 60 would pass with nothing cut.
                    cutSomething |= dibtest::PixelAt(whole, x, y) != kSentinel;
                }
            }
        EXPECT_TRUE(cutSomething);
    }
}

TEST(TextOperations, AClipOutsideTheTextOrAnEmptyStringChangesNothing) {
    UiFont font;
    // Lies on the bitmap but shares no pixel with kRect, which starts at x = 20 and ends at y =
    // 40.
    const RECT farAway{0, 45, 10, 50};
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        CDibBitmap target = Filled(kWidth, kHeight);
        const auto before = dibtest::Bytes(target);
        // An empty string counts as success, and even the opaque members must not paint a
        // background for it. The second call takes the wrapping and centring path.
        EXPECT_TRUE(m.draw(&target, L"", &kLeftHalf, kLine, &kRect, font.Get()));
        EXPECT_TRUE(m.draw(&target, L"", &kLeftHalf, DT_WORDBREAK | DT_CENTER | DT_VCENTER, &kRect, font.Get()));
        if (m.clipped) {
            EXPECT_TRUE(m.draw(&target, L"Hello", &farAway, kLine, &kRect, font.Get()));
        }
        EXPECT_EQ(dibtest::Bytes(target), before);
    }
}

TEST(TextOperations, DrawTextWDrawsBlackInTheDefaultGuiFontWhateverCameBefore) {
    UiFont font;
    CDibBitmap reference = Filled(kWidth, kHeight);
    // The expected picture comes from the operation that takes font and colour explicitly, given
    // the values DrawTextW has to choose by itself.
    EXPECT_TRUE(CDibDrawAction::DrawTextExW(&reference, L"Hello world", &kRect, kLine, GuiFont(), RGB(0, 0, 0)));
    for (const Member& m : kMembers) {
        if (!m.setsColor) continue;
        SCOPED_TRACE(m.name);
        CDibBitmap scratch = Filled(kWidth, kHeight);
        // Leaves the test colour, and for opaque members the opaque mode, on the pooled DC.
        // DrawTextW must put back black and transparent before it draws, or the bytes below
        // differ.
        m.draw(&scratch, L"Colour", &kLeftHalf, kLine, &kRect, font.Get());
        CDibBitmap target = Filled(kWidth, kHeight), clipped = Filled(kWidth, kHeight);
        EXPECT_TRUE(CDibDrawAction::DrawTextW(&target, L"Hello world", &kRect, kLine));
        EXPECT_EQ(dibtest::Bytes(target), dibtest::Bytes(reference));
        // A clip equal to the text rectangle cuts off nothing more, so this overload must give the
        // same picture.
        EXPECT_TRUE(CDibDrawAction::DrawTextW(&clipped, L"Hello world", &kRect, kLine, &kRect));
        EXPECT_EQ(dibtest::Bytes(clipped), dibtest::Bytes(reference));
    }
}

TEST(TextOperations, ThePooledDCKeepsTheBackgroundAndTheTextColourAndNothingElse) {
    UiFont font;
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        CDibBitmap target = Filled(kWidth, kHeight);
        m.draw(&target, L"warm", &kLeftHalf, kLine, &kRect, font.Get());  // the pool has an idle DC now
        // The pool hands out the DC at the front and takes it back at the end, so this is the one
        // the next draw will use. It is only looked at here, not acquired.
        const HDC next = DibNS::g_dcPool.Idle().front();
        const HGDIOBJ fontBefore = GetCurrentObject(next, OBJ_FONT);
        const HGDIOBJ bitmapBefore = GetCurrentObject(next, OBJ_BITMAP);

        EXPECT_TRUE(m.draw(&target, L"Hello", &kLeftHalf, kLine, &kRect, font.Get()));
        const auto idle = DibNS::g_dcPool.Idle();
        // Confirms that the drawing used this DC and gave it back; otherwise the checks below
        // would look at the wrong one.
        ASSERT_EQ(idle.back(), next);
        EXPECT_EQ(GetBkMode(next), m.opaque ? OPAQUE : TRANSPARENT);
        // The background colour is checked just for opaque members, as transparent text does not
        // use it.
        if (m.opaque) {
            EXPECT_EQ(GetBkColor(next), kBkColor);
        }
        EXPECT_EQ(GetTextColor(next), m.setsColor ? kTextColor : RGB(0, 0, 0));
        // GetClipRgn copies into a region that must already exist. It returns 0 when the DC has no
        // clip region and 1 when it has one, so the probe's own shape does not matter.
        HRGN probe = CreateRectRgn(0, 0, 1, 1);
        EXPECT_EQ(GetClipRgn(next, probe), 0) << "a clip region was left selected";
        DeleteObject(probe);
        EXPECT_EQ(GetCurrentObject(next, OBJ_FONT), fontBefore);
        EXPECT_EQ(GetCurrentObject(next, OBJ_BITMAP), bitmapBefore);
        // A bitmap still selected into a pooled DC could not be selected into another one or
        // deleted properly, so the target must be out of it by now.
        EXPECT_NE(GetCurrentObject(next, OBJ_BITMAP), static_cast<HGDIOBJ>(target.GetHandle()));
    }
}

// A pooled DC given back without a record of its attributes (as by a user that changed them) is set
// up again in full by the next text call: each member then draws as it does on a new DC.
TEST(TextOperations, ADCWithoutARecordIsSetUpInFull) {
    UiFont font;
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        CDibBitmap reference = Filled(kWidth, kHeight);
        EXPECT_TRUE(m.draw(&reference, L"Hello world", &kLeftHalf, kLine, &kRect, font.Get()));
        // Every idle DC gets the attributes no member leaves, and no record.
        std::vector<HDC> idle;
        // All are held at once before any is given back; released one by one, the same DC could
        // come round again while another kept its old state.
        for (size_t i = 0; i < DibNS::CMemoryDCPool::kMaxQueued; ++i) idle.push_back(DibNS::g_dcPool.Acquire());
        for (HDC hdc : idle) {
            // The opposite of the mode this member needs, so a text call that relied on the DC's
            // present state would draw a different picture.
            SetBkMode(hdc, m.opaque ? TRANSPARENT : OPAQUE);
            SetBkColor(hdc, RGB(1, 2, 3));
            SetTextColor(hdc, RGB(200, 10, 10));
            DibNS::g_dcPool.Release(hdc);
        }
        CDibBitmap target = Filled(kWidth, kHeight);
        EXPECT_TRUE(m.draw(&target, L"Hello world", &kLeftHalf, kLine, &kRect, font.Get()));
        EXPECT_EQ(dibtest::Bytes(target), dibtest::Bytes(reference));
    }
}

TEST(TextOperations, MeasuringNeverWritesTheRectangleAndDrawsNothing) {
    UiFont font;
    // A single line, wrapped lines and a vertically centred line with an ellipsis, since each of
    // these places or measures the text in its own way.
    const UINT formats[] = {DT_CALCRECT | DT_SINGLELINE, DT_CALCRECT | DT_WORDBREAK | DT_CENTER,
                            DT_CALCRECT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS};
    for (const Member& m : kMembers) {
        for (UINT format : formats) {
            SCOPED_TRACE(::testing::Message() << m.name << " format " << std::hex << format);
            CDibBitmap target = Filled(kWidth, kHeight);
            const auto before = dibtest::Bytes(target);
            const RECT rect{5, 6, 30, 12};  // too small: a measuring service would change all four sides
            EXPECT_TRUE(m.draw(&target, L"Hello world again", &kLeftHalf, format, &rect, font.Get()));
            // The const on rect is no proof by itself: the platform's DrawTextW takes a writable
            // pointer, and DT_CALCRECT makes it write there.
            EXPECT_EQ(rect.left, 5);
            EXPECT_EQ(rect.top, 6);
            EXPECT_EQ(rect.right, 30);
            EXPECT_EQ(rect.bottom, 12);
            // Covers the opaque members too, which must not paint their background while
            // measuring.
            EXPECT_EQ(dibtest::Bytes(target), before);
        }
    }
}

TEST(TextOperations, NeverRewriteTheCallersText) {
    // DT_MODIFYSTRING asks the service to write the shortened text back into the (constant) string.
    UiFont font;
    const RECT narrow{0, 0, 60, 20};
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        // A writable array with room to spare, so that a write into the text would show up as a
        // changed string rather than as a crash on a literal.
        wchar_t text[64] = L"Hello world again and more";
        const std::wstring original = text;
        CDibBitmap target = Filled(kWidth, kHeight);
        EXPECT_TRUE(
            m.draw(&target, text, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, &narrow, font.Get()));
        EXPECT_EQ(std::wstring(text), original);
        // Shows that the text was really drawn, so it did not stay unchanged just because the call
        // did nothing.
        EXPECT_FALSE(ChangedPixels(target).Empty());
    }
}

TEST(TextOperations, AnEmptyTargetOrAMissingPieceIsHarmless) {
    UiFont font;
    const int baseline = dibtest::LiveObjectsTotal();
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        CDibBitmap empty;
        // A bitmap without pixels does not make the call return false; the failure is noted on the
        // bitmap instead, as the next check shows.
        EXPECT_TRUE(m.draw(&empty, L"Hello", &kLeftHalf, kLine, &kRect, font.Get()));
        EXPECT_TRUE(empty.IsFailed());

        CDibBitmap target = Filled(kWidth, kHeight);
        const auto before = dibtest::Bytes(target);
        // A missing text, rectangle or target is passed over: the call still returns true, and a
        // target that was given keeps its pixels.
        EXPECT_TRUE(m.draw(&target, nullptr, &kLeftHalf, kLine, &kRect, font.Get()));
        EXPECT_TRUE(m.draw(&target, L"Hello", &kLeftHalf, kLine, nullptr, font.Get()));
        EXPECT_TRUE(m.draw(nullptr, L"Hello", &kLeftHalf, kLine, &kRect, font.Get()));
        EXPECT_EQ(dibtest::Bytes(target), before);
    }
    // No font: the text comes out in the font the DC already holds.
    CDibBitmap target = Filled(kWidth, kHeight);
    EXPECT_TRUE(CDibDrawAction::DrawTextExW(&target, L"Hello", &kRect, kLine, nullptr, kTextColor));
    EXPECT_FALSE(ChangedPixels(target).Empty());
    // A negative total means there is no count to compare, so the check is skipped.
    if (baseline >= 0) {
        EXPECT_EQ(dibtest::LiveObjectsTotal(), baseline + 1);  // + the target itself
    }
}

TEST(TextOperations, LeaveNoObjectsBehind) {
    UiFont font;
    for (const Member& m : kMembers) {  // warm up: the pool's DCs and the stock font exist from here on
        CDibBitmap target = Filled(kWidth, kHeight);
        m.draw(&target, L"warm", &kLeftHalf, kLine, &kRect, font.Get());
    }
    // Counted after the warm-up, since objects that are made once and then kept would otherwise
    // look like leaks.
    const int total = dibtest::LiveObjectsTotal();
    const int regions = dibtest::LiveObjects(OBJ_REGION);
    const int dcs = dibtest::LiveObjects(OBJ_MEMDC);
    for (int round = 0; round < 3; ++round)
        for (const Member& m : kMembers) {
            CDibBitmap target = Filled(kWidth, kHeight);
            const RECT rect = kRect;
            // The casts give all three values one type, which the braced list needs. The formats
            // cover a single line, wrapping and measuring, so objects made on any of these paths
            // must be released.
            for (UINT format : {kLine, UINT(DT_WORDBREAK | DT_CENTER), UINT(DT_CALCRECT | DT_WORDBREAK)})
                EXPECT_TRUE(m.draw(&target, L"Hello & world\nagain", &kLeftHalf, format, &rect, font.Get()));
        }
    EXPECT_EQ(dibtest::LiveObjectsTotal(), total);
    // Regions and memory DCs are also compared by themselves, because a leak of one kind could be
    // hidden in the total by the loss of another.
    EXPECT_EQ(dibtest::LiveObjects(OBJ_REGION), regions);
    EXPECT_EQ(dibtest::LiveObjects(OBJ_MEMDC), dcs);
}
