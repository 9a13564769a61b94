// Logical fonts, stock fonts, GetObjectW on a font, text metrics, extents and face names.
#include "text/FontObject.h"

#include "common/Unicode.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace softgdi {
namespace {

// Turns font descriptions into registered GDI handles and answers measuring questions about the
// font a DC has selected. Creation calls store just the LOGFONTW; the face is matched later, when
// a metrics, extent or face name call reaches Realise. Those calls resolve the DC, take its
// selected font or the system font, realise it and read the result's metrics or glyph advances.
// The realised font is cached in the Font object under its lock, tagged with the engine's
// generation.
LOGFONTW MakeLogFont(LONG height, LONG weight, BYTE charSet, BYTE pitchAndFamily, const wchar_t* face) {
    LOGFONTW lf;
    memset(&lf, 0, sizeof lf);
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charSet;
    lf.lfPitchAndFamily = pitchAndFamily;
    // Stops one short of the array, so the zeroed last element remains as the terminator; a null
    // face leaves the name empty.
    for (int i = 0; face && i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

HFONT RegisterFont(const LOGFONTW& logfont, bool stock) {
    auto font = std::make_shared<Font>();
    font->logfont = logfont;
    // A caller's LOGFONTW may fill the whole name array without a terminator, so one is forced on
    // the stored copy.
    font->logfont.lfFaceName[LF_FACESIZE - 1] = 0;
    font->stock = stock;
    return static_cast<HFONT>(Register(std::move(font)));
}

// The stock fonts, as the platform describes them; realised like any other font.
struct StockFonts {
    // Indexed by stock number minus OEM_FIXED_FONT. The range also spans DEFAULT_PALETTE, which is
    // no font, so its slot stays null.
    HGDIOBJ handles[DEFAULT_GUI_FONT - OEM_FIXED_FONT + 1]{};
    StockFonts() {
        const BYTE fixed = FIXED_PITCH | FF_MODERN;
        const BYTE variable = VARIABLE_PITCH | FF_SWISS;
        Set(OEM_FIXED_FONT, MakeLogFont(12, FW_NORMAL, OEM_CHARSET, fixed, L"Terminal"));
        Set(ANSI_FIXED_FONT, MakeLogFont(12, FW_NORMAL, ANSI_CHARSET, fixed, L"Courier"));
        Set(ANSI_VAR_FONT, MakeLogFont(12, FW_NORMAL, ANSI_CHARSET, variable, L"MS Sans Serif"));
        Set(SYSTEM_FONT, MakeLogFont(16, FW_BOLD, ANSI_CHARSET, variable, L"System"));
        Set(DEVICE_DEFAULT_FONT, MakeLogFont(16, FW_BOLD, ANSI_CHARSET, variable, L"System"));
        Set(SYSTEM_FIXED_FONT, MakeLogFont(16, FW_BOLD, ANSI_CHARSET, fixed, L"Fixedsys"));
        Set(DEFAULT_GUI_FONT, MakeLogFont(-11, FW_NORMAL, ANSI_CHARSET, variable, L"MS Shell Dlg"));
    }
    void Set(int index, const LOGFONTW& lf) { handles[index - OEM_FIXED_FONT] = RegisterFont(lf, true); }
};

// Built on first use; the function-local static makes concurrent first callers wait, so the fonts
// are registered once.
const StockFonts& stockFonts() {
    static const StockFonts* fonts = new StockFonts;  // lives as long as the process
    return *fonts;
}

// Carries over only what the engine matches on. Underline, strikeout and character set stay in the
// LOGFONTW, where GetTextMetricsW reads them.
fonts::Request RequestFor(const LOGFONTW& lf) {
    fonts::Request request;
    request.height = lf.lfHeight;
    request.weight = lf.lfWeight;
    request.italic = lf.lfItalic != 0;
    request.pitchAndFamily = lf.lfPitchAndFamily;
    std::vector<char32_t> name;
    int length = 0;
    while (length < LF_FACESIZE && lf.lfFaceName[length]) ++length;
    DecodeText(lf.lfFaceName, length, name);
    for (char32_t c : name) unicode::AppendUtf8(request.family, c == 0 ? unicode::kReplacement : c);
    return request;
}

}  // namespace

void DecodeText(const wchar_t* text, int count, std::vector<char32_t>& out) {
    if (!text) {
        out.clear();
        return;
    }
    unicode::WideToUtf32(text, count < 0 ? wcslen(text) : static_cast<size_t>(count), out);
}

std::shared_ptr<fonts::RealFont> Realise(Font& font) {
    // Read before matching starts. If the faces are re-pointed meanwhile, the result carries the
    // older number and the next call matches again; reading it afterwards could mark a stale font
    // as current.
    const uint32_t generation = fonts::Generation();
    std::lock_guard<std::mutex> guard(font.lock);
    // A null result is not treated as cached, so a font that failed to load is tried again on each
    // call.
    if (font.real && font.generation == generation) return font.real;
    font.real = fonts::Realise(RequestFor(font.logfont));
    font.generation = generation;
    return font.real;
}

std::shared_ptr<Font> SelectedFontObject(const DeviceContext& dc) {
    auto font = LookupAs<Font>(dc.font, OBJ_FONT);
    return font ? font : LookupAs<Font>(StockFont(SYSTEM_FONT), OBJ_FONT);
}

std::shared_ptr<fonts::RealFont> RealiseSelected(const DeviceContext& dc) {
    auto font = SelectedFontObject(dc);
    return font ? Realise(*font) : nullptr;
}

// Returns null for an index outside the font range as well as for the palette slot inside it.
HGDIOBJ StockFont(int index) {
    if (index < OEM_FIXED_FONT || index > DEFAULT_GUI_FONT) return nullptr;
    return stockFonts().handles[index - OEM_FIXED_FONT];
}

// The object must already be known to be a Font, since the cast is unchecked. A null buffer asks
// for the full size; a short one gets a truncated copy, so size 4 yields lfHeight alone and
// returns 4.
int FontGetObject(const GdiObject& object, int size, LPVOID out) {
    const Font& font = static_cast<const Font&>(object);
    if (!out) return sizeof(LOGFONTW);
    if (size <= 0) return 0;
    const int n = std::min(size, static_cast<int>(sizeof(LOGFONTW)));
    memcpy(out, &font.logfont, static_cast<size_t>(n));
    return n;
}

}  // namespace softgdi

using namespace softgdi;

extern "C" {

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName) {
    LOGFONTW lf = MakeLogFont(height, weight, static_cast<BYTE>(charSet), static_cast<BYTE>(pitchAndFamily), faceName);
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    return RegisterFont(lf, false);
}

HFONT CreateFontIndirectW(const LOGFONTW* logfont) {
    if (!logfont) return nullptr;
    return RegisterFont(*logfont, false);
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics) {
    if (!metrics) return FALSE;
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    // The Font itself is needed here, not just its realised face, because underline, strikeout and
    // character set come from the logical font.
    auto font = SelectedFontObject(*dc);
    auto real = font ? Realise(*font) : nullptr;
    if (!real) return FALSE;
    const fonts::Metrics& m = real->metrics();
    TEXTMETRICW tm;
    memset(&tm, 0, sizeof tm);
    tm.tmHeight = m.height;
    tm.tmAscent = m.ascent;
    tm.tmDescent = m.descent;
    tm.tmInternalLeading = m.internalLeading;
    tm.tmExternalLeading = m.externalLeading;
    tm.tmAveCharWidth = m.aveCharWidth;
    tm.tmMaxCharWidth = m.maxCharWidth;
    tm.tmWeight = m.weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = static_cast<WCHAR>(m.firstChar);
    tm.tmLastChar = static_cast<WCHAR>(m.lastChar);
    // The character just below the first one, so 32 gives 31; the test keeps a first character of
    // 0 from wrapping round.
    tm.tmDefaultChar = static_cast<WCHAR>(m.firstChar > 0 ? m.firstChar - 1 : 0);
    tm.tmBreakChar = static_cast<WCHAR>(0x20);
    tm.tmItalic = m.italic ? 255 : 0;
    tm.tmUnderlined = font->logfont.lfUnderline ? 255 : 0;
    tm.tmStruckOut = font->logfont.lfStrikeOut ? 255 : 0;
    tm.tmPitchAndFamily = m.pitchAndFamily;
    tm.tmCharSet = font->logfont.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : font->logfont.lfCharSet;
    *metrics = tm;
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
    // Null text is accepted only with a count of zero. A negative count is refused here, because
    // DecodeText would take it to mean null-terminated text.
    if (!size || count < 0 || (count > 0 && !text)) return FALSE;
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    auto real = RealiseSelected(*dc);
    if (!real) return FALSE;
    // Empty text has zero height as well as zero width, but still fails above when no font can be
    // realised.
    if (count == 0) {
        *size = SIZE{0, 0};
        return TRUE;
    }
    std::vector<char32_t> chars;
    DecodeText(text, count, chars);
    fonts::GlyphRun run;
    real->Lookup(chars.data(), chars.size(), run);
    // Summed in 64 bits and capped at INT32_MAX, so very long text cannot wrap to a negative
    // width.
    int64_t width = 0;
    for (size_t i = 0; i < run.size(); ++i) width += run.glyphs()[i]->advance;
    size->cx = static_cast<LONG>(std::min<int64_t>(width, INT32_MAX));
    size->cy = real->metrics().height;
    return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR name) {
    auto dc = LookupDC(hdc);
    if (!dc) return 0;
    auto real = RealiseSelected(*dc);
    if (!real) return 0;
    const std::u32string& family = real->metrics().family;
    // Without a buffer, the answer is the length needed, terminator included.
    if (!name) return static_cast<int>(family.size()) + 1;
    if (count <= 0) return 0;
    // One element is reserved for the terminator: with count 5 and a family of 7 characters, 4 are
    // copied and 5 is returned.
    const int n = std::min(count - 1, static_cast<int>(family.size()));
    for (int i = 0; i < n; ++i) name[i] = static_cast<wchar_t>(family[static_cast<size_t>(i)]);
    name[n] = 0;
    return n + 1;
}

}  // extern "C"
