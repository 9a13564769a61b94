// Every drawing operation walked through its paths: normal and empty bitmaps, the same bitmap as
// target and source, bitmaps the caller holds selected, null DCs from the pool, and calls the
// graphics services refuse. Afterwards no object is left over, every pooled DC holds its original
// selection, and no bitmap is still selected anywhere. (Where the platform does not count objects,
// as under Wine, the counts are not compared; the selections are.)
#include "gdi/GdiTestSupport.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>

using namespace gditest;
using DibNS::CDibDrawAction;

namespace {

// Runs a table of drawing calls, each a lambda over a target, a source and a DC, through
// combinations of bitmap state, pool script and present or null caller DC. The calls' return
// values are ignored; what counts is the state they leave behind. For each combination the test
// warms the pool, takes its invariants, builds fresh bitmaps, runs the operation, tests that both
// bitmaps can be selected, and compares the invariants once those bitmaps are gone. Nested scopes
// fix that order, so each check runs after the objects that would disturb it are destroyed.
constexpr int kMax = INT_MAX;
constexpr int kMin = INT_MIN;

// The lambdas share one signature so that a single loop can drive them; those that need no target,
// source or DC leave that parameter unnamed.
struct Operation {
    const char* name;
    std::function<void(CDibBitmap* target, const CDibBitmap* source, HDC hdc)> run;
};

// In order: ordinary, empty, inverted on both axes, overhanging, the whole int range, and a
// one-pixel column at the far right. The fifth has a width of INT_MAX - INT_MIN = 4294967295,
// which does not fit an int. Entries 0 and 3 also serve as the fixed partner when the other
// rectangle varies, so their positions matter.
const RECT kRects[] = {
    {1, 1, 5, 4}, {0, 0, 0, 0}, {6, 5, 2, 1}, {-3, -2, 30, 20}, {kMin, kMin, kMax, kMax}, {kMax - 1, 0, kMax, 3},
};

std::vector<Operation> Operations() {
    return {
        {"DrawToDC",
         [](CDibBitmap*, const CDibBitmap* s, HDC hdc) {
             CDibDrawAction::DrawToDC(hdc, s, 1, 1);
             // An origin at the ends of the int range: adding the bitmap's width to INT_MAX would
             // overflow.
             CDibDrawAction::DrawToDC(hdc, s, kMax, kMin);
         }},
        {"DrawDibToDC",
         [](CDibBitmap*, const CDibBitmap* s, HDC hdc) {
             CDibDrawAction::DrawDibToDC(hdc, s, 0, 0);
             CDibDrawAction::DrawDibToDC(hdc, s, kMin, kMax);
         }},
        {"DrawRectToDC",
         [](CDibBitmap*, const CDibBitmap* s, HDC hdc) {
             for (const RECT& r : kRects) CDibDrawAction::DrawRectToDC(hdc, s, &r, 1, -1);
         }},
        {"StretchDrawToDC",
         [](CDibBitmap*, const CDibBitmap* s, HDC hdc) {
             // The destination varies over a fixed ordinary source here; the next loop varies the
             // source under a destination that overhangs the 12 x 10 caller DC.
             for (const RECT& r : kRects) CDibDrawAction::StretchDrawToDC(hdc, s, r, kRects[0]);
             for (const RECT& r : kRects) CDibDrawAction::StretchDrawToDC(hdc, s, kRects[3], r);
         }},
        {"TransparentDrawToDC",
         [](CDibBitmap*, const CDibBitmap* s, HDC hdc) {
             for (const RECT& r : kRects) CDibDrawAction::TransparentDrawToDC(hdc, s, &r, &kRects[0], 0);
             for (const RECT& r : kRects) CDibDrawAction::TransparentDrawToDC(hdc, s, &kRects[3], &r, 0);
         }},
        {"StretchDrawTo",
         [](CDibBitmap* t, const CDibBitmap* s, HDC) {
             for (const RECT& r : kRects) CDibDrawAction::StretchDrawTo(t, s, r, kRects[0]);
             for (const RECT& r : kRects) CDibDrawAction::StretchDrawTo(t, s, kRects[3], r);
         }},
        {"TransparentDrawTo",
         [](CDibBitmap* t, const CDibBitmap* s, HDC) {
             for (const RECT& r : kRects) {
                 CDibDrawAction::TransparentDrawTo(t, s, 2, 1, &r, RGB(1, 2, 3));
                 CDibDrawAction::TransparentDrawTo(t, s, kMax, kMin, &r, RGB(1, 2, 3));
                 CDibDrawAction::TransparentDrawTo(t, s, &r, &kRects[0], RGB(1, 2, 3));
                 CDibDrawAction::TransparentDrawTo(t, s, &kRects[3], &r, RGB(1, 2, 3));
             }
         }},
        {"FillColor",
         [](CDibBitmap* t, const CDibBitmap*, HDC) {
             for (const RECT& r : kRects) CDibDrawAction::FillColor(t, &r, RGB(1, 2, 3));
             CDibDrawAction::FillColor(t, &kRects[0], CLR_INVALID);
         }},
        {"FrameRect",
         [](CDibBitmap* t, const CDibBitmap*, HDC) {
             for (const RECT& r : kRects) CDibDrawAction::FrameRect(t, &r, RGB(1, 2, 3));
         }},
        {"DrawInvert",
         [](CDibBitmap* t, const CDibBitmap*, HDC) {
             // Includes rectangles too large for a temporary section.
             for (const RECT& r : kRects) CDibDrawAction::DrawInvert(t, &r, 0x00FFFFFF);
             // At 4 bytes a pixel this is 40,000,000,000 bytes, more than a 32-bit size can
             // express.
             const RECT large{0, 0, 100000, 100000};
             CDibDrawAction::DrawInvert(t, &large, 0x00FFFFFF);
         }},
        {"GenerateDib",
         [](CDibBitmap* t, const CDibBitmap* s, HDC) {
             CDibDrawAction::GenerateDib(t, s, RECT{0, 0, 8, 6}, RECT{2, 2, 6, 4}, 20, 16);
             CDibDrawAction::GenerateDib(t, s, RECT{0, 0, 8, 6}, RECT{0, 0, 8, 6}, 3, 2);
             // The margins are 2 on each side, so 2 + 2 = 4 exceeds both the width 3 and the
             // height 2 and the pieces overlap. The call above has no margins and just shrinks.
             CDibDrawAction::GenerateDib(t, s, RECT{0, 0, 8, 6}, RECT{2, 2, 6, 4}, 3, 2);
             CDibDrawAction::GenerateDib(t, s, RECT{kMin, kMin, kMax, kMax}, RECT{kMax, kMax, kMin, kMin}, 9, 9);
             CDibDrawAction::GenerateDib(t, s, RECT{0, 0, 8, 6}, RECT{2, 2, 6, 4}, 0, 16);  // refused
             // Runs on the target as the refused call left it, so recovery from a failed bitmap is
             // walked too.
             CDibDrawAction::GenerateDib(t, s, RECT{0, 0, 8, 6}, RECT{2, 2, 6, 4}, 16, 16);
         }},
        {"TileDrawTo",
         [](CDibBitmap* t, const CDibBitmap* s, HDC) {
             // Pairs each area with each tile, 6 x 6 = 36 calls, including an empty tile and an
             // inverted one.
             for (const RECT& area : kRects)
                 for (const RECT& tile : kRects) CDibDrawAction::TileDrawTo(t, s, area, tile);
         }},
    };
}

enum class Bitmaps { Normal, EmptyTarget, EmptySource, Same, HeldByCaller };

const char* Name(Bitmaps b) {
    switch (b) {
        case Bitmaps::Normal: return "normal bitmaps";
        case Bitmaps::EmptyTarget: return "empty target";
        case Bitmaps::EmptySource: return "empty source";
        case Bitmaps::Same: return "target as source";
        default: return "bitmaps selected into the caller's DCs";
    }
}

// A DC holding a bitmap for the length of one walk step, as a caller might.
using Holder = dibtest::HoldingDC;

}  // namespace

