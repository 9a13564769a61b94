// PNG decoding and encoding through the Windows imaging component (WIC).
//
// The decoder is asked for the frame's own pixel format and our code converts it, so that 16-bit
// reduction, low-depth scaling, tRNS and palettes follow the same rules as on every other platform.
// ExaminePng has already checked the file and reduced it to the chunks decoding needs: without tRNS
// and colour-management chunks, WIC's native formats carry the samples as stored.
#include "png/PngCodec.h"

#include <initguid.h>  // defines the WIC GUIDs in this file
#include <objbase.h>
#include <wincodec.h>

#include <cstring>
#include <memory>

namespace DibNS {
namespace {

// COM on the calling thread: initialised here only when the thread has no apartment yet, and then
// uninitialised again on the way out; a thread whose apartment the caller made keeps it as it is.
class ComScope {
public:
    ComScope() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        m_ours = hr == S_OK || hr == S_FALSE;  // S_FALSE: already ours in this model; still counted
        m_usable = m_ours || hr == RPC_E_CHANGED_MODE;
    }
    ~ComScope() {
        if (m_ours) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Usable() const { return m_usable; }

private:
    bool m_ours = false;
    bool m_usable = false;
};

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (m_p) m_p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    T** Out() { return &m_p; }

private:
    T* m_p = nullptr;
};

bool MakeFactory(ComPtr<IWICImagingFactory>& factory) {
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(factory.Out())));
}

// The samples WIC delivers in a native format, and their bits per pixel; false for one we do not read.
bool SamplesOf(const WICPixelFormatGUID& f, const PngFacts& facts, PngSamples& s, unsigned& bits) {
    const bool gray = facts.colorType == kPngGray;
    struct Known {
        const GUID* guid;
        PngSamples samples;
        unsigned bits;
    };
    // Indexed formats hold the stored sample: a palette index, or for a gray image the gray level.
    const Known known[] = {
        {&GUID_WICPixelFormatBlackWhite, {PngSamples::Gray, 1, false, true}, 1},
        {&GUID_WICPixelFormat2bppGray, {PngSamples::Gray, 2, false, true}, 2},
        {&GUID_WICPixelFormat4bppGray, {PngSamples::Gray, 4, false, true}, 4},
        {&GUID_WICPixelFormat8bppGray, {PngSamples::Gray, 8, false, true}, 8},
        {&GUID_WICPixelFormat16bppGray, {PngSamples::Gray, 16, false, true}, 16},
        {&GUID_WICPixelFormat1bppIndexed, {gray ? PngSamples::Gray : PngSamples::Index, 1, false, true}, 1},
        {&GUID_WICPixelFormat2bppIndexed, {gray ? PngSamples::Gray : PngSamples::Index, 2, false, true}, 2},
        {&GUID_WICPixelFormat4bppIndexed, {gray ? PngSamples::Gray : PngSamples::Index, 4, false, true}, 4},
        {&GUID_WICPixelFormat8bppIndexed, {gray ? PngSamples::Gray : PngSamples::Index, 8, false, true}, 8},
        {&GUID_WICPixelFormat24bppBGR, {PngSamples::Rgb, 8, true, true}, 24},
        {&GUID_WICPixelFormat24bppRGB, {PngSamples::Rgb, 8, false, true}, 24},
        {&GUID_WICPixelFormat48bppRGB, {PngSamples::Rgb, 16, false, true}, 48},
        {&GUID_WICPixelFormat48bppBGR, {PngSamples::Rgb, 16, true, true}, 48},
        {&GUID_WICPixelFormat32bppBGRA, {PngSamples::Rgba, 8, true, true}, 32},
        {&GUID_WICPixelFormat32bppRGBA, {PngSamples::Rgba, 8, false, true}, 32},
        {&GUID_WICPixelFormat64bppRGBA, {PngSamples::Rgba, 16, false, true}, 64},
        {&GUID_WICPixelFormat64bppBGRA, {PngSamples::Rgba, 16, true, true}, 64},
    };
    for (const Known& k : known) {
        if (!IsEqualGUID(f, *k.guid)) continue;
        // Only a format that holds the file's samples unchanged will do: another depth, or a palette or
        // gray image already expanded to colour, means WIC applied rules of its own.
        if (k.samples.depth != facts.bitDepth) return false;
        bool fits = false;
        switch (facts.colorType) {
            case kPngGray: fits = k.samples.kind == PngSamples::Gray; break;
            case kPngPalette: fits = k.samples.kind == PngSamples::Index; break;
            case kPngRgb: fits = k.samples.kind == PngSamples::Rgb; break;
            default: fits = k.samples.kind == PngSamples::Rgba; break;  // gray + alpha comes as colour + alpha
        }
        if (!fits) return false;
        s = k.samples;
        bits = k.bits;
        return true;
    }
    return false;
}

