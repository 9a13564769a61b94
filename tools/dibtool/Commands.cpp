/*
 * Carries out the tool's commands, from printing headers to compositing, text, scaling and
 * comparison, and holds the table that describes them. A typical handler reads its options from
 * the Invocation, loads its images, draws on bitmaps in memory through the library and passes the
 * result to WriteOutputs, so nothing is written before the drawing is done. Handlers index the
 * positional arguments without testing how many there are, so the counts must have been checked
 * before a handler runs. Failures they detect leave as ToolError; a normal return is kExitOk, or
 * kExitDifferent from the comparison.
 */
#include "Commands.h"

#include "Image.h"
#include "Platform.h"
#include "Streams.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace dibtool {

using DibNS::CDibBitmap;
using DibNS::CDibDrawAction;

// Adds the main output and, with --png, a second copy in PNG to one OutputSet, and calls Write()
// only after both were accepted. "--output" is read without a Has() test, so it must be present in
// args. A null choice tells OutputFormat that no --format was given; otherwise the pointer refers
// to the string held by args.
void WriteOutputs(CDibBitmap& image, const Invocation& args) {
    OutputSet outputs;
    const std::string& output = args.Value("--output");
    const std::string* choice = args.Has("--format") ? &args.Value("--format") : nullptr;
    outputs.Add(output, OutputFormat(output, choice), image, false);
    if (args.Has("--png")) outputs.Add(args.Value("--png"), Format::Png, image, true);
    outputs.Write();
}

namespace {

// Right and bottom are exclusive: a 10x5 image gives 0,0,10,5.
RECT Whole(const CDibBitmap& image) { return RECT{0, 0, Width(image), Height(image)}; }

// The name serves both as the lookup key and as the option named in a parse error. The fallback is
// computed before the call, so a caller passing Whole(image) has to load that image first.
RECT RectOr(const Invocation& a, const char* name, const RECT& fallback) {
    return a.Has(name) ? ParseRect(name, a.Value(name)) : fallback;
}

POINT PointOr(const Invocation& a, const char* name, POINT fallback) {
    return a.Has(name) ? ParsePoint(name, a.Value(name)) : fallback;
}

COLORREF ColorOr(const Invocation& a, const char* name, COLORREF fallback) {
    return a.Has(name) ? ParseColor(name, a.Value(name)) : fallback;
}

// Tests for presence itself so that a missing colour gives a ToolError with a usable message
// instead of the std::out_of_range from Value().
COLORREF RequiredColor(const Invocation& a, const char* name) {
    if (!a.Has(name)) throw ToolError(std::string(name) + " RRGGBB is required");
    return ParseColor(name, a.Value(name));
}

// Always eight digits, alpha first: an opaque red pixel prints as FFFF0000.
std::string Hex(uint32_t pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(pixel));
    return text;
}

std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// --- info, convert, gray -------------------------------------------------------------------------

// The library's image-info query: only the headers are read (a stream is read whole first), the answer
// needs nothing else, however large the image.
const char* BmpHeaderName(int kind) {
    switch (kind) {
        case DibNS::DibBmpCore: return "OS/2 1.x BITMAPCOREHEADER";
        case DibNS::DibBmpOs2: return "OS/2 2.x";
        case DibNS::DibBmpInfo: return "BITMAPINFOHEADER";
        case DibNS::DibBmpV2: return "BITMAPV2INFOHEADER";
        case DibNS::DibBmpV3: return "BITMAPV3INFOHEADER";
        case DibNS::DibBmpV4: return "BITMAPV4HEADER";
        case DibNS::DibBmpV5: return "BITMAPV5HEADER";
        default: return "unknown";
    }
}

const char* BmpCompressionName(uint32_t compression) {
    // These are the compression codes of the BMP info header. Codes not listed, such as 4 and 5
    // (BI_JPEG and BI_PNG), print as unknown.
    switch (compression) {
        case 0: return "BI_RGB";
        case 1: return "BI_RLE8";
        case 2: return "BI_RLE4";
        case 3: return "BI_BITFIELDS";
        case 6: return "BI_ALPHABITFIELDS";
        default: return "unknown";
    }
}

