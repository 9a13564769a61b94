// DibModule: painting user-interface graphics in memory on 32-bit BGRA bitmaps.
//
// Every image is a CDibBitmap holding a 32-bit bottom-up DIB section (bytes B, G, R, A per pixel).
// Coordinates passed to any operation are top-down: y = 0 is the top row, and a RECT covers
// left <= x < right, top <= y < bottom. Operations take the target first and the source second and
// never draw into the source. The in-memory blits accept one bitmap as both (see there); the
// operations that draw through the graphics services refuse it. One bitmap must not take part in two
// operations at the same moment, as a source either: a section can be selected into one DC at a time,
// so of two threads stretching from one source one may get true with nothing drawn. Otherwise threads
// need no care: the pool of DCs is shared without a lock, and operations on distinct bitmaps run at once.
//
// No exception leaves the library. Where memory runs out inside an operation, the operation gives its
// documented failure: false, an empty bitmap, nothing drawn (or saved); the objects are left as each
// operation's comment says for a failure. A bitmap whose own record cannot be allocated is an empty
// bitmap that every operation accepts; it holds images again once memory is there.
#pragma once

#include <stdint.h>

#include "DibModuleVersion.h"
#include "DibPlatform.h"

namespace DibNS {

struct DibBitmapData;
struct DibBitmapAccess;

// One image: owns at most one 32-bit DIB section.
class DIBMODULE_API CDibBitmap {
public:
    CDibBitmap();
    ~CDibBitmap();

    // Copying copies the image: a new section with the same pixels and the same alpha flag. When the
    // new section cannot be made, the copy is empty (the alpha flag is still copied).
    CDibBitmap(const CDibBitmap& other);
    CDibBitmap& operator=(const CDibBitmap& other);
    // Moving hands the section and the alpha flag over; the moved-from object is left empty. Neither
    // move throws, so containers of bitmaps move them (same sections) instead of copying them.
    CDibBitmap(CDibBitmap&& other) noexcept;
    CDibBitmap& operator=(CDibBitmap&& other) noexcept;

    // Gives the object a new width x height section (its previous section is deleted first). False
    // when no section was made, including for a zero, negative or too large size (the byte count
    // must fit a signed 32-bit integer); the object is then empty, and the reason is recorded
    // (GetLastDibError): InvalidArgument for a zero or negative side, TooLarge past the byte limit, OutOfMemory
    // with the system's error when the section cannot be made. New pixels are as the graphics
    // service provides them: zero on both builds (the software one zeroes them, Windows hands out fresh
    // pages), which Windows does not promise.
    bool Create(int width, int height);
    // Deletes the section; keeps the size header and the alpha flag.
    void Free();
    // Gives the section up without deleting it: whoever took GetHandle() before now owns it.
    void Detach();
    // Replaces the image by a 32-bit copy of any bitmap. The object ends empty when the handle is no
    // bitmap (InvalidArgument recorded) or the section cannot be made (as Create records). Passing the object's
    // own handle empties it.
    void CloneFrom(HBITMAP source);

    bool IsFailed() const;                 // true when the object holds no section
    HBITMAP GetHandle() const;             // the section, lent; null when empty (it is then never kept)
    const void* GetDibData() const;        // the pixels, bottom row first; null when empty
    void* GetWriteDibData();               // the same pointer, for writing
    int GetDibByteSize() const;            // width * height * 4, or 0 when empty
    bool GetBitmapSize(SIZE& size) const;  // false (size untouched) when empty
    bool HasAlphaChannel() const;          // caller metadata; no drawing operation reads it
    void SetAlpha(bool alpha);

    // --- Kept sections -----------------------------------------------------------------------------
    // A new section costs the system a page fault and a cleared page for every 4 KiB of it. So the sections
    // that bitmaps release (destroyed, freed, or replaced by a new image) are kept, up to a number of sections
    // and of bytes, and the next section of the same width and height comes from them: handed as it is to an
    // operation that writes every pixel (CloneTo, GrayTo, copying a bitmap, the readers, GenerateDib when its
    // pieces cover the image), cleared to zero for one that does not (Create, GenerateDib otherwise, CloneFrom),
    // so every result is as with a new section. Sections whose handle left the object (GetHandle, Detach) are
    // never kept: whoever holds the handle keeps its own. Past either limit the oldest kept sections are deleted.
    // The limits are process-wide; 0 sections turns keeping off (and deletes what is kept). Defaults: 16 sections
    // and 64 MiB.
    static constexpr int kDefaultCachedSections = 16;
    static constexpr int64_t kDefaultCachedSectionBytes = int64_t(64) << 20;
    static void SetSectionCacheLimits(int maxSections, int64_t maxBytes);
    // The limits in force and what is kept now; any pointer may be null.
    static void GetSectionCacheState(int* maxSections, int64_t* maxBytes, int* cachedSections, int64_t* cachedBytes);
    // Deletes every kept section now (the limits stay).
    static void ReleaseCachedSections();

private:
    friend struct DibBitmapAccess;
    DibBitmapData* m_pData;
};

// Drawing operations. All static; objects of this class carry nothing.
class DIBMODULE_API CDibDrawAction {
public:
    CDibDrawAction& operator=(const CDibDrawAction&) { return *this; }

