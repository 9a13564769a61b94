// PNG output through libpng, for pictures that a browser shows (the README's demo picture).
#include "Args.h"
#include "Image.h"

#include <vector>

#if defined(DIBTOOL_HAVE_PNG)
#include <png.h>
#endif

namespace dibtool {

#if defined(DIBTOOL_HAVE_PNG)

bool PngSupported() { return true; }

namespace {

void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

}  // namespace

std::vector<unsigned char> EncodePng(const DibNS::CDibBitmap& image) {
    const int w = Width(image), h = Height(image);
    if (w <= 0 || h <= 0) throw ToolError("no image to write as PNG");
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw ToolError("out of memory for the PNG encoder");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ToolError("could not encode the PNG image");
    }
    png_set_write_fn(png, &out, &Append, &NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows straight from the section (no copy of the image): blue, green, red and a fourth byte that
    // is dropped, because the graphics services leave 0 there wherever they draw. Bottom row last.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    const auto* bits = static_cast<const unsigned char*>(image.GetDibData());
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(bits + static_cast<size_t>(h - 1 - y) * w * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

#else

bool PngSupported() { return false; }

std::vector<unsigned char> EncodePng(const DibNS::CDibBitmap&) {
    throw ToolError("--png: this dibtool was built without libpng");
}

#endif

}  // namespace dibtool