// Fills one DibImageInfo by either of two routes, from bytes in memory for a stream or by file
// name otherwise, then prints it the same way for both. No pixels are decoded.
int Info(const Invocation& a) {
    const std::string& path = a.positional[0];
    const std::string shown = IsStandardStream(path) ? "standard input" : "'" + path + "'";
    DibNS::DibImageInfo info{};
    bool read;
    if (ReadsAsStream(path)) {
        // The size is cast to int for the library call below, and INT32_MAX is the largest value
        // that survives that cast.
        const std::vector<char> bytes = ReadStream(path, static_cast<size_t>(INT32_MAX));
        // Only empty input and input starting like a BMP get this message; other short data goes
        // on to the library, which reports its own error. The empty test comes first because
        // bytes[0] does not exist then.
        if (bytes.size() < 18 && (bytes.empty() || bytes[0] == 'B'))
            throw ToolError(shown + " is too short to be a BMP image (" + std::to_string(bytes.size()) + " bytes)");
        read = DibNS::CDibLoader::GetImageInfoFromMemory(bytes.data(), static_cast<int>(bytes.size()), &info);
    } else {
        std::filesystem::path p;
        std::error_code ec;
        // The overload taking ec reports trouble without throwing. A missing file therefore falls
        // through to GetImageInfo, and its error is the one shown; only an existing folder is
        // caught here.
        if (PathFromUtf8(path, p) && std::filesystem::is_directory(p, ec))
            throw ToolError("cannot read " + shown + ": it is a folder");
        // The name goes to the library as it is: UTF-8 on Windows, the bytes of the name on POSIX.
        read = DibNS::CDibLoader::GetImageInfo(path.c_str(), &info);
    }
    if (!read) throw ToolError(shown + " could not be read: " + DibNS::GetLastDibErrorMessage());

    std::printf("size: %s\n", SizeText(info.width, info.height).c_str());
    // PNG has its own wording and returns early, since everything printed after this block
    // describes a BMP.
    if (info.format == DibNS::DibFormatPng) {
        std::printf("format: PNG, %s, %d bits per sample%s\n", PngColorTypeName(info.pngColorType), info.pngBitDepth,
                    info.pngInterlaced ? ", Adam7 interlaced" : ", not interlaced");
        std::printf("alpha: %s\n", info.alpha ? "yes" : "no");
        return kExitOk;
    }
    std::printf("depth: %d\n", info.bitsPerPixel);
    std::printf("order: %s\n", info.topDown ? "top-down" : "bottom-up");
    std::printf("alpha: %s\n", info.alpha ? "yes" : "no");
    std::printf("header: %d bytes (%s)\n", info.bmpHeaderSize, BmpHeaderName(info.bmpHeaderKind));
    std::printf("compression: %s\n", BmpCompressionName(info.bmpCompression));
    if (info.bmpPaletteSize) std::printf("palette: %d colours\n", info.bmpPaletteSize);
    // Masks are shown where the pixel layout can vary: for 16-bit pixels, or when the compression
    // is one of the two bit-field kinds. A 32-bit BI_RGB file prints no masks line.
    if (info.bitsPerPixel == 16 || info.bmpCompression == 3 || info.bmpCompression == 6)
        std::printf("masks: red %08X, green %08X, blue %08X, alpha %08X\n", static_cast<unsigned>(info.bmpMasks[0]),
                    static_cast<unsigned>(info.bmpMasks[1]), static_cast<unsigned>(info.bmpMasks[2]),
                    static_cast<unsigned>(info.bmpMasks[3]));
    return kExitOk;
}

// There is no conversion step of its own: LoadImage brings either kind of file into a CDibBitmap,
// and WriteOutputs chooses the written format from the output name or --format.
int Convert(const Invocation& a) {
    CDibBitmap image;
    LoadImage(a.positional[0], image);
    WriteOutputs(image, a);
    return kExitOk;
}

int Gray(const Invocation& a) {
    CDibBitmap image, gray;
    LoadImage(a.positional[0], image);
    // The destination comes first, as in the other ...To calls here. The gray copy goes into a
    // second bitmap, and the loaded image is dropped.
    if (!CDibDrawAction::GrayTo(&gray, &image)) throw ToolError("could not make the gray image");
    WriteOutputs(gray, a);
    return kExitOk;
}

// --- copy, over, blend ---------------------------------------------------------------------------

enum class Compose { Copy, Over, Blend };

// Shared body of copy, over and blend, which differ only in the library call. --at and --opacity
// are parsed before the images are loaded, so a bad number fails without reading a file; --rect
// has to wait because its default is the size of the source.
int Composite(const Invocation& a, Compose mode) {
    const POINT at = PointOr(a, "--at", POINT{0, 0});
    // Only the Blend case uses the opacity. The table does not declare --opacity for copy and
    // over, so there it is simply the unused default of 128.
    const int opacity = a.Has("--opacity") ? ParseIntInRange("--opacity", a.Value("--opacity"), 0, 255) : 128;
    CDibBitmap target, source;
    LoadImage(a.positional[0], target);
    LoadImage(a.positional[1], source);
    const RECT rect = RectOr(a, "--rect", Whole(source));
    bool ok = false;
    switch (mode) {
        // The point is where the region's top-left pixel lands, not an offset of the whole source:
        // with --at 10,20 and --rect 5,5,15,15, source pixel 5,5 goes to target pixel 10,20.
        case Compose::Copy: ok = CDibDrawAction::DrawTo(&target, &source, at.x, at.y, &rect); break;
        case Compose::Over: ok = CDibDrawAction::AlphaDrawTo(&target, &source, at.x, at.y, &rect); break;
        case Compose::Blend: ok = CDibDrawAction::AlphaBlendDrawTo(&target, &source, at.x, at.y, &rect, opacity); break;
    }
    if (!ok)
        throw ToolError("nothing to draw: the region " + FormatRect(rect) + " placed at " + std::to_string(at.x) + "," +
                        std::to_string(at.y) + " lies outside the source or the target");
    WriteOutputs(target, a);
    return kExitOk;
}

int Copy(const Invocation& a) { return Composite(a, Compose::Copy); }
int Over(const Invocation& a) { return Composite(a, Compose::Over); }
int Blend(const Invocation& a) { return Composite(a, Compose::Blend); }

// The commands that either draw onto a TARGET or make a new image of --size: the canvas they draw on.
// With one positional argument the image is new (transparent black) and --size is required.
void Canvas(const Invocation& a, CDibBitmap& canvas, const char* placeOption) {
    // Two positional arguments mean TARGET SOURCE. --size is refused then rather than silently
    // ignored, and placeOption appears only in that message, naming the option the calling command
    // uses for placement.
    if (a.positional.size() == 2) {
        if (a.Has("--size"))
            throw ToolError(std::string("--size makes a new image; to draw onto TARGET use ") + placeOption);
        LoadImage(a.positional[0], canvas);
    } else {
        // ParseSize accepts only positive extents, so CreateImage is never asked for an empty
        // canvas.
        if (!a.Has("--size")) throw ToolError("--size WxH is required without a TARGET image");
        const SIZE size = ParseSize("--size", a.Value("--size"));
        CreateImage(canvas, size.cx, size.cy);
    }
}

// The source is the last positional argument whether or not a TARGET precedes it. At least one
// argument must exist, as back() on an empty vector is undefined.
const std::string& SourceName(const Invocation& a) { return a.positional.back(); }