    // --- In-memory compositing -------------------------------------------------------------------
    // Exact copy of a source region (all four bytes) with its top-left pixel at (x, y) of the target.
    // True when pixels were copied, and also when the region lies wholly left of or below the target
    // (nothing written). False for a null or empty bitmap, a null srcRect, or a region that clipping
    // leaves empty; the target is then untouched. Any int coordinates are safe: pixels land where
    // exact arithmetic puts them and nothing outside either bitmap is touched.
    // The blits (DrawTo, AlphaDrawTo, AlphaBlendDrawTo) accept one bitmap as both target and source,
    // overlapping regions included: the result is the same as if the source had been copied first.
    static bool DrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y);
    static bool DrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, int cx, int cy);
    static bool DrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect);

    // Source over target weighted by each source pixel's alpha (not premultiplied):
    // c = floor(s*a/255) + floor(d*(255-a)/255); the alpha byte written is 255. False for a null or
    // empty bitmap, a null srcRect or a region clipped away on any side; the target is then untouched.
    static bool AlphaDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y);
    static bool AlphaDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, int cx, int cy);
    static bool AlphaDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect);

    // Blend at one opacity (clamped to 0..255): c = floor(d*(255-o)/255) + floor(s*o/255), alpha 255.
    // True when pixels were blended; false for a null or empty bitmap, a null srcRect or a region
    // clipped away on any side (the target is then untouched), as AlphaDrawTo.
    static bool AlphaBlendDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect,
                                 int opacity);

    // The target gets an exact copy of the source (true), or is left empty for an empty source (true);
    // false when its new section cannot be made (the target is then empty), or for a null pointer.
    // A bitmap cloned onto itself is left as it is (true).
    static bool CloneTo(CDibBitmap* target, const CDibBitmap* source);
    // The target gets a gray copy: (B+G+R)/3 truncated in each colour byte, alpha kept. False for an
    // empty source or a null pointer (target untouched) or when the new section cannot be made
    // (target empty). A bitmap passed as both turns gray in place, in its own section (true).
    static bool GrayTo(CDibBitmap* target, const CDibBitmap* source);

    // --- Output to a device context --------------------------------------------------------------
    // A bitmap, or a region of it, onto a caller's DC. The bitmap's section is selected into a pooled
    // memory DC that serves as the source of one transfer. The region forms clip their rectangles
    // first, in exact arithmetic, to the bitmap and to the DC's clip box, so the graphics services
    // see only rectangles inside both: a destination pixel whose source pixel (by the services'
    // sampling) lies outside the bitmap is left as it was, unscaled copies move with the clipped
    // source, and any int coordinates are safe. The results say whether there was a bitmap to draw,
    // not whether the transfer worked. A bitmap whose section is selected into another DC (one of the
    // caller's) is not drawn.

    // The whole bitmap with its top-left pixel at (x, y). False for a null or empty bitmap; nothing
    // is then taken from the pool.
    static bool DrawToDC(HDC hdc, const CDibBitmap* bitmap, int x, int y);
    // The pixel memory handed to the DC directly, upright with its top row at y; no pooled DC. True
    // exactly when the DC reports every line set: an empty bitmap gives true (no line, no height), an
    // invalid DC false, false also for a null bitmap. Leaves the DC's stretch mode at COLORONCOLOR.
    static bool DrawDibToDC(HDC hdc, const CDibBitmap* bitmap, int x, int y);
    // A destRect-sized region from (srcX, srcY) of the bitmap, unscaled. False for a null or empty
    // bitmap (nothing taken from the pool) or a null destRect.
    static bool DrawRectToDC(HDC hdc, const CDibBitmap* bitmap, const RECT* destRect, int srcX, int srcY);
    // srcRect scaled onto destRect, pixels dropped or repeated (COLORONCOLOR), never blended; a negative width or
    // height mirrors (an inverted RECT covers right + 1 ... left). The scale stays the caller's however the rectangles
    // are clipped; a zero width or height draws nothing. Always true. An empty bitmap draws nothing and leaves the DC
    // untouched; otherwise the DC's stretch mode is left at COLORONCOLOR.
    static bool StretchDrawToDC(HDC hdc, const CDibBitmap* bitmap, const RECT& destRect, const RECT& srcRect);
    // srcRect scaled onto destRect, except the pixels whose red, green and blue equal colorKey, which
    // leave the DC's pixels as they were. Negative or zero extents draw nothing. False for a null or empty
    // bitmap (nothing taken from the pool) or a null rectangle, true otherwise. The alpha byte the
    // copy leaves is the graphics service's: some platforms clear it over the whole rectangle.
    static bool TransparentDrawToDC(HDC hdc, const CDibBitmap* bitmap, const RECT* destRect, const RECT* srcRect,
                                    COLORREF colorKey);

    // --- Stretched and colour-keyed copies between bitmaps ---------------------------------------
    // The target's section goes into one pooled DC and the source's into a second one, so target and
    // source must be two different bitmaps; the same bitmap as both draws nothing.

    // srcRect of the source scaled onto destRect of the target as StretchDrawToDC does; a destination partly outside
    // the target keeps its scale, and only pixels inside both bitmaps are read or written. True, also when either
    // bitmap is empty (nothing drawn); false only for a null bitmap or when target and source are the same bitmap.
    static bool StretchDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT& destRect, const RECT& srcRect);
    // srcRect copied unscaled with its top-left pixel at (x, y), key-coloured pixels skipped, cut at
    // the target's right and bottom edges; pixels whose source lies outside the source bitmap stay as
    // they were. False for a null or empty target or source, a null srcRect,
    // or when target and source are the same bitmap (target untouched); true otherwise, also when
    // nothing lies on the target.
    static bool TransparentDrawTo(CDibBitmap* target, const CDibBitmap* source, int x, int y, const RECT* srcRect,
                                  COLORREF colorKey);
    // As above onto destRect cut at the target's right and bottom edges; srcRect is cropped at its right
    // and bottom to at most that size and, when smaller, stretched over it. Results as above (a null
    // destRect also gives false).
    static bool TransparentDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT* destRect,
                                  const RECT* srcRect, COLORREF colorKey);

    // --- Fills, frames and inversion -------------------------------------------------------------
    // Through a pooled DC, clipped to the target; nothing happens for a null or empty target or a null
    // rect, and nothing is taken from the pool then. The pooled DCs keep their background colour.

    // Fills rect with color. An inverted rect fills the rectangle between its edges.
    static void FillColor(CDibBitmap* target, const RECT* rect, COLORREF color);
    // A one-pixel border of color along the inside of rect; nothing for an empty or inverted rect.
    static void FrameRect(CDibBitmap* target, const RECT* rect, COLORREF color);
    // Every pixel in rect becomes itself exclusive-or color in blue, green and red (0x00FFFFFF inverts;
    // a second call restores). The rect is clipped to the target first and the temporary bitmap made
    // for the part inside only. An empty or inverted rect, one wholly outside, or a part inside for
    // which no temporary bitmap can be made, draws nothing.
    static void DrawInvert(CDibBitmap* target, const RECT* rect, COLORREF color);

    // --- Text ------------------------------------------------------------------------------------
    // Draws null-terminated text into the target with the graphics services' DrawTextW; `format` is
    // handed over with its platform meaning (DT_LEFT/CENTER/RIGHT, DT_VCENTER/BOTTOM with
    // DT_SINGLELINE, DT_WORDBREAK, DT_NOCLIP, the '&' prefix, DT_END_ELLIPSIS, DT_EXPANDTABS, ...).
    // Unless DT_NOCLIP is given the text stays inside `rect`; the forms with `clipRect` also keep it
    // inside that rectangle. Every pixel text touches gets alpha 0.
    // - DrawTextW: black in the default GUI font, background left as it is (TRANSPARENT).
    // - DrawTextExW: in `font` and `textColor`; with `bkColor` the text cell is painted in that colour
    //   behind the text (OPAQUE), without it only glyph pixels change (TRANSPARENT). A null font draws
    //   in the font the pooled DC holds.
    // All return true, whatever the graphics services did, also for an empty target (nothing drawn);
    // a null target or rectangle draws nothing. The pooled DC comes back with its selections and font
    // restored and no clip region; it keeps the background mode (and colour) and the text colour set here.
    // DT_CALCRECT only measures: the extent goes into a copy of the constant `rect`, nothing is drawn
    // and the caller's rectangle is never written. DT_MODIFYSTRING is dropped: the constant text is
    // never rewritten.
    static bool DrawTextW(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format);
    static bool DrawTextW(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format, const RECT* rect);
    static bool DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                            COLORREF textColor);
    static bool DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                            const RECT* rect, HFONT font, COLORREF textColor);
    static bool DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                            COLORREF textColor, COLORREF bkColor);
    static bool DrawTextExW(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                            const RECT* rect, HFONT font, COLORREF textColor, COLORREF bkColor);

    // --- Layouts ---------------------------------------------------------------------------------
    // Nine-grid: the target gets a new width x height section, built from the outer region of the source cut in nine by
    // center. The corners keep their size (copied with DrawTo), the edges are stretched along their length and the
    // centre both ways (StretchDrawTo); outer equal to center stretches outer over the whole image as it is, an
    // inverted outer mirrored (as StretchDrawToDC reads it) and one of zero width or height drawing nothing. Where the
    // image is smaller than the margins, the right and bottom pieces are drawn over the left and top ones. Pieces with
    // an empty rectangle, or with coordinates outside the int range, are skipped. False when the section cannot be made
    // (the target is then empty), for a null bitmap, or when target and source are the same bitmap (target untouched);
    // true otherwise, also for an empty source (the new section is left as made). The target's alpha flag is not
    // touched.
    static bool GenerateDib(CDibBitmap* target, const CDibBitmap* source, const RECT& outer, const RECT& center,
                            int width, int height);
    // Fills area with unscaled copies of tile, anchored at the area's top-left corner; the last column
    // and row are cut to the area, and tiles are clipped to the target. True, also for an empty area, a
    // tile of zero or negative width or height, or an empty bitmap (nothing drawn); false only when
    // target and source are the same bitmap (nothing drawn).
    static bool TileDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT& area, const RECT& tile);

    // --- Scaling for any display scale: smooth resampling, nine-grid, tiling with an origin ------
    // In memory, with integer arithmetic only: every build and instruction set gives the same bytes.
    // Target and source must be two different bitmaps. Failures record their reason (GetLastDibError).

    // How scaled pixels are sampled.
    enum class Sampling : int {
        // The source pixel under each destination pixel's centre, copied exactly: along an axis of Dn
        // destination and Sn source pixels, destination pixel i takes source pixel floor((2i + 1) Sn / (2 Dn)).
        Nearest = 0,
        // Per axis, bilinear when enlarging (Dn >= Sn) and area average when shrinking (Dn < Sn):
        // - bilinear: pixel i samples at u = (i + 1/2) Sn / Dn - 1/2, clamped to 0 ... Sn - 1, from the two
        //   source pixels around u; the fraction of u is rounded half up to 1/16384;
        // - area average (box): pixel i covers source [i Sn / Dn, (i + 1) Sn / Dn), and every source pixel
        //   counts with the part of it that is covered; the weights are differences of the running
        //   coverage rounded half up to 1/16384, so they sum to exactly 1.
        // The weights apply to premultiplied values, so transparent pixels lend no colour: each pixel
        // becomes p_c = floor(c a 16449 / 65536) (c a 64 / 255, an opaque c giving exactly 64 c) and
        // p_a = 64 a; rows are filtered first, p' = (sum w p + 8192) >> 14 with the weights in 1/16384,
        // then columns the same way, giving P_c and P_a; the result is straight again: alpha
        // (P_a + 32) >> 6 and colour (510 P_c + P_a) / (2 P_a) (0 where P_a = 0), rounded half up.
        // Only the source region is read: its edges are clamped, never mixed with pixels around it.
        // A region drawn at its own size is copied exactly.
        Smooth = 1,
    };

    // srcRect of the source scaled onto destRect of the target. Only destination pixels inside both
    // destRect and the target are written; how each is sampled depends on destRect and srcRect alone
    // (never on the clipping), and any int coordinates are safe. True when drawn, also when destRect
    // lies wholly outside the target (nothing written). False, the target untouched, for a null or
    // empty bitmap, one bitmap as both, an empty or inverted destRect or srcRect (no mirroring), or a
    // srcRect not wholly inside the source; false also when working memory runs out (a part may then
    // be drawn).
    static bool ScaleDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT& destRect, const RECT& srcRect,
                            Sampling sampling = Sampling::Smooth);

    // How a nine-grid's edges and centre fill their cells along one axis.
    enum class Fill : int {
        Stretch = 0,  // the source piece scaled once over the whole cell
        Repeat = 1,   // tiles of the piece (scaled as below) laid from the cell's start, the last one cut
        Round = 2,    // n = max(1, round(cell / tile)) whole tiles, each scaled to fit: tile k covers
                      // [start + floor(k cell / n), start + floor((k + 1) cell / n))
    };
    struct NineGridOptions {
        // The margins in the target: widths of the left and right columns, heights of the top and
        // bottom rows (all >= 0); a 100 % skin at 150 % has margins 1.5 times its source margins.
        int left = 0, top = 0, right = 0, bottom = 0;
        Fill fillX = Fill::Stretch;  // across: the top and bottom edges and the centre
        Fill fillY = Fill::Stretch;  // down: the left and right edges and the centre
        bool hollow = false;         // the centre cell is left untouched
        Sampling sampling = Sampling::Smooth;
    };
    // Nine-grid of the outer region of the source, cut by center, drawn onto destRect of the target.
    // Layout, per axis, in exact integers: with destination margins l and r and a width W of destRect,
    // when l + r > W both shrink in proportion, l' = floor(l W / (l + r)) and r' = W - l'; the cells are
    // [left, left + l'), [left + l', right - r'), [right - r', right), and the same down. Every cell is
    // drawn only inside itself (and the target), so neighbours never overlap or leave a gap. Corners are
    // their source pieces scaled to their cells; edges are scaled across and filled along by fillX or
    // fillY; the centre is filled both ways. A Repeat or Round tile keeps the proportions of the margins:
    // across, its width is max(1, round(w (t' + b') / (t + b))) for the centre piece width w and the
    // source's top and bottom margins t, b (t', b' in the target; the left and right margins when t + b
    // = 0, w itself when those are 0 too); down the same with the roles turned. Cells with an empty source
    // piece are not drawn. True when drawn (also wholly outside the target); false, nothing drawn, for a
    // null or empty bitmap, one bitmap as both, an empty destRect, a negative margin, an outer not inside
    // the source, or a center not inside outer; false also when working memory runs out (a part may then be drawn).
    // Fill and Sampling values other than those listed are read as Round and Smooth.
    static bool DrawNineGrid(CDibBitmap* target, const CDibBitmap* source, const RECT& destRect, const RECT& outer,
                             const RECT& center, const NineGridOptions& options);

    // TileDrawTo with the pattern anchored at (originX, originY) of the target instead of the area's
    // corner: a tile's top-left pixel lands there, so target pixel (x, y) of the area gets tile pixel
    // ((x - originX) mod TW, (y - originY) mod TH) (mod: the non-negative remainder, for any int values).
    // Scrolling moves the origin and the area stays. Only pixels inside both the area and the target are
    // written, and tile pixels outside the source leave theirs as they are. True, also for an empty area or
    // tile (nothing drawn); false for a null bitmap or one bitmap as both (nothing drawn).
    static bool TileDrawTo(CDibBitmap* target, const CDibBitmap* source, const RECT& area, const RECT& tile,
                           int originX, int originY);
    // --- End of scaling for any display scale ----------------------------------------------------
};

