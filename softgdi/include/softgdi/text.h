// softgdi's fonts and text: logical fonts, their metrics and extents, and DrawTextW.
//
// Faces are found through fontconfig and rasterised by FreeType (when softgdi was built with them).
// A logical font is matched to an installed face when it is first used, not when it is created:
// CreateFontW always returns a handle, and a face name that is not installed falls back to another
// face. The Windows user-interface names ("MS Shell Dlg", "MS Shell Dlg 2", "System", "MS Sans Serif",
// "Microsoft Sans Serif", "Tahoma", "Segoe UI") and an empty name stand for the system's default
// sans-serif face. When no face at all can be loaded, every call that needs one (GetTextMetricsW,
// GetTextExtentPoint32W, GetTextFaceW, DrawTextW) fails, draws nothing and returns 0.
//
// Heights follow the platform at 96 dpi: a negative lfHeight is the character height (the em size)
// in pixels, a positive one the cell height (ascent plus descent), 0 a default cell height of 16;
// pixel sizes are capped at 1024. Weight, italic, underline and strikeout are honoured (bold and
// italic are synthesised when the face has no such style); lfWidth, lfEscapement and lfOrientation
// are kept in the LOGFONTW but not applied: text is never condensed, widened or rotated.
// Text is drawn antialiased in grey levels blended in the text colour, on 32-bit surfaces only, and
// every pixel it touches gets alpha 0. Text is wchar_t: UTF-32 here, and a UTF-16 surrogate pair
// found in it still counts as one character.
#pragma once

#include <softgdi/gdi.h>

#define LF_FACESIZE 32

typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *LPLOGFONTW;

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *LPTEXTMETRICW;

// Weights.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_ULTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_ULTRABOLD 800
#define FW_HEAVY 900
#define FW_BLACK 900

// Character sets.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255

// Precision and quality: accepted and kept in the LOGFONT; softgdi always renders greyscale.
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

// Pitch and family (lfPitchAndFamily), and the tmPitchAndFamily bits.
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
#define TMPF_FIXED_PITCH 0x01  // set for a *variable*-pitch font, as on Windows
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

// DrawTextW format flags. Supported: the alignments (vertical ones with DT_SINGLELINE), DT_SINGLELINE,
// DT_WORDBREAK, DT_EXPANDTABS and DT_TABSTOP, DT_NOCLIP, DT_EXTERNALLEADING, DT_CALCRECT, the '&'
// prefix with DT_NOPREFIX, DT_HIDEPREFIX and DT_PREFIXONLY, and DT_END_ELLIPSIS (DT_WORD_ELLIPSIS and
// DT_PATH_ELLIPSIS are drawn as end ellipses). The others are accepted and ignored; DT_MODIFYSTRING
// never writes into the caller's text.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

#ifdef __cplusplus
extern "C" {
#endif

// A logical font with the given attributes; the face name is copied up to LF_FACESIZE - 1 characters.
// Null only when the handle table is full (or, for CreateFontIndirectW, a null LOGFONTW).
SOFTGDI_API HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                     DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                     DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
SOFTGDI_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* logfont);

// Metrics of the font selected into the DC, as realised. FALSE for a bad DC, a null pointer, or when
// no face can be loaded.
SOFTGDI_API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics);
// Width (sum of advances; no tab expansion, no prefix handling) and height (tmHeight) of count
// characters; 0 x 0 for count 0. FALSE for a bad DC, a null pointer, a negative count, or no face.
SOFTGDI_API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
// The family name of the realised face, copied up to count - 1 characters and terminated. Returns the
// characters copied plus one, or the length needed plus one when name is null; 0 on failure.
SOFTGDI_API int WINAPI GetTextFaceW(HDC hdc, int count, LPWSTR name);

// Lays out and draws text in the rectangle with the DC's font, text colour, background mode and
// colour, and clip region. count -1 (any negative count) means null-terminated. Returns the height of
// the text (with DT_SINGLELINE and DT_VCENTER or DT_BOTTOM, the offset from rect->top to the bottom of
// the text, which is 1 where it would be 0; for an empty string, one line height whatever the
// alignment). DT_CALCRECT draws nothing and sets the rectangle's right and bottom to the extent of the
// text (an empty string with DT_SINGLELINE: no width, one line's height). A count of 0 returns one line
// height, draws nothing and leaves the rectangle as it was, with DT_CALCRECT too. Drawing is clipped to the
// rectangle with its edges put in order, unless DT_NOCLIP. On a DC whose surface is not 32-bit (such as a new
// memory DC's 1x1 monochrome bitmap) nothing is drawn, but the result is the same. 0 for a bad DC, a
// null text or rectangle, or when no face can be loaded.
SOFTGDI_API int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);

// --- softgdi's own extensions, for tests and benchmarks (not Windows calls) ---------------------

// Drops every cached glyph bitmap; the next text call rasterises its glyphs again.
SOFTGDI_API void softgdi_text_flush_glyph_cache(void);
// Bytes of glyph bitmaps cached now, over every realised font in use. Each font keeps at most a few
// megabytes, also while one call draws many large glyphs; glyphs drawn outside the clip take none.
SOFTGDI_API size_t softgdi_text_glyph_cache_bytes(void);
// Re-points the font machinery: null uses the system's fontconfig configuration, a path loads that
// configuration file instead, and "" uses an empty configuration in which no face exists. Every font
// is matched again on its next use.
SOFTGDI_API void softgdi_text_use_font_config(const char* configFile);

#ifdef __cplusplus
}
#endif
