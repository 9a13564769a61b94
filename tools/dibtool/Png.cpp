// PNG output through libpng, for pictures that a browser shows (the README's demo picture).
#include "Args.h"
#include "Image.h"
#include "Platform.h"

#include <filesystem>
#include <system_error>
#include <vector>

#if defined(DIBTOOL_HAVE_PNG)
#include <png.h>
#endif

namespace dibtool {

#if defined(DIBTOOL_HAVE_PNG)

bool PngSupported() { return true; }

void SavePng(const DibNS::CDibBitmap& image, const std::string& path) {
    namespace fs = std::filesystem;
    fs::path target;
    if (!PathFromUtf8(path, target)) throw ToolError("'" + path + "' is not a valid UTF-8 file name");
    const int w = Width(image), h = Height(image);
    if (w <= 0 || h <= 0) throw ToolError("no image to write to '" + path + "'");

    // Blue, green, red as the section holds them, bottom row first; the alpha byte is dropped because
    // the graphics services leave 0 there wherever they draw.
    std::vector<unsigned char> bgr(static_cast<size_t>(w) * h * 3);
    const auto* src = static_cast<const unsigned char*>(image.GetDibData());
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
        bgr[i * 3 + 0] = src[i * 4 + 0];
        bgr[i * 3 + 1] = src[i * 4 + 1];
        bgr[i * 3 + 2] = src[i * 4 + 2];
    }

    fs::path temp = target;
    temp += ".dibtool-tmp";
    std::FILE* file = OpenFile(temp, "wb");
    if (!file) throw ToolError("could not write '" + path + "'");

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    png.format = PNG_FORMAT_BGR;
    // A negative stride tells libpng the rows are stored bottom-up.
    const bool written = png_image_write_to_stdio(&png, file, 0, bgr.data(), -(w * 3), nullptr) != 0;
    png_image_free(&png);
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (written && closed) {
        fs::rename(temp, target, ec);
        if (!ec) return;
    }
    fs::remove(temp, ec);
    throw ToolError("could not write '" + path + "'");
}

#else

bool PngSupported() { return false; }

void SavePng(const DibNS::CDibBitmap&, const std::string&) {
    throw ToolError("--png: this dibtool was built without libpng");
}

#endif

}  // namespace dibtool