// --- Image information (BMP and PNG headers) -----------------------------------------------------------
enum DibImageFormat : int { DibFormatBmp = 1, DibFormatPng = 2 };
// The kind of a BMP's info header, by its size (biSize).
enum DibBmpHeaderKind : int {
    DibBmpCore = 1,  // 12 bytes: OS/2 1.x (BITMAPCOREHEADER), 16-bit sizes, 3-byte colour table entries
    DibBmpOs2 = 2,   // 16 to 39 or 64 bytes: OS/2 2.x
    DibBmpInfo = 3,  // 40 bytes (BITMAPINFOHEADER; also any other size from 41 to 51)
    DibBmpV2 = 4,    // 52 bytes: with red, green and blue masks
    DibBmpV3 = 5,    // 56 bytes: with an alpha mask too
    DibBmpV4 = 6,    // 108 bytes (BITMAPV4HEADER)
    DibBmpV5 = 7,    // 124 bytes (BITMAPV5HEADER; also any longer header)
};
// What an image's headers say, as GetImageInfo reads them.
struct DibImageInfo {
    int format;        // DibImageFormat
    int width;         // pixels
    int height;        // pixels, always positive
    int bitsPerPixel;  // as stored: BMP biBitCount; PNG bit depth x samples per pixel
    bool topDown;      // the first stored row is the top one (BMP: a negative height; PNG: always)
    // The file carries alpha: a BMP alpha byte or mask, a PNG alpha channel or tRNS. The loaded bitmap's
    // flag can still be false (a BMP whose alpha values are all zero loads opaque) or true (an RLE BMP whose
    // stream leaves pixels undrawn).
    bool alpha;
    // BMP only (0 for PNG).
    int bmpHeaderSize;  // biSize
    int bmpHeaderKind;  // DibBmpHeaderKind
    uint32_t
        bmpCompression;  // biCompression as stored: 0 BI_RGB, 1 BI_RLE8, 2 BI_RLE4, 3 BI_BITFIELDS, 6 BI_ALPHABITFIELDS
    uint32_t bmpMasks[4];     // red, green, blue, alpha masks read for 16 and 32-bit pixels; 0 where none
    int bmpPaletteSize;       // colour table entries read (1, 4 and 8 bits per pixel), else 0
    uint32_t bmpPixelOffset;  // bfOffBits
    // PNG only (0 for BMP).
    int pngColorType;    // 0 gray, 2 RGB, 3 palette, 4 gray + alpha, 6 RGBA
    int pngBitDepth;     // bits per sample
    bool pngInterlaced;  // Adam7
};