// The canvas and the source are both ready before the rectangles are read, since each default is
// the full size of one of them. The destination rectangle goes to the library first, then the
// source region.
int Stretch(const Invocation& a) {
    CDibBitmap canvas, source;
    Canvas(a, canvas, "--dest");
    LoadImage(SourceName(a), source);
    const RECT dest = RectOr(a, "--dest", Whole(canvas));
    const RECT rect = RectOr(a, "--rect", Whole(source));
    CDibDrawAction::StretchDrawTo(&canvas, &source, dest, rect);
    WriteOutputs(canvas, a);
    return kExitOk;
}

int Tile(const Invocation& a) {
    CDibBitmap canvas, source;
    Canvas(a, canvas, "--area");
    LoadImage(SourceName(a), source);
    const RECT area = RectOr(a, "--area", Whole(canvas));
    const RECT tile = RectOr(a, "--tile", Whole(source));
    // A tile without width or height has nothing to repeat, and an inverted one is treated the
    // same way. An area is not checked like this.
    if (tile.right <= tile.left || tile.bottom <= tile.top)
        throw ToolError("--tile: the tile " + FormatRect(tile) + " is empty");
    // Leaving --origin out is not the same as giving 0,0: without it the tiles start at the corner
    // of the area, so for an area beginning at 7,7 the two patterns differ.
    if (a.Has("--origin")) {
        const POINT origin = ParsePoint("--origin", a.Value("--origin"));
        CDibDrawAction::TileDrawTo(&canvas, &source, area, tile, origin.x, origin.y);
    } else {
        CDibDrawAction::TileDrawTo(&canvas, &source, area, tile);
    }
    WriteOutputs(canvas, a);
    return kExitOk;
}

int Keyed(const Invocation& a) {
    // The two options select different library calls below, and neither could be honoured if both
    // were given.
    if (a.Has("--at") && a.Has("--dest")) throw ToolError("give --at or --dest, not both");
    const COLORREF key = RequiredColor(a, "--key");
    CDibBitmap target, source;
    LoadImage(a.positional[0], target);
    LoadImage(a.positional[1], source);
    const RECT rect = RectOr(a, "--rect", Whole(source));

    // Some graphics services match the key against the whole pixel, alpha byte included, and files
    // rarely carry alpha 0 in their key colour: make every pixel of the key colour exactly the key.
    auto* bytes = static_cast<unsigned char*>(source.GetWriteDibData());
    // A pixel is four bytes in the order blue, green, red, alpha. The key FF8000 therefore matches
    // the bytes 00 80 FF with any fourth byte, and that byte becomes 0. Only the loaded copy
    // changes, not the source file.
    for (int i = 0; i < source.GetDibByteSize(); i += 4)
        if (bytes[i] == GetBValue(key) && bytes[i + 1] == GetGValue(key) && bytes[i + 2] == GetRValue(key))
            bytes[i + 3] = 0;

    bool ok;
    // --dest passes a rectangle, so the region may be stretched or cropped to it; otherwise the
    // region is placed unscaled at a point, 0,0 by default.
    if (a.Has("--dest")) {
        const RECT dest = ParseRect("--dest", a.Value("--dest"));
        ok = CDibDrawAction::TransparentDrawTo(&target, &source, &dest, &rect, key);
    } else {
        const POINT at = PointOr(a, "--at", POINT{0, 0});
        ok = CDibDrawAction::TransparentDrawTo(&target, &source, at.x, at.y, &rect, key);
    }
    if (!ok) throw ToolError("the keyed copy was refused");
    WriteOutputs(target, a);
    return kExitOk;
}

// --- fill, frame, invert -------------------------------------------------------------------------

enum class Paint { Fill, Frame, Invert };

// The colour's opacity: --opacity N (0..255), opaque by default.
int Opacity(const Invocation& a) {
    return a.Has("--opacity") ? ParseIntInRange("--opacity", a.Value("--opacity"), 0, 255) : 255;
}

// Shared body of fill, frame and invert. The options that need no image are read around the load,
// and --rect follows it because its default is the whole image.
int PaintRect(const Invocation& a, Paint mode) {
    // Inverting may omit the colour because exclusive-or with white flips every colour bit: a
    // channel of 12 hex becomes ED, and a second pass restores 12. Fill and frame have no such
    // natural default.
    const COLORREF color =
        mode == Paint::Invert ? ColorOr(a, "--color", RGB(255, 255, 255)) : RequiredColor(a, "--color");
    CDibBitmap image;
    LoadImage(a.positional[0], image);
    RECT rect = RectOr(a, "--rect", Whole(image));
    // Fills and frames are composited in memory, so the image's alpha stays right: an opaque colour
    // leaves opaque pixels, --opacity draws translucent.
    const uint32_t argb = DibNS::DibArgbFromColorRef(color, Opacity(a));
    // Only the Fill case reorders the edges; Frame and Invert hand the rectangle over as it was
    // given.
    switch (mode) {
        case Paint::Fill:
            // An inverted rectangle fills the rectangle between its edges, as the graphics services do.
            if (rect.left > rect.right) std::swap(rect.left, rect.right);
            // With the swap above, --rect 50,40,10,20 is filled as 10,20,50,40.
            if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
            DibNS::CDibAlpha::FillOver(&image, &rect, argb);
            break;
        case Paint::Frame: DibNS::CDibAlpha::FrameOver(&image, &rect, argb); break;
        // Takes the plain colour rather than argb, as there is no opacity in an exclusive-or; the
        // table declares no --opacity for this command.
        case Paint::Invert: CDibDrawAction::DrawInvert(&image, &rect, color); break;
    }
    WriteOutputs(image, a);
    return kExitOk;
}

int Fill(const Invocation& a) { return PaintRect(a, Paint::Fill); }
int Frame(const Invocation& a) { return PaintRect(a, Paint::Frame); }
int Invert(const Invocation& a) { return PaintRect(a, Paint::Invert); }

// --- text ----------------------------------------------------------------------------------------