// Walks 12 operations x 5 bitmap states x 4 scripts x 2 DC choices = 480 combinations, less the 8
// skipped for GenerateDib.
TEST(LeakWalk, EveryOperationOnEveryPathGivesEverythingBack) {
    // Each entry answers one request for a pooled DC, true meaning null. This list and scriptNames
    // share an index, so extend them together.
    const std::vector<std::vector<bool>> scripts = {{}, {true}, {false, true}, {true, true}};
    const char* scriptNames[] = {"pool as it is", "first DC null", "second DC null", "both DCs null"};
    for (const Operation& op : Operations()) {
        for (Bitmaps b :
             {Bitmaps::Normal, Bitmaps::EmptyTarget, Bitmaps::EmptySource, Bitmaps::Same, Bitmaps::HeldByCaller}) {
            // GenerateDib replaces the target's section; a section the caller still holds selected
            // cannot be deleted (the documented rule), so that one case is the caller's to avoid.
            if (b == Bitmaps::HeldByCaller && std::string(op.name) == "GenerateDib") continue;
            for (size_t s = 0; s < scripts.size(); ++s) {
                for (bool withDC : {true, false}) {
                    const std::string what = std::string(op.name) + ", " + Name(b) + ", " + scriptNames[s] +
                                             (withDC ? "" : ", no caller DC");
                    WarmPool();
                    // Declared outside the block below, so that its check runs after the caller DC
                    // and both bitmaps are destroyed.
                    Invariants invariants;
                    {
                        CallerDC caller(12, 10, 0x00ABCDEF);
                        CDibBitmap target = MakeNamed(16, 12, 1);
                        CDibBitmap source = MakeNamed(10, 8, 2);
                        if (b == Bitmaps::EmptyTarget) target.Free();
                        if (b == Bitmaps::EmptySource) source.Free();
                        const CDibBitmap* from = b == Bitmaps::Same ? &target : &source;
                        {
                            // Left null unless the caller holds the bitmaps. This scope must close
                            // before CheckSelectable, because a bitmap still selected in a
                            // holder's DC cannot be selected into another.
                            std::unique_ptr<Holder> holdTarget, holdSource;
                            if (b == Bitmaps::HeldByCaller) {
                                holdTarget.reset(new Holder(target.GetHandle()));
                                holdSource.reset(new Holder(source.GetHandle()));
                            }
                            ScriptedPool pool(scripts[s]);
                            op.run(&target, from, withDC ? caller.dc() : nullptr);
                        }
                        Invariants::CheckSelectable(what.c_str(), {&target, &source});
                    }
                    invariants.Check(what.c_str());
                    // Stops at the first failing combination, since anything it left over could
                    // blur the results of later ones.
                    if (HasFailure()) return;
                }
            }
        }
    }
}