// Bytes from WIC's frame in bands, so that no single call's size passes what a UINT holds.
bool CopyRows(IWICBitmapSource* source, const PngFacts& facts, size_t stride, uint8_t* out) {
    const size_t bandRows = stride ? (size_t(1) << 26) / stride + 1 : facts.height;
    for (size_t y = 0; y < facts.height; y += bandRows) {
        const size_t rows = facts.height - y < bandRows ? facts.height - y : bandRows;
        const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(facts.width), static_cast<INT>(rows)};
        if (FAILED(source->CopyPixels(&rect, static_cast<UINT>(stride), static_cast<UINT>(stride * rows),
                                      out + y * stride)))
            return false;
    }
    return true;
}

}  // namespace

bool DecodePngInto(const uint8_t* data, size_t size, const PngFacts& facts, DibBitmapData& target) {
    if (size > 0xFFFFFFFFu) return false;
    // WIC and libspng let a wrong Adler-32, a stream cut after the last row's bytes and data past the
    // image pass; this check refuses them first, the same on every build.
    if (!CheckPngData(data, size, facts)) return false;
    ComScope com;
    if (!com.Usable()) return false;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (!MakeFactory(factory) || FAILED(factory->CreateStream(stream.Out())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))) ||
        FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.Out())) ||
        FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)) ||
        FAILED(decoder->GetFrame(0, frame.Out())))
        return false;
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width != facts.width || height != facts.height) return false;

    WICPixelFormatGUID native{};
    if (FAILED(frame->GetPixelFormat(&native))) return false;
    PngSamples samples{};
    unsigned bits = 0;
    IWICBitmapSource* source = frame.Get();
    ComPtr<IWICFormatConverter> converter;
    if (!SamplesOf(native, facts, samples, bits)) {
        // A format we do not know: let WIC make 64-bit RGBA of it, which loses nothing of 8 or 16-bit
        // samples; our rules still apply to the result.
        if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
            FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat64bppRGBA, WICBitmapDitherTypeNone, nullptr,
                                         0.0, WICBitmapPaletteTypeCustom)))
            return false;
        samples = {PngSamples::Rgba, 16, false, true};
        bits = 64;
        source = converter.Get();
    }
    const size_t stride = (static_cast<size_t>(facts.width) * bits + 7) / 8;
    std::unique_ptr<uint8_t[]> rows(new uint8_t[stride * facts.height]);
    if (!CopyRows(source, facts, stride, rows.get())) return false;
    return StorePngImage(facts, samples, rows.get(), stride, target);
}

bool EncodePng(const DibBitmapData& image, bool alpha, int /*level: WIC's encoder has none*/,
               std::vector<uint8_t>& out) {
    const int width = image.Width(), height = image.Height();
    if (!image.pBits || width <= 0 || height <= 0) return false;
    ComScope com;
    if (!com.Usable()) return false;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IStream> memory;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (!MakeFactory(factory) || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.Out())) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
        FAILED(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Out(), options.Out())) || FAILED(frame->Initialize(options.Get())) ||
        FAILED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))))
        return false;
    const WICPixelFormatGUID wanted = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    WICPixelFormatGUID format = wanted;
    if (FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, wanted)) return false;

    // One row at a time, top row first; the section stores the bottom row first.
    const size_t inStride = static_cast<size_t>(width) * 4;
    const size_t rowBytes = static_cast<size_t>(width) * (alpha ? 4 : 3);
    std::unique_ptr<uint8_t[]> row(new uint8_t[rowBytes]);
    const uint8_t* pixels = static_cast<const uint8_t*>(image.pBits);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(height - 1 - y) * inStride;
        if (alpha) {
            memcpy(row.get(), in, rowBytes);
        } else {
            for (size_t x = 0; x < static_cast<size_t>(width); ++x) memcpy(row.get() + 3 * x, in + 4 * x, 3);
        }
        if (FAILED(frame->WritePixels(1, static_cast<UINT>(rowBytes), static_cast<UINT>(rowBytes), row.get())))
            return false;
    }
    if (FAILED(frame->Commit()) || FAILED(encoder->Commit())) return false;

    STATSTG stat{};
    HGLOBAL global = nullptr;
    if (FAILED(memory->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(memory.Get(), &global)))
        return false;
    const size_t length = static_cast<size_t>(stat.cbSize.QuadPart);
    const void* bytes = GlobalLock(global);
    if (!bytes) return false;
    try {
        out.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    } catch (...) {
        GlobalUnlock(global);
        throw;
    }
    GlobalUnlock(global);
    return true;
}

}  // namespace DibNS