struct FontHolder {
    // Holds either a font made by CreateFontW, which has to be deleted, or a stock font, which
    // belongs to the system. The owned flag tells them apart, and the destructor also covers a
    // ToolError thrown halfway through. Do not copy a holder that owns its font: both copies would
    // delete the same handle.
    HFONT font = nullptr;
    bool owned = false;
    ~FontHolder() {
        if (owned && font) DeleteObject(font);
    }
};

// Translates the layout options into DT_ flags. Left and top add no bit because DT_LEFT and DT_TOP
// are zero. DT_NOPREFIX is set in every case, so '&' is drawn instead of underlining the next
// character.
UINT TextFormat(const Invocation& a) {
    UINT format = DT_NOPREFIX;
    const std::string align = a.ValueOr("--align", "left");
    if (align == "center" || align == "centre") format |= DT_CENTER;
    else if (align == "right") format |= DT_RIGHT;
    else if (align != "left") throw ToolError("--align: '" + align + "' is not left, center or right");
    if (a.Has("--wrap")) {
        // DT_VCENTER and DT_BOTTOM take effect only together with DT_SINGLELINE, which wrapped
        // text cannot have, so the combination is refused instead of being ignored.
        if (a.Has("--valign")) throw ToolError("--valign needs a single line of text (drop --wrap)");
        format |= DT_WORDBREAK;
    } else {
        format |= DT_SINGLELINE;
        const std::string valign = a.ValueOr("--valign", "top");
        if (valign == "middle" || valign == "center" || valign == "centre") format |= DT_VCENTER;
        else if (valign == "bottom") format |= DT_BOTTOM;
        else if (valign != "top") throw ToolError("--valign: '" + valign + "' is not top, middle or bottom");
    }
    if (a.Has("--ellipsis")) format |= DT_END_ELLIPSIS;
    return format;
}