// Image files: BMP (every variant Windows opens in, 32-bit images out) and PNG.
// LoadAs32 reads the headers first and then only the bytes the pixels reach (never more than the
// image, however large the file; an RLE stream is read to the end of the file, since only its end marker
// says where it ends); memory it cannot get makes it return false.
class DIBMODULE_API CDibLoader {
public:
    CDibLoader& operator=(const CDibLoader&) { return *this; }

    // Reads a BMP file into the target as a 32-bit bottom-up image. Read are:
    // - info headers of 12 bytes (OS/2 1.x: 16-bit sizes, 3-byte colour table entries), 16 to 39 and 64 (OS/2
    //   2.x), 40, 52, 56, 108 and 124 bytes (other sizes from 41 on read as the largest of these they hold);
    // - 1, 4 and 8-bit colour tables of biClrUsed entries (0: all 2^bits), cut to what fits before the
    //   pixels; an index past the table reads as opaque black; palette images are opaque;
    // - BI_RLE8 and BI_RLE4 (bottom-up only), with runs, absolute runs, deltas, end of line and an early end
    //   of bitmap. Pixels the stream leaves undrawn are transparent black (0, 0, 0, 0), as Windows leaves them
    //   untouched when it draws such an image, and the alpha flag is then true; a stream must reach its
    //   end-of-bitmap marker; a run past the row's end is cut there;
    // - 16-bit pixels (5-5-5 by default), 24-bit B, G, R, and 32-bit B, G, R, A (BI_RGB); 16 and 32-bit pixels
    //   with any contiguous colour masks (BI_BITFIELDS, BI_ALPHABITFIELDS, and the masks of 52 to 124-byte
    //   headers), each n-bit field scaled to 8 bits by exact rounding: round(v * 255 / (2^n - 1)). A
    //   BI_BITFIELDS image with a 40-byte header whose pixels start before its masks would end, or whose masks
    //   select no colour, is read as BI_RGB;
    // - top-down (negative height) and bottom-up rows; every image is stored upright.
    // Alpha: a file carries alpha when it has an alpha byte (32-bit BI_RGB) or an alpha mask; the alpha flag
    // then becomes true, unless every alpha value is zero: such a file (many programs write the fourth byte
    // as 0) loads opaque (alpha 255) with the flag false, as browsers show it. Files without alpha load with
    // alpha 255 and the flag false (an RLE image with undrawn pixels aside).
    // False, with the reason recorded (GetLastDibError), when the file cannot be opened or read, or the image
    // is refused: NotAnImage (no "BM"), Unsupported with the variant (an embedded JPEG or PNG, OS/2 Huffman
    // or RLE24, CMYK, masks that are not contiguous or that overlap, a depth no BMP has), Corrupt with where
    // (a header size no BMP has, headers, colour table or pixels cut short, a truncated RLE stream, a top-down
    // RLE image, a zero or negative width, a zero height), TooLarge (the section limit, or the readers' limits,
    // checked before any memory is asked for). Everything, an RLE stream included, is checked before the
    // target is touched, so the target is then exactly as it was. Only when the new section itself cannot be
    // made is the target left empty.
    static bool LoadAs32(const wchar_t* path, CDibBitmap* target);
    // The same for a BMP image in memory (size bytes at data); a zero or negative size is refused.
    static bool LoadAs32FromMemory(const char* data, int size, CDibBitmap* target);
    // Writes the bitmap as a 32-bit BMP file (54-byte headers, then the pixels as stored; an empty
    // bitmap gives a 54-byte file of size 0 x 0). Nothing is reported. Where it writes (decided from what
    // the path is; relative paths are made absolute first):
    // - A regular file with a single name, or a path where nothing exists yet: the data goes to a
    //   temporary file in the same folder (a random name, created exclusively, held open without delete
    //   sharing while written; every write checked), which takes the file's attributes, security and
    //   permission bits (and, where the caller may, its owner and group), is flushed to the device and then
    //   replaces the file in one rename, so that the name holds the whole old or the whole new file at
    //   every moment, a crash or a kill included (on POSIX the folder is flushed after the rename too).
    //   On any failure the temporary is removed and the file stays whole; a temporary a killed save left
    //   is removed by the next save of the same file.
    // - A symbolic link: the file it names is saved as above; the link stays a link (a link to
    //   nothing yet creates the file it names).
    // - A device, a FIFO (pipe), a socket or a file with several hard links: written in place (a
    //   create-always open, checked writes), never replaced; what a failed write leaves there is not
    //   taken back. A folder or a socket cannot be written at all.
    // - When the folder refuses the temporary (no permission, read-only) or the file cannot be
    //   replaced (held open without delete sharing for more than half a second, a rename not permitted),
    //   the file is written in place instead. A file only open elsewhere with delete sharing (a load) is
    //   never written in place: the save waits for it up to half a second and otherwise fails. A
    //   temporary that fails part way (a full disk, an I/O error) never leads to in-place writing either.
    // - A file marked read-only (POSIX: nobody may write it) is left as it is.
    static void Save(const CDibBitmap* bitmap, const wchar_t* path);
    // Save with a result: true when the file was written, false otherwise (a null pointer included), with
    // the reason recorded (GetLastDibError). Written by the same rules as Save.
    static bool SaveBmp(const CDibBitmap* bitmap, const wchar_t* path);

