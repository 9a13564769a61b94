// DrawTextW's format flags and prefix marks.
#include "text/DrawTextSteps.h"

namespace softgdi {
namespace drawtext {

Format ParseFormat(UINT format) {
    Format f;
    // With DT_TABSTOP the second byte is the tab size in characters, not flags.
    if (format & DT_TABSTOP) {
        f.tabChars = static_cast<int>((format >> 8) & 0xFF);
        if (f.tabChars == 0) f.tabChars = 8;
        format &= ~0xFF00u;
        format |= DT_TABSTOP;
    }
    f.flags = format;
    f.singleLine = (format & DT_SINGLELINE) != 0;
    f.wordBreak = (format & DT_WORDBREAK) != 0 && !f.singleLine;
    f.prefixes = (format & DT_NOPREFIX) == 0;
    f.ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
    f.expandTabs = (format & DT_EXPANDTABS) != 0;
    f.align = format & (DT_CENTER | DT_RIGHT);
    return f;
}

size_t StripPrefixes(std::vector<char32_t>& chars) {
    size_t prefixAt = kNone;
    size_t out = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == U'&' && i + 1 < chars.size()) {
            if (chars[i + 1] != U'&') prefixAt = out;
            ++i;
        }
        chars[out++] = chars[i];
    }
    chars.resize(out);
    return prefixAt;
}

}  // namespace drawtext
}  // namespace softgdi