// Checks the text, the font options and the colours before loading the image, then picks a font
// and draws in one of two ways. With --background the text is painted on a copy and merged back
// pixel by pixel; without it the library composites the glyphs directly onto the image.
int Text(const Invocation& a) {
    if (!a.Has("--text")) throw ToolError("--text STRING is required");
    std::wstring text;
    if (!Widen(a.Value("--text"), text)) throw ToolError("--text: not valid UTF-8");
    const UINT format = TextFormat(a);
    const int height = a.Has("--height") ? ParseIntInRange("--height", a.Value("--height"), 1, 1000) : 13;
    std::wstring face;
    if (a.Has("--font") && !Widen(a.Value("--font"), face)) throw ToolError("--font: not valid UTF-8");
    // The face name field of a Windows font description holds 32 characters including the
    // terminating null. The count is of wide characters, not of the UTF-8 bytes typed.
    if (face.size() >= 32) throw ToolError("--font: a face name has at most 31 characters");
    // One font option is enough to leave the stock font: --bold alone creates a new font, with the
    // default height of 13.
    const bool ownFont = a.Has("--font") || a.Has("--height") || a.Has("--bold") || a.Has("--italic");
    const COLORREF color = ColorOr(a, "--color", RGB(0, 0, 0));
    const COLORREF background = ColorOr(a, "--background", RGB(255, 255, 255));

    CDibBitmap image;
    LoadImage(a.positional[0], image);
    const RECT rect = RectOr(a, "--rect", Whole(image));
    // Without --clip the calls below get a single rectangle for both layout and clipping. With it
    // they get two: the clip first, and the layout rectangle after the format.
    const bool clipped = a.Has("--clip");
    const RECT clip = RectOr(a, "--clip", rect);

    FontHolder font;
    if (ownFont) {
        // A negative height asks for that character height, a positive one would be taken as the
        // cell height including internal leading. The allowed range starts at 1 because 0 would
        // mean a default height.
        font.font = CreateFontW(-height, 0, 0, 0, a.Has("--bold") ? FW_BOLD : FW_NORMAL, a.Has("--italic") ? 1 : 0, 0,
                                0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, face.c_str());
        // Setting this before the check is harmless, as the destructor also tests for a null
        // handle.
        font.owned = true;
        if (!font.font) throw ToolError("could not create the font");
    } else {
        // A stock object must not be treated as owned, so the flag stays false.
        font.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    const int opacity = Opacity(a);
    if (a.Has("--background")) {
        // The graphics services paint the cell and the text on an opaque copy; the pixels they touched
        // (alpha 0 there) are then composited onto the image at the opacity.
        CDibBitmap painted;
        if (!CDibDrawAction::CloneTo(&painted, &image)) throw ToolError("out of memory");
        // Alpha has to be nonzero everywhere before the text is drawn: the loop below recognises a
        // painted pixel by alpha 0, and a pixel that was transparent from the start would be
        // mistaken for one.
        DibNS::CDibAlpha::MakeOpaque(&painted, nullptr);
        if (clipped)
            CDibDrawAction::DrawTextExW(&painted, text.c_str(), &clip, format, &rect, font.font, color, background);
        else CDibDrawAction::DrawTextExW(&painted, text.c_str(), &rect, format, font.font, color, background);
        // GDI may batch drawing calls. The bitmap memory is read directly below, so pending output
        // has to reach it first.
        GdiFlush();
        SIZE size{};
        image.GetBitmapSize(size);
        const uint32_t* from = static_cast<const uint32_t*>(painted.GetDibData());
        for (int row = 0; row < size.cy; ++row)
            for (int x = 0; x < size.cx; ++x) {
                // The index is computed in size_t so that a large image does not overflow int.
                const uint32_t p = from[static_cast<size_t>(row) * size.cx + x];
                // Nonzero alpha means the drawing did not touch this pixel, so the image keeps its
                // own value there.
                if (p >> 24) continue;
                // Rows are stored from the bottom up, while rectangles count from the top. In an
                // image 10 high, row 0 is the rectangle from 9 to 10 and row 9 the one from 0 to
                // 1.
                const RECT one{x, size.cy - 1 - row, x + 1, size.cy - row};
                // Text and background are already mixed in p, so one fill applies the opacity to
                // both together. At opacity 128 the pixel 00336699 is composited as 80336699.
                DibNS::CDibAlpha::FillOver(&image, &one, (p & 0x00FFFFFFu) | static_cast<uint32_t>(opacity) << 24);
            }
    } else {
        // Text with coverage: alpha right on transparent and translucent images.
        const uint32_t argb = DibNS::DibArgbFromColorRef(color, opacity);
        if (clipped) DibNS::CDibAlpha::DrawTextOver(&image, text.c_str(), &clip, format, &rect, font.font, argb);
        else DibNS::CDibAlpha::DrawTextOver(&image, text.c_str(), &rect, format, font.font, argb);
    }
    WriteOutputs(image, a);
    return kExitOk;
}

// --- ninegrid ------------------------------------------------------------------------------------

CDibDrawAction::Fill ParseFill(const Invocation& a, const char* option) {
    // Serves --fill-x and --fill-y alike; the option name is passed in so that the error points at
    // the right one. An absent option means stretch.
    const std::string v = a.ValueOr(option, "stretch");
    if (v == "stretch") return CDibDrawAction::Fill::Stretch;
    if (v == "repeat") return CDibDrawAction::Fill::Repeat;
    if (v == "round") return CDibDrawAction::Fill::Round;
    throw ToolError(std::string(option) + ": expected stretch, repeat or round, not \"" + v + "\"");
}

// Used by both ninegrid and resize, with smooth as the default in each.
CDibDrawAction::Sampling ParseSampling(const Invocation& a) {
    const std::string v = a.ValueOr("--sampling", "smooth");
    if (v == "smooth") return CDibDrawAction::Sampling::Smooth;
    if (v == "nearest") return CDibDrawAction::Sampling::Nearest;
    throw ToolError("--sampling: expected smooth or nearest, not \"" + v + "\"");
}

// Takes one of two routes. With only the basic options GenerateDib builds the result at the
// requested size; once an option about margins, scale, fill, hollow or sampling is present, the
// result is created first and DrawNineGrid draws into it with explicit options.
int NineGrid(const Invocation& a) {
    if (!a.Has("--size")) throw ToolError("--size WxH is required");
    if (!a.Has("--center")) throw ToolError("--center L,T,R,B is required");
    const SIZE size = ParseSize("--size", a.Value("--size"));
    const RECT center = ParseRect("--center", a.Value("--center"));
    CDibBitmap source, result;
    LoadImage(a.positional[0], source);
    const RECT outer = RectOr(a, "--outer", Whole(source));
    // Presence decides, not the value: "--scale 100" or "--sampling smooth" also leads to the
    // DrawNineGrid route.
    const bool scaled = a.Has("--margins") || a.Has("--scale") || a.Has("--fill-x") || a.Has("--fill-y") ||
                        a.Has("--hollow") || a.Has("--sampling");
    if (!scaled) {
        if (!CDibDrawAction::GenerateDib(&result, &source, outer, center, size.cx, size.cy))
            throw ToolError("cannot make an image of " + SizeText(size.cx, size.cy));
        WriteOutputs(result, a);
        return kExitOk;
    }
    // Both options set the same four margins of the result, so only one can apply.
    if (a.Has("--margins") && a.Has("--scale")) throw ToolError("give --margins or --scale, not both");
    CDibDrawAction::NineGridOptions o;
    if (a.Has("--margins")) {
        const RECT m = ParseRect("--margins", a.Value("--margins"));
        // The four numbers are thicknesses, not coordinates, although ParseRect reads them:
        // 8,4,8,4 means 8 pixels at the left and right and 4 at the top and bottom.
        o.left = m.left, o.top = m.top, o.right = m.right, o.bottom = m.bottom;
    } else {
        // The source's margins at --scale percent, rounded half up.
        const int pct = a.Has("--scale") ? ParseIntInRange("--scale", a.Value("--scale"), 1, 10000) : 100;
        // Doubling the product and adding 100 before dividing by 200 rounds in integers: a margin
        // of 5 at 150 percent gives 1600 / 200 = 8 (from 7.5), and 3 at 110 percent gives 760 /
        // 200 = 3 (from 3.3).
        auto at = [pct](long margin) { return static_cast<int>((2 * margin * pct + 100) / 200); };
        // The source margins are the gaps between the outer and the centre rectangle. For outer
        // 0,0,30,30 and centre 10,8,20,22 they are 10 at the left and right and 8 at the top and
        // bottom, before scaling.
        o.left = at(center.left - outer.left), o.top = at(center.top - outer.top);
        o.right = at(outer.right - center.right), o.bottom = at(outer.bottom - center.bottom);
    }
    o.fillX = ParseFill(a, "--fill-x");
    o.fillY = ParseFill(a, "--fill-y");
    o.hollow = a.Has("--hollow");
    o.sampling = ParseSampling(a);
    // DrawNineGrid draws into an existing bitmap, so the result needs its size first. With
    // --hollow the centre keeps what CreateImage put there.
    CreateImage(result, size.cx, size.cy);
    if (!CDibDrawAction::DrawNineGrid(&result, &source, RECT{0, 0, size.cx, size.cy}, outer, center, o))
        throw ToolError(std::string("ninegrid: ") + DibNS::GetLastDibErrorMessage());
    WriteOutputs(result, a);
    return kExitOk;
}

// --- resize --------------------------------------------------------------------------------------

int Resize(const Invocation& a) {
    // Comparing the two tests rejects both bad cases at once: neither option given, or both.
    if (a.Has("--size") == a.Has("--scale")) throw ToolError("give one of --size WxH or --scale PERCENT");
    CDibBitmap source, result;
    LoadImage(a.positional[0], source);
    const RECT rect = RectOr(a, "--rect", Whole(source));
    SIZE size;
    if (a.Has("--size")) {
        size = ParseSize("--size", a.Value("--size"));
    } else {
        const int pct = ParseIntInRange("--scale", a.Value("--scale"), 1, 10000);
        // Rounds half up like the nine-grid margins, but never below one pixel: 3 at 50 percent
        // gives 400 / 200 = 2, while 30 at 1 percent gives 160 / 200 = 0 and is raised to 1. The
        // new image therefore has a positive size in every case.
        auto at = [pct](long extent) { return static_cast<LONG>(std::max<long>(1, (2 * extent * pct + 100) / 200)); };
        // The percentage applies to the chosen region, not to the whole source, so a --rect of
        // 100x40 at 150 percent makes an image of 150x60.
        size = SIZE{at(rect.right - rect.left), at(rect.bottom - rect.top)};
    }
    CreateImage(result, size.cx, size.cy);
    if (!CDibDrawAction::ScaleDrawTo(&result, &source, RECT{0, 0, size.cx, size.cy}, rect, ParseSampling(a)))
        throw ToolError(std::string("resize: ") + DibNS::GetLastDibErrorMessage());
    WriteOutputs(result, a);
    return kExitOk;
}

// --- compare -------------------------------------------------------------------------------------

int Compare(const Invocation& a) {
    // Walks both images from the top row down in a single pass, collecting the count, the first
    // difference and the largest one while filling the optional difference image. The summary is
    // printed only after the pass.
    CDibBitmap first, second;
    LoadImage(a.positional[0], first);
    LoadImage(a.positional[1], second);
    const int w = Width(first), h = Height(first);
    // Unequal sizes count as a difference, not an error, so the exit status is kExitDifferent. No
    // pixels are compared and no --diff file is written.
    if (w != Width(second) || h != Height(second)) {
        std::printf("different sizes: %s and %s\n", SizeText(w, h).c_str(),
                    SizeText(Width(second), Height(second)).c_str());
        if (a.Has("--diff")) std::printf("no difference image: the sizes differ\n");
        return kExitDifferent;
    }
    // The mask is applied to both pixels before any test. With --ignore-alpha the alpha bytes are
    // thus equal zeros and can neither count as a difference nor become the largest one.
    const uint32_t mask = a.Has("--ignore-alpha") ? 0x00FFFFFFu : 0xFFFFFFFFu;
    // Indexed by byte position in the pixel value: channel c sits at bit 8 * c, so blue is lowest
    // and alpha highest.
    static const char* const kChannel[] = {"blue", "green", "red", "alpha"};

    CDibBitmap diff;
    const bool wantDiff = a.Has("--diff");
    if (wantDiff) CreateImage(diff, w, h);
    long long differing = 0;
    int firstX = -1, firstY = -1, worst = 0, worstChannel = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = PixelAt(first, x, y) & mask, q = PixelAt(second, x, y) & mask;
            // The largest difference within this one pixel, used for its shade of red; worst below
            // runs over the whole image.
            int largest = 0;
            for (int c = 0; c < 4; ++c) {
                const int d =
                    std::abs(static_cast<int>((p >> (8 * c)) & 0xFF) - static_cast<int>((q >> (8 * c)) & 0xFF));
                largest = std::max(largest, d);
                // Being strict, the test keeps the first of equal differences: the earliest pixel
                // in scan order, and within it the lowest channel.
                if (d > worst) {
                    worst = d;
                    worstChannel = c;
                    worstX = x;
                    worstY = y;
                }
            }
            // The increment runs only for differing pixels because && stops early. The old count
            // of 0 marks the first of them.
            if (p != q && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
            if (wantDiff) {
                // Equal pixels as a faint gray ghost of the first image, differing ones in red whose
                // strength grows with the largest channel difference.
                uint32_t out;
                if (p == q) {
                    // Squeezes the mean of the three colours into 192 to 255 so that the ghost
                    // stays pale. For a pixel with channels 48, 96 and 144 the mean is 96, and 192
                    // + 96 / 4 = 216; black gives 192 and white 255.
                    const uint32_t g = 192 + (((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3) / 4;
                    out = 0xFF000000u | (g << 16) | (g << 8) | g;
                } else {
                    // Starting at 128 keeps even a difference of 1 visible (red 129). From 127
                    // upwards the red stays at 255.
                    out = 0xFF000000u | (static_cast<uint32_t>(std::min(255, 128 + largest)) << 16);
                }
                SetPixelAt(diff, x, y, out);
            }
        }
    }
    // Saved before the verdict, so the file is written for identical images too, all in ghost
    // gray.
    if (wantDiff) SaveImage(diff, a.Value("--diff"));
    if (differing == 0) {
        std::printf("identical: %s\n", SizeText(w, h).c_str());
        return kExitOk;
    }
    // One factor is widened before the multiplication, since w * h could exceed an int.
    std::printf("different: %lld of %lld pixels\n", differing, static_cast<long long>(w) * h);
    // Prints the pixels as stored, without the mask, so with --ignore-alpha the two values may
    // also differ in their first two digits. At least one pixel differed, so firstX and firstY are
    // no longer -1.
    std::printf("first difference at %d,%d: %s and %s\n", firstX, firstY, Hex(PixelAt(first, firstX, firstY)).c_str(),
                Hex(PixelAt(second, firstX, firstY)).c_str());
    std::printf("largest difference: %d in %s at %d,%d\n", worst, kChannel[worstChannel], worstX, worstY);
    return kExitDifferent;
}

// --- the table -----------------------------------------------------------------------------------

const OptionDef kAt{"--at", nullptr, "X,Y", "where the region's top-left pixel lands on TARGET (default 0,0)"};
// The definitions here are those listed by more than one command, or kept beside them for the same
// use; commands with special wording define their options in place.
const OptionDef kRect{"--rect", nullptr, "L,T,R,B", "the region of SOURCE to use (default: all of it)"};
// The same option name as kRect with help suited to painting, where the rectangle lies in the
// image being changed. An entry should list only one of the two, because ParseArguments looks
// options up by name.
const OptionDef kPaintRect{"--rect", nullptr, "L,T,R,B", "default: the whole image"};
const OptionDef kPaintColor{"--color", nullptr, "RRGGBB", "the colour"};
const OptionDef kPaintOpacity{"--opacity", nullptr, "N", "0 (invisible) to 255 (opaque, the default)"};
const OptionDef kNewSize{"--size", nullptr, "WxH", "make a new image of this size"};

}  // namespace

// The lists hold only what is particular to a command. --output, --format and --png, which
// WriteOutputs reads, are not among them, so they have to be in the definitions given to
// ParseArguments as well, or it rejects them as unknown.
const std::vector<Command>& AllCommands() {
    // Built on the first call. After the long help text each entry gives the fewest and the most
    // positional arguments, so "1, 2" belongs to commands with an optional TARGET. The flag that
    // follows is false for info and compare, whose handlers do not go through WriteOutputs. A
    // handler relies on these counts when it indexes positional, so change both together.
    static const std::vector<Command> commands = {
        {"demo",
         "[-o FILE] [--png FILE]",
         "paint a sample user-interface screen from images made in code",
         "Paints an 800x500 screen that uses every operation of the library: a tiled background,\n"
         "nine-grid buttons, icons composited by their alpha and their gray disabled twins, a\n"
         "translucent overlay, colour-keyed sprites, smoothly scaled thumbnails, fills, frames, an inverted\n"
         "selection and text. Needs no input files. Writes demo.bmp unless -o says otherwise.",
         0,
         0,
         true,
         "demo.bmp",
         {},
         RunDemo},
        {"info",
         "FILE",
         "print what the headers of a BMP or PNG file say: size, depth, row order, alpha, kind",
         "Reads only the headers of FILE, through the library, and prints its size, the bit depth stored\n"
         "in the file, whether its rows are stored bottom-up or top-down, and whether the file carries\n"
         "alpha (a 32-bit file whose alpha bytes are all zero still loads opaque). For a BMP also the\n"
         "info header's size and kind (OS/2 1.x and 2.x, BITMAPINFOHEADER, V2 to V5), the compression\n"
         "(BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, BI_ALPHABITFIELDS), the colour table's size and the\n"
         "colour masks of 16 and 32-bit pixels; for a PNG its colour type, bit depth and interlacing.",
         1,
         1,
         false,
         nullptr,
         {},
         Info},
        {"convert",
         "IN -o OUT",
         "read a BMP or PNG image and write it as a 32-bit BMP or a PNG",
         "24-bit BMP pixels become opaque (alpha 255); 32-bit BMP pixels are kept byte for byte. A PNG\n"
         "is written RGBA when the image has alpha (a 32-bit BMP, a PNG with alpha), else RGB.",
         1,
         1,
         true,
         nullptr,
         {},
         Convert},
        {"gray",
         "IN -o OUT",
         "write a gray copy: (B+G+R)/3 in each colour, alpha kept",
         "",
         1,
         1,
         true,
         nullptr,
         {},
         Gray},
        {"copy",
         "TARGET SOURCE -o OUT [--at X,Y] [--rect L,T,R,B]",
         "copy a region of SOURCE exactly (all four bytes) onto TARGET",
         "The region is clipped to both images. A region that lies wholly left of or below TARGET\n"
         "draws nothing and succeeds; one wholly outside in any other way is refused.",
         2,
         2,
         true,
         nullptr,
         {kAt, kRect},
         Copy},
        {"over",
         "TARGET SOURCE -o OUT [--at X,Y] [--rect L,T,R,B]",
         "composite a region of SOURCE over TARGET by each pixel's alpha",
         "Colours are not premultiplied: c = s*a/255 + d*(255-a)/255; every pixel written is opaque.\n"
         "A region wholly outside TARGET is refused.",
         2,
         2,
         true,
         nullptr,
         {kAt, kRect},
         Over},
        {"blend",
         "TARGET SOURCE -o OUT [--at X,Y] [--rect L,T,R,B] [--opacity N]",
         "blend a region of SOURCE onto TARGET at one opacity",
         "c = d*(255-N)/255 + s*N/255, whatever the alpha bytes; every pixel written is opaque.",
         2,
         2,
         true,
         nullptr,
         {kAt, kRect, {"--opacity", nullptr, "N", "0 (keep TARGET) to 255 (take SOURCE); default 128"}},
         Blend},
        {"stretch",
         "[TARGET] SOURCE -o OUT (--size WxH | --dest L,T,R,B) [--rect L,T,R,B]",
         "stretch a region of SOURCE onto a rectangle",
         "Without TARGET the result is a new image of --size (transparent black where nothing is\n"
         "drawn); --dest defaults to the whole canvas. Pixels are picked, not interpolated.",
         1,
         2,
         true,
         nullptr,
         {kNewSize, {"--dest", nullptr, "L,T,R,B", "the rectangle to fill (default: the whole canvas)"}, kRect},
         Stretch},
        {"keyed",
         "TARGET SOURCE -o OUT --key RRGGBB [--at X,Y | --dest L,T,R,B] [--rect L,T,R,B]",
         "copy a region of SOURCE onto TARGET, skipping pixels of the key colour",
         "With --at the copy is unscaled and cut at TARGET's right and bottom edges. With --dest a\n"
         "smaller region is stretched over the rectangle and a larger one is cropped. Pixels of the key\n"
         "colour are skipped whatever their alpha byte.",
         2,
         2,
         true,
         nullptr,
         {{"--key", nullptr, "RRGGBB", "the colour left out"},
          kAt,
          {"--dest", nullptr, "L,T,R,B", "the rectangle of TARGET to copy into"},
          kRect},
         Keyed},
        {"fill",
         "IN -o OUT --color RRGGBB [--rect L,T,R,B] [--opacity N]",
         "fill a rectangle with a colour",
         "The image's alpha stays right: an opaque colour leaves opaque pixels, --opacity composites\n"
         "the colour over what is there (straight alpha).",
         1,
         1,
         true,
         nullptr,
         {kPaintColor, kPaintRect, kPaintOpacity},
         Fill},
        {"frame",
         "IN -o OUT --color RRGGBB [--rect L,T,R,B] [--opacity N]",
         "draw a one-pixel frame along a rectangle's inside",
         "The image's alpha stays right, as for fill.",
         1,
         1,
         true,
         nullptr,
         {kPaintColor, kPaintRect, kPaintOpacity},
         Frame},
        {"invert",
         "IN -o OUT [--rect L,T,R,B] [--color RRGGBB]",
         "combine a rectangle with a colour by exclusive-or",
         "The default colour FFFFFF inverts the rectangle; a second identical call undoes it.",
         1,
         1,
         true,
         nullptr,
         {{"--color", nullptr, "RRGGBB", "default FFFFFF"}, kPaintRect},
         Invert},
        {"text",
         "IN -o OUT --text STRING [--rect L,T,R,B] [options]",
         "draw a line (or a wrapped block) of text",
         "Without font or colour options the text is black in the default GUI font; the '&' character\n"
         "is drawn as it is. The text is antialiased (grayscale) and composited, so the image's alpha\n"
         "stays right: on a transparent image the text is the only thing opaque.",
         1,
         1,
         true,
         nullptr,
         {{"--text", nullptr, "STRING", "the text, UTF-8"},
          {"--rect", nullptr, "L,T,R,B", "the rectangle the text is laid out in (default: the whole image)"},
          {"--clip", nullptr, "L,T,R,B", "nothing outside this rectangle is touched"},
          {"--align", nullptr, "left|center|right", "horizontal alignment (default left)"},
          {"--valign", nullptr, "top|middle|bottom", "vertical alignment of a single line (default top)"},
          {"--wrap", nullptr, nullptr, "break the text into lines at word boundaries"},
          {"--ellipsis", nullptr, nullptr, "end a line that does not fit with an ellipsis"},
          {"--color", nullptr, "RRGGBB", "text colour (default 000000)"},
          {"--background", nullptr, "RRGGBB", "paint this colour behind the text"},
          {"--font", nullptr, "FACE", "font face name"},
          {"--height", nullptr, "PX", "character height in pixels (default 13)"},
          {"--bold", nullptr, nullptr, "bold"},
          {"--italic", nullptr, nullptr, "italic"},
          kPaintOpacity},
         Text},
        {"ninegrid",
         "IN -o OUT --size WxH --center L,T,R,B [--outer L,T,R,B]",
         "scale a region of IN to any size by nine-grid: corners kept, edges and centre stretched",
         "",
         1,
         1,
         true,
         nullptr,
         {{"--size", nullptr, "WxH", "the size of the image made"},
          {"--center", nullptr, "L,T,R,B", "the part stretched both ways; the margins around it are kept"},
          {"--outer", nullptr, "L,T,R,B", "the region of IN used (default: all of it)"},
          {"--margins", nullptr, "L,T,R,B", "the margins in OUT (widths left and right, heights top and bottom)"},
          {"--scale", nullptr, "PERCENT", "the margins of IN at this scale, e.g. 150"},
          {"--fill-x", nullptr, "MODE", "stretch, repeat or round: the top and bottom edges and the centre"},
          {"--fill-y", nullptr, "MODE", "stretch, repeat or round: the left and right edges and the centre"},
          {"--hollow", nullptr, nullptr, "leave the centre transparent"},
          {"--sampling", nullptr, "MODE", "smooth (default with the options above) or nearest"}},
         NineGrid},
        {"resize",
         "IN -o OUT (--size WxH | --scale PERCENT) [--rect L,T,R,B] [--sampling smooth|nearest]",
         "scale a region of IN to a new image, smoothly",
         "Smooth sampling is bilinear when enlarging and an area average when shrinking, on\n"
         "premultiplied colours, so transparent pixels leave no dark fringes; nearest picks pixels.",
         1,
         1,
         true,
         nullptr,
         {{"--size", nullptr, "WxH", "the size of the image made"},
          {"--scale", nullptr, "PERCENT", "the size as a percentage of the region, e.g. 150"},
          kRect,
          {"--sampling", nullptr, "MODE", "smooth (default) or nearest"}},
         Resize},
        {"tile",
         "[TARGET] SOURCE -o OUT [--tile L,T,R,B] (--area L,T,R,B | --size WxH)",
         "fill an area by repeating a region of SOURCE",
         "Tiles start at the area's top-left corner; the last row and column are cut to the area.\n"
         "Without TARGET the result is a new image of --size.",
         1,
         2,
         true,
         nullptr,
         {{"--tile", nullptr, "L,T,R,B", "the region of SOURCE repeated (default: all of it)"},
          {"--area", nullptr, "L,T,R,B", "the area filled (default: the whole canvas)"},
          {"--origin", nullptr, "X,Y", "where a tile's top-left pixel lands (default: the area's corner)"},
          kNewSize},
         Tile},
        {"compare",
         "A B [--diff FILE] [--ignore-alpha]",
         "compare two images pixel by pixel",
         "Prints the number of differing pixels, the first one (scanning rows from the top) and the\n"
         "largest difference in any channel. Exit status 0 when the images are equal, 1 when they\n"
         "differ (in size or in any pixel), 2 on error.",
         2,
         2,
         false,
         nullptr,
         {{"--diff", nullptr, "FILE", "write an image: equal pixels as a faint gray, differing ones red"},
          {"--ignore-alpha", nullptr, nullptr, "compare blue, green and red only"}},
         Compare},
    };
    // The table is static, so the reference and pointers to its entries stay valid after the call.
    return commands;
}

}  // namespace dibtool