    // --- Limits of the readers -------------------------------------------------------------------
    // Every reader (BMP and PNG, from files and from memory) refuses, before it asks for memory, an image of
    // more than GetMaxImagePixels() pixels or an input of more than GetMaxInputBytes() bytes, with
    // DibError::TooLarge. The limits are process-wide; a value of 0 or below restores the default. The
    // defaults are far above any user-interface asset and far below what a decompression bomb asks for:
    // 128 Mi pixels (for example 16384 x 8192, a 512 MiB section) and 1 GiB of input.
    static constexpr int64_t kDefaultMaxImagePixels = int64_t(1) << 27;
    static constexpr int64_t kDefaultMaxInputBytes = int64_t(1) << 30;
    static void SetLimits(int64_t maxPixels, int64_t maxInputBytes);
    static int64_t GetMaxImagePixels();
    static int64_t GetMaxInputBytes();

    // --- Image information ---------------------------------------------------------------------------
    // Reads only the headers of a BMP or PNG file (told apart by the first bytes) and fills *info. True when
    // they describe an image the readers accept as far as headers tell (for a BMP: size, kind, depth,
    // compression, masks, colour table, and that the pixels of an uncompressed image lie inside the file; an
    // RLE stream and PNG's compressed data are not read). The readers' limits (SetLimits) are not applied,
    // so an image too large to load still has its size told; the section's limit is. False, *info untouched
    // and the reason recorded (GetLastDibError) otherwise, a null pointer included. For a PNG the chunks
    // before the first IDAT are walked (IHDR's values, tRNS) and their CRCs checked.
    static bool GetImageInfo(const wchar_t* path, DibImageInfo* info);
    // The same for size bytes at data (the whole image, or at least its headers: an uncompressed BMP whose
    // pixels reach past size is refused).
    static bool GetImageInfoFromMemory(const char* data, int size, DibImageInfo* info);

