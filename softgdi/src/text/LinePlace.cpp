// DrawTextW's placement of lines in the rectangle.
//
// Geometry follows what the platform does with the same face and size (see docs/TextLayout.md): each
// line is one tmHeight tall (plus tmExternalLeading with DT_EXTERNALLEADING); a centred line starts at
// (left + right - extent) / 2 and a right-aligned one at right - extent; DT_VCENTER puts a single line
// at top + height / 2 - lineHeight / 2. With DT_EDITCONTROL a line that would show only in part is
// left out, as in an edit control. Every division truncates toward zero, as C's does, so a
// negative remainder or a negative sum of edges rounds toward zero, and an odd line height moves a
// centred line down by one pixel against an even one.
#include "text/DrawTextSteps.h"

namespace softgdi {
namespace drawtext {
Placement PlaceLines(const Format& format, const fonts::Metrics& metrics, const RECT& rect, std::vector<Line>& lines) {
    Placement place;
    place.lineHeight = metrics.height + ((format.flags & DT_EXTERNALLEADING) ? metrics.externalLeading : 0);
    const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
    place.top = rect.top;
    if (format.singleLine && (format.flags & DT_VCENTER)) {
        place.top += height / 2 - place.lineHeight / 2;
    } else if (format.singleLine && (format.flags & DT_BOTTOM)) {
        place.top = static_cast<int64_t>(rect.bottom) - place.lineHeight;
    }
    if (!(format.flags & (DT_CALCRECT | DT_NOCLIP))) {
        // A line is drawn while the one before it ends inside the rectangle; with DT_EDITCONTROL only
        // while it ends there itself, give or take its last row, so a partly visible last line is not
        // drawn (the first line always is).
        const int64_t slack = (format.flags & DT_EDITCONTROL) ? place.lineHeight - 1 : 0;
        auto drawn = [&](size_t line) {
            return place.top + static_cast<int64_t>(line) * place.lineHeight + slack <= rect.bottom;
        };
        size_t keep = 1;
        while (keep < lines.size() && drawn(keep)) ++keep;
        place.cut = !drawn(keep);
        lines.resize(keep);
    }
    const int64_t textBottom = place.top + static_cast<int64_t>(lines.size()) * place.lineHeight;
    place.result = ClampLong(textBottom - rect.top);
    return place;
}

int64_t LineLeft(const Format& format, const RECT& rect, const Line& line) {
    if (format.align & DT_CENTER) return (static_cast<int64_t>(rect.left) + rect.right - line.extent) / 2;
    if (format.align & DT_RIGHT) return static_cast<int64_t>(rect.right) - line.extent;
    return rect.left;
}

}  // namespace drawtext
}  // namespace softgdi