    // --- PNG -------------------------------------------------------------------------------------
    // Reads a PNG file (read whole, with one read) into the target as a 32-bit bottom-up image with
    // straight (not premultiplied) alpha. Every colour type (gray, gray + alpha, RGB, RGBA, palette),
    // bit depths 1 to 16 and Adam7 interlacing are read; 1, 2 and 4-bit gray is scaled exactly (x255,
    // x85, x17), 16-bit samples become round(v / 257), tRNS makes its colour (or palette entries)
    // transparent, and palette indices past the palette read as opaque black. Samples are taken as
    // stored: gamma and colour profiles are not applied. Images without alpha get alpha 255. The alpha
    // flag becomes true exactly when the image has alpha (an alpha channel or tRNS).
    // False when the file cannot be opened or read, or the image is refused: no PNG signature, a bad
    // CRC, truncated or malformed chunks, chunks out of order or repeated (IHDR, PLTE, tRNS, IDAT
    // interrupted), an unknown critical chunk, invalid header values, compressed data that does not
    // give exactly the image (checked the same way on every build: one complete zlib stream of exactly
    // the image's rows with known filter types, the right Adler-32, nothing after it), an image past the
    // readers' limits (SetLimits), or a size the section cannot hold (width * height * 4 must fit a
    // signed 32-bit integer). The image is decoded into a new section of its own that replaces the target's only when
    // complete, so after false the target is exactly as it was, also when memory ran out.
    // No exception leaves these functions: an allocation failure gives false.
    static bool LoadPngAs32(const wchar_t* path, CDibBitmap* target);
    // The same for a PNG image in memory (size bytes at data); a zero or negative size is refused.
    static bool LoadPngAs32FromMemory(const char* data, int size, CDibBitmap* target);
    // Reads a BMP or a PNG file, told apart by its first bytes ("BM" or the PNG signature), with the
    // rules and results of LoadAs32 and LoadPngAs32 (a BMP whose section cannot be made leaves the target
    // empty, as LoadAs32 does); false for anything else. A file read this way gives false rather than
    // an exception when its buffer cannot be allocated.
    static bool LoadImageAs32(const wchar_t* path, CDibBitmap* target);
    static bool LoadImageAs32FromMemory(const char* data, int size, CDibBitmap* target);
    // Writes the bitmap as an 8-bit PNG: RGBA when its alpha flag is set, RGB otherwise (the alpha bytes
    // are then not written, and the file reads back with alpha 255). compressionLevel runs from 0
    // (fastest) to 9 (smallest) and is clamped to that range; the encoder of the Windows imaging
    // component chooses its own compression and does not use it. Written where Save writes, by the same
    // rules (see there). True when the file was written; false for a null pointer, an empty bitmap or
    // any failure; where the temporary was taken, an existing file at path then stays whole.
    static bool SavePng(const CDibBitmap* bitmap, const wchar_t* path, int compressionLevel = 6);
    // The PNG that SavePng writes, encoded into memory: returns its size in bytes and copies it to buffer
    // when capacity (bytes at buffer) holds it; when it does not, or buffer is null, nothing is copied and
    // the size is still returned, so a caller may ask first and call again with room enough. 0 for a null
    // bitmap, an empty bitmap, a negative capacity or any failure (a PNG over INT_MAX bytes included).
    static int SavePngToMemory(const CDibBitmap* bitmap, void* buffer, int capacity, int compressionLevel = 6);

    // --- Narrow paths (UTF-8 on Windows, bytes on POSIX) -------------------------------------------
    // Each path-taking function above in a const char* form, with the same rules and results. Windows: the path
    // is UTF-8 and is converted to UTF-16; bytes that are no UTF-8 (cut or overlong sequences, encoded
    // surrogates) are refused with DibError::InvalidArgument before any file is touched (Save then does
    // nothing). POSIX: the bytes are the file name, handed to the system unchanged, so every name opens, also one
    // that is no UTF-8 (the temporary and the replace of a safe save included). The wide forms on POSIX name
    // files by UTF-8 and carry a byte that is no UTF-8 as U+DC80 ... U+DCFF (0xDC00 + the byte); the narrow
    // forms use that carriage, so L"x\xDCFF" and "x\xFF" name the same file. A null path gives false with
    // InvalidArgument. (A null literal for the path picks the wide form: the overloads for nullptr below.)
    static bool LoadAs32(const char* path, CDibBitmap* target);
    static void Save(const CDibBitmap* bitmap, const char* path);
    static bool SaveBmp(const CDibBitmap* bitmap, const char* path);
    static bool LoadPngAs32(const char* path, CDibBitmap* target);
    static bool LoadImageAs32(const char* path, CDibBitmap* target);
    static bool SavePng(const CDibBitmap* bitmap, const char* path, int compressionLevel = 6);
    static bool GetImageInfo(const char* path, DibImageInfo* info);
    static bool LoadAs32(decltype(nullptr), CDibBitmap* target) { return LoadAs32(NoPath(), target); }
    static void Save(const CDibBitmap* bitmap, decltype(nullptr)) { Save(bitmap, NoPath()); }
    static bool SaveBmp(const CDibBitmap* bitmap, decltype(nullptr)) { return SaveBmp(bitmap, NoPath()); }
    static bool LoadPngAs32(decltype(nullptr), CDibBitmap* target) { return LoadPngAs32(NoPath(), target); }
    static bool LoadImageAs32(decltype(nullptr), CDibBitmap* target) { return LoadImageAs32(NoPath(), target); }
    static bool SavePng(const CDibBitmap* bitmap, decltype(nullptr), int compressionLevel = 6) {
        return SavePng(bitmap, NoPath(), compressionLevel);
    }
    static bool GetImageInfo(decltype(nullptr), DibImageInfo* info) { return GetImageInfo(NoPath(), info); }

private:
    static const wchar_t* NoPath() { return nullptr; }
    // --- End of the narrow paths -------------------------------------------------------------------
};

// ==== Alpha that survives drawing ====================================================================
// Operations that keep the alpha byte right, computed by the library itself in memory, so both builds give
// the same bytes (text is the exception: its glyph shapes are the graphics services'). The library's form is
// straight alpha (colour bytes not multiplied by alpha); Premultiply makes the premultiplied form where an
// edge needs it. The graphics services' own drawing (FillColor, FrameRect, DrawTextW, ...) keeps giving
// alpha 0; SetAlphaRect and MakeOpaque repair that afterwards.
//
// A colour with alpha is a 32-bit value 0xAARRGGBB: exactly the pixel as stored (bytes B, G, R, A).
constexpr uint32_t DibArgb(unsigned alpha, unsigned red, unsigned green, unsigned blue) {
    return ((alpha & 0xFFu) << 24) | ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu);
}
// A COLORREF (0x00BBGGRR) with an alpha byte (clamped to 0..255) as 0xAARRGGBB.
constexpr uint32_t DibArgbFromColorRef(COLORREF color, int alpha) {
    return DibArgb(alpha < 0     ? 0u
                   : alpha > 255 ? 255u
                                 : static_cast<unsigned>(alpha),
                   color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu);
}

// The straight-alpha "over" rule of this class, for a colour (s_c, sa) onto a pixel (d_c, da), integer
// arithmetic with truncating "/":
//   db  = (da * (255 - sa) + 127) / 255        out_alpha = sa + db
//   out_c = (s_c * sa + d_c * db + out_alpha / 2) / out_alpha, each of blue, green and red
// and a pixel with out_alpha 0 (sa = 0 on a transparent pixel) is left as it is. Hence: sa = 0 changes
// nothing; sa = 255, or a transparent pixel (da = 0), takes the colour and its alpha exactly; an opaque
// pixel (da = 255) stays opaque with out_c = (s_c * sa + d_c * (255 - sa) + 127) / 255, a rounded blend
// (AlphaDrawTo truncates each term instead, so the two can differ by one).
//
// Rectangles: rect is in caller coordinates (top-down, half-open); a null rect means the whole bitmap.
// It is clipped to the bitmap in exact arithmetic, so any int rectangle is safe; an empty or inverted rect
// or one wholly outside changes nothing and still gives true. Every operation returns false, changing
// nothing and recording the reason (GetLastDibError), for a null or empty bitmap and for an argument out
// of its range; a success leaves the failure record as it was.
class DIBMODULE_API CDibAlpha {
public:
    CDibAlpha& operator=(const CDibAlpha&) { return *this; }

    // Every pixel of rect becomes argb, all four bytes.
    static bool FillArgb(CDibBitmap* target, const RECT* rect, uint32_t argb);
    // argb composited over every pixel of rect by the rule above.
    static bool FillOver(CDibBitmap* target, const RECT* rect, uint32_t argb);
    // The one-pixel border along the inside of rect (its first and last rows and columns, each pixel once)
    // written with argb, or composited with it; the border is that of rect before clipping.
    static bool FrameArgb(CDibBitmap* target, const RECT* rect, uint32_t argb);
    static bool FrameOver(CDibBitmap* target, const RECT* rect, uint32_t argb);

    // Alpha repair: the alpha byte of every pixel of rect becomes alpha (0..255; false, nothing changed,
    // outside that range); the colour bytes stay. MakeOpaque is SetAlphaRect with 255.
    static bool SetAlphaRect(CDibBitmap* target, const RECT* rect, int alpha);
    static bool MakeOpaque(CDibBitmap* target, const RECT* rect);

    // In place, over rect: Premultiply scales each colour byte by its pixel's alpha,
    // c' = (c * a + 127) / 255 (rounded); the alpha byte stays. Unpremultiply is its inverse,
    // c = min(255, (c' * 255 + a / 2) / a), and a pixel of alpha 0 becomes 0, 0, 0, 0. Unpremultiply after
    // Premultiply gives every pixel of alpha 255 back exactly, and any other within 255 / (2 * a) + 1/2
    // of each colour byte (the rounding of both steps).
    static bool Premultiply(CDibBitmap* target, const RECT* rect);
    static bool Unpremultiply(CDibBitmap* target, const RECT* rect);

    // The bitmap's srcRect shown on a caller's DC at destRect honouring its per-pixel alpha: a premultiplied
    // copy of srcRect (Premultiply's rounding) is handed to the graphics services' AlphaBlend (AC_SRC_OVER,
    // AC_SRC_ALPHA, SourceConstantAlpha = opacity), which scales it onto destRect when the sizes differ
    // (pixels repeated or dropped) and composites each byte: with p the copy's pixel and o the opacity,
    // s = p when o = 255, else s = (p * o + 127) / 255 per byte (alpha included); then
    // d = s + (d * (255 - s_alpha) + 127) / 255 per byte of the DC's pixel: softgdi's AlphaBlend, and the
    // bytes the Windows build's tests get under Wine. The bitmap itself is not changed. False, nothing
    // drawn, for a null or empty bitmap, an opacity outside 0..255, a srcRect not wholly inside the bitmap
    // or a destRect or srcRect without positive width and height, when the copy cannot be made, or when
    // AlphaBlend fails.
    static bool AlphaBlendToDC(HDC hdc, const CDibBitmap* bitmap, const RECT& destRect, const RECT& srcRect,
                               int opacity);

    // Text with coverage: the text laid out and shaped exactly as CDibDrawAction::DrawTextExW lays it out
    // (same flags: line breaking, ellipsis, prefixes, alignment, tabs, DT_NOCLIP), drawn as argb with the
    // glyphs' grayscale antialiased coverage. The graphics services draw the text white on black into a
    // temporary section with the font's antialiased (never ClearType) quality; the coverage m (0..255) of
    // a pixel is the largest of its blue, green and red there; then argb with alpha (a * m + 127) / 255 is
    // composited over the target pixel by the rule above. So alpha comes out right on transparent and
    // translucent targets, and on an opaque target the colour is the rounded coverage blend
    // (s_c * w + d_c * (255 - w) + 127) / 255 with w = (a * m + 127) / 255. Pixels with coverage 0 are not
    // changed. A null font draws in the default GUI font. clipRect, in the second form, also limits the
    // pixels touched. DT_CALCRECT only measures (as DrawTextExW does) and draws nothing. False, nothing
    // drawn, for a null or empty target, a null text or rect, or when the temporary section cannot be made.
    static bool DrawTextOver(CDibBitmap* target, const wchar_t* text, const RECT* rect, UINT format, HFONT font,
                             uint32_t argb);
    static bool DrawTextOver(CDibBitmap* target, const wchar_t* text, const RECT* clipRect, UINT format,
                             const RECT* rect, HFONT font, uint32_t argb);

    // Per-pixel-alpha windows (Windows): shows the whole bitmap on a layered window (one made with
    // WS_EX_LAYERED) with UpdateLayeredWindow: a premultiplied copy, the window moved to (x, y) of the screen
    // and sized to the bitmap, its per-pixel alpha and a constant opacity 0..255 (ULW_ALPHA). The bitmap is
    // not changed. False, the window as it was, for a null window, a null or empty bitmap, an opacity out of
    // range, when the copy cannot be made, or when the window refuses (not layered; the system's error is
    // kept). The software graphics build has no windows: there it always gives false (DibError::Unsupported).
    static bool ShowOnLayeredWindow(HWND window, const CDibBitmap* bitmap, int x, int y, int opacity);
};
// ==== end of alpha that survives drawing ==============================================================

// Why the last operation of the calling thread failed. Every operation that reports a failure (false, an empty
// bitmap, a 0 size) records a reason for the calling thread first; a success leaves the record as it was, as
// the platform's own last error does, so read it right after a failure. The code says what kind of failure,
// the message (English, one line) what exactly: which variant is unsupported, where a file is corrupt, the
// system's text for a failed open or write.
enum class DibError : int {
    None = 0,             // nothing recorded on this thread since it started or last cleared
    InvalidArgument = 1,  // a null pointer, a zero or negative size, an empty bitmap where an image is needed
    FileNotFound = 2,     // the file or a folder on its path does not exist, or the name is invalid
    AccessDenied = 3,     // the system refused the open, the write or the replace (permissions, sharing)
    NotAnImage = 4,       // the bytes are no BMP or PNG at all
    Unsupported = 5,      // a valid image of a kind this library does not read (the message says which)
    Corrupt = 6,          // the image is damaged or cut short (the message says where)
    TooLarge = 7,         // the image exceeds the section limit or the reader's limits
    OutOfMemory = 8,      // memory, or a section, could not be had
    ReadFailed = 9,       // reading failed after the open (the system's error is kept)
    WriteFailed = 10,     // writing, flushing or replacing failed (the system's error is kept)
};

DIBMODULE_API DibError GetLastDibError();
// The message of the last failure; "" when none is recorded. Valid until the thread's next failure.
DIBMODULE_API const char* GetLastDibErrorMessage();
// The system's error code behind the last failure (Windows' GetLastError() value on both builds), or 0.
DIBMODULE_API uint32_t GetLastDibSystemError();
DIBMODULE_API void ClearLastDibError();

// The version of the library actually loaded, DIBMODULE_VERSION and DIBMODULE_VERSION_STRING of the build
// it comes from; comparing them with the macros shows whether a program runs on the headers it was built with.
DIBMODULE_API DWORD GetLibraryVersion();
DIBMODULE_API const char* GetLibraryVersionString();

}  // namespace DibNS
