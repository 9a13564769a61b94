// SetDIBitsToDevice and GetDIBits between 32-bit buffers and 32-bit sections as Windows records them:
// Wine's gdi32 conformance test bitmap.c, test_SetDIBitsToDevice (its 32-bit cases; the mapping-mode
// and right-to-left cases need calls softgdi does not have) and the GetDIBits tests named below.
#include "platform/PlatformSupport.h"

using namespace platformtest;

namespace {

constexpr uint32_t kUntouched = 0xAAAAAAAA;

// The buffer's pixels are their own index, 0 .. 127 in memory order; "flipped" is the same 16 rows
// of 8 in the other order (row r holds the values of row 15 - r).
uint32_t Data(int i) { return static_cast<uint32_t>(i); }
uint32_t Flipped(int i) { return static_cast<uint32_t>(120 - (i & ~7) + (i & 7)); }

// A run of destination memory [from, to) that takes data[i + offset] (or flipped[i + offset]).
struct Span {
    int from, to, offset;
    bool flipped;
};

struct DeviceCase {
    int bufferHeight;  // negative: a top-down buffer
    int x, y, w, h, xs, ys, start, lines;
    int result;
    std::vector<Span> runs;  // the rest of the 8 x 8 destination keeps kUntouched
};

void Check(Surface& target, const DeviceCase& c) {
    std::vector<uint32_t> data(128);
    for (int i = 0; i < 128; ++i) data[static_cast<size_t>(i)] = Data(i);
    BITMAPINFO info = dibtest::SectionInfo(8, c.bufferHeight);
    uint32_t* bits = target.Bits();
    for (int i = 0; i < 64; ++i) bits[i] = kUntouched;
    const int result =
        SetDIBitsToDevice(target.dc(), c.x, c.y, static_cast<DWORD>(c.w), static_cast<DWORD>(c.h), c.xs, c.ys,
                          static_cast<UINT>(c.start), static_cast<UINT>(c.lines), data.data(), &info, DIB_RGB_COLORS);
    std::vector<uint32_t> want(64, kUntouched);
    for (const Span& r : c.runs)
        for (int i = r.from; i < r.to; ++i)
            want[static_cast<size_t>(i)] = r.flipped ? Flipped(i + r.offset) : Data(i + r.offset);
    bits = target.Bits();
    const std::vector<uint32_t> got(bits, bits + 64);
    const std::string call = "buffer 8x" + std::to_string(c.bufferHeight) + " dest " + std::to_string(c.x) + "," +
                             std::to_string(c.y) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " src " +
                             std::to_string(c.xs) + "," + std::to_string(c.ys) + " lines " + std::to_string(c.start) +
                             "+" + std::to_string(c.lines);
    EXPECT_EQ(result, c.result) << call;
    EXPECT_EQ(got, want) << call;
}

// Single pixels of a run.
std::vector<Span> At(std::initializer_list<int> indices, int offset, bool flipped) {
    std::vector<Span> runs;
    for (int i : indices) runs.push_back(Span{i, i + 1, offset, flipped});
    return runs;
}

}  // namespace

TEST(DiBitsRecord, SetDIBitsToDeviceOntoABottomUpSection) {
    Surface target(8, 8, false);
    const DeviceCase cases[] = {
        // Bottom-up buffers: the band of lines start .. start + lines - 1 counts from the buffer's bottom.
        {8, 0, 0, 8, 8, 0, 0, 0, 8, 8, {{0, 64, 0, false}}},
        {8, 0, 0, 8, 8, 0, 0, 1, 5, 5, {{8, 48, -8, false}}},
        {8, 0, 0, 8, 8, 0, 3, 1, 5, 5, {{0, 24, 16, false}}},
        {16, 0, 0, 8, 8, 0, 0, 1, 12, 7, {{8, 64, -8, false}}},
        {16, 0, 2, 8, 8, 0, 6, 1, 12, 12, {{0, 40, 56, false}}},
        {16, 0, -4, 8, 8, 0, 3, 1, 12, 10, {{32, 64, -16, false}}},
        {16, 0, 4, 8, 8, 0, -3, 1, 12, 4, {{0, 32, 0, false}}},
        {16, 0, 2, 8, 5, 0, -2, 1, 12, 2, {{32, 48, -32, false}}},
        {5, 0, 0, 8, 8, 0, 0, 2, 2, 2, {{16, 32, -16, false}}},
        {5, 3, 3, 2, 2, 1, 2, 1, 5, 3, At({27, 28, 35, 36}, -18, false)},
        {5, 0, 0, 16, 16, 0, 0, 0, 5, 5, {}},
        {5, 0, 2, 8, 4, 0, -1, 3, 12, 0, {}},
        // Top-down buffers: the band counts from the buffer's top, and the result is the band's size.
        {-8, 0, 0, 8, 8, 0, 0, 0, 8, 8, {{0, 64, 64, true}}},
        {-8, 0, 0, 8, 8, 0, 0, 1, 5, 5, {{8, 48, 80, true}}},
        {-8, 0, 0, 8, 8, 0, 4, 1, 5, 5, {{0, 16, 112, true}}},
        {-16, 0, 0, 8, 8, 0, 0, 1, 12, 12, {{8, 64, 24, true}}},
        {-16, 0, 4, 8, 8, 0, 7, 1, 12, 12, {{0, 16, 112, true}}},
        {-16, 0, 0, 8, 8, 0, 0, 4, 12, 12, {{32, 64, 0, true}}},
        {-16, 0, -3, 8, 8, 0, 2, 4, 12, 12, {{40, 64, -8, true}}},
        {-16, 0, 3, 8, 8, 0, -2, 4, 12, 12, {{24, 40, 8, true}}},
        {-16, 0, 0, 8, 8, 0, 0, 5, 12, 12, {{40, 64, -8, true}}},
        {-16, 0, 2, 8, 4, 0, -1, 3, 12, 12, {}},
        {-16, 5, -7, 8, 16, -2, -4, 0, 12, 12, At({31, 39, 47, 55, 63}, 1, true)},
        {-5, 0, 0, 8, 8, 0, 0, 1, 2, 2, {{8, 24, 104, true}}},
        {-5, 5, 4, 2, 2, 6, 3, 1, 5, 5, At({21, 22, 29, 30}, 89, true)},
        {-5, 0, 0, 16, 16, 0, 0, 0, 5, 5, {}},
    };
    for (const DeviceCase& c : cases) Check(target, c);
}

TEST(DiBitsRecord, SetDIBitsToDeviceOntoATopDownSection) {
    Surface target(8, 8, true);
    std::vector<Span> band3;
    for (int row : {4, 5, 6}) band3.push_back(Span{row * 8 + 4, row * 8 + 8, 68, true});
    const DeviceCase cases[] = {
        {-8, 0, 0, 8, 8, 0, 0, 0, 8, 8, {{0, 64, 0, false}}},
        {-8, 0, 0, 8, 8, 0, 0, 1, 5, 5, {{16, 56, -16, false}}},
        {-8, 0, 3, 8, 3, 0, 2, 1, 5, 5, {{24, 48, -16, false}}},
        {-16, 0, 0, 8, 8, 0, 0, 1, 12, 12, {{0, 56, 40, false}}},
        {-16, 5, -7, 8, 16, -1, -8, 0, 12, 12, At({6, 7}, 82, false)},
        {-5, 0, 0, 8, 8, 0, 0, 1, 2, 2, {{40, 56, -40, false}}},
        {-5, 7, 2, 8, 8, 1, 0, 0, 5, 5, At({47, 55, 63}, -46, false)},
        {-5, 0, 0, 16, 16, 0, 0, 0, 5, 5, {}},
        {8, 0, 0, 8, 8, 0, 0, 0, 8, 8, {{0, 64, 64, true}}},
        {8, 0, 0, 8, 8, 0, 0, 1, 5, 5, {{16, 56, 72, true}}},
        {16, 0, 0, 8, 8, 0, 0, 1, 12, 7, {{0, 56, 72, true}}},
        {16, 4, 4, 8, 8, 0, -4, 1, 12, 3, band3},
        {16, 4, 4, 8, 8, -30, -30, 1, 12, 0, {}},
        {16, 5, -5, 8, 16, -2, -4, 4, 12, 8, At({7, 15, 23}, 97, true)},
        {5, 0, 0, 8, 8, 0, 0, 1, 2, 2, {{40, 56, 72, true}}},
        {5, 0, 0, 16, 16, 0, 0, 0, 5, 5, {}},
    };
    for (const DeviceCase& c : cases) Check(target, c);
}

namespace {

// GetDIBits into a 128-pixel buffer of kUntouched: test_GetDIBits_scanlines. The 8 x 8 section's memory
// holds 0 .. 63; "flipped" is its rows in the other order.
uint32_t Rows8Flipped(int i) { return static_cast<uint32_t>(56 - (i & ~7) + (i & 7)); }

struct Out {
    int from, to, offset;
    char kind;  // 'b' the section's memory [i + offset], 'f' flipped [i + offset], '0' zero
};

struct ReadCase {
    int height;  // requested; negative: top-down
    UINT start, lines;
    int result;
    std::vector<Out> written;  // the rest keeps kUntouched
};

void CheckRead(bool topDownSection, const ReadCase& c) {
    BITMAPINFO info = dibtest::SectionInfo(8, topDownSection ? -8 : 8);
    void* raw = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(section, nullptr);
    uint32_t* bits = static_cast<uint32_t*>(raw);
    for (int i = 0; i < 64; ++i) bits[i] = static_cast<uint32_t>(i);
    std::vector<uint32_t> data(128, kUntouched);
    info = dibtest::SectionInfo(8, c.height);
    info.bmiHeader.biSizeImage = 0;
    HDC screen = GetDC(nullptr);
    const int result = GetDIBits(screen, section, c.start, c.lines, data.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::vector<uint32_t> want(128, kUntouched);
    for (const Out& o : c.written)
        for (int i = o.from; i < o.to; ++i)
            want[static_cast<size_t>(i)] = o.kind == '0'   ? 0
                                           : o.kind == 'b' ? static_cast<uint32_t>(i + o.offset)
                                                           : Rows8Flipped(i + o.offset);
    const std::string call = std::string(topDownSection ? "top-down" : "bottom-up") + " section into 8x" +
                             std::to_string(c.height) + " lines " + std::to_string(c.start) + "+" +
                             std::to_string(c.lines);
    EXPECT_EQ(result, c.result) << call;
    EXPECT_EQ(data, want) << call;
    // The record reads biSizeImage back after a taller request: the whole requested image's bytes.
    if (c.height == 16 && c.start == 1) {
        EXPECT_EQ(info.bmiHeader.biSizeImage, 8u * 4u * 16u) << call;
    }
    DeleteObject(section);
}

}  // namespace

TEST(DiBitsRecord, GetDIBitsCountsLinesFromTheRequestedImagesBottom) {
    // From a bottom-up section.
    const ReadCase fromBottomUp[] = {
        {8, 0, 8, 8, {{0, 64, 0, 'b'}}},
        {8, 1, 5, 5, {{0, 40, 8, 'b'}}},
        {8, 1, 12, 7, {{0, 56, 8, 'b'}}},
        {8, 9, 12, 1, {}},  // past the last line: nothing written, and 1
        // A taller request: its top is the bitmap's top; the lines below the bitmap come back as zeros.
        {16, 1, 12, 5, {{0, 56, 0, '0'}, {56, 96, -56, 'b'}}},
        {16, 2, 12, 6, {{0, 48, 0, '0'}, {48, 96, -48, 'b'}}},
        {16, 2, 3, 0, {{0, 24, 0, '0'}}},
        {5, 1, 2, 2, {{0, 16, 32, 'b'}}},
        // Top-down requests: the band counts from the bottom too, stored top row first.
        {-8, 0, 8, 8, {{0, 64, 0, 'f'}}},
        {-8, 1, 5, 5, {{0, 40, 16, 'f'}}},
        {-8, 1, 12, 7, {{0, 56, 0, 'f'}}},
        {-8, 4, 12, 4, {{0, 32, 0, 'f'}}},
        {-8, 3, 12, 5, {{0, 40, 0, 'f'}}},
        {-8, 3, 13, 5, {{0, 40, 0, 'f'}}},
        {-16, 0, 16, 8, {{0, 64, 0, 'f'}, {64, 128, 0, '0'}}},
        {-16, 1, 12, 5, {{0, 40, 24, 'f'}, {40, 96, 0, '0'}}},
        {-16, 4, 12, 8, {{0, 64, 0, 'f'}, {64, 96, 0, '0'}}},
        {-16, 5, 12, 8, {{0, 64, 0, 'f'}, {64, 88, 0, '0'}}},
        {-16, 9, 12, 7, {{0, 56, 0, 'f'}}},
        {-16, 18, 12, 1, {}},
        {-5, 1, 2, 2, {{0, 16, 16, 'f'}}},
    };
    for (const ReadCase& c : fromBottomUp) CheckRead(false, c);
    // From a top-down section: the same rows, its memory the other way up.
    const ReadCase fromTopDown[] = {
        {-8, 0, 8, 8, {{0, 64, 0, 'b'}}},
        {-8, 1, 5, 5, {{0, 40, 16, 'b'}}},
        {-8, 1, 12, 7, {{0, 56, 0, 'b'}}},
        {-8, 4, 12, 4, {{0, 32, 0, 'b'}}},
        {-8, 3, 12, 5, {{0, 40, 0, 'b'}}},
        {-8, 3, 13, 5, {{0, 40, 0, 'b'}}},
        {-16, 0, 16, 8, {{0, 64, 0, 'b'}, {64, 128, 0, '0'}}},
        {-16, 1, 12, 5, {{0, 40, 24, 'b'}, {40, 96, 0, '0'}}},
        {-16, 4, 12, 8, {{0, 64, 0, 'b'}, {64, 96, 0, '0'}}},
        {-16, 5, 12, 8, {{0, 64, 0, 'b'}, {64, 88, 0, '0'}}},
        {-16, 9, 12, 7, {{0, 56, 0, 'b'}}},
        {-5, 1, 2, 2, {{0, 16, 16, 'b'}}},
        {8, 0, 8, 8, {{0, 64, 0, 'f'}}},
        {8, 1, 5, 5, {{0, 40, 8, 'f'}}},
        {8, 1, 12, 7, {{0, 56, 8, 'f'}}},
        {8, 9, 12, 1, {}},
        {16, 1, 12, 5, {{0, 56, 0, '0'}, {56, 96, -56, 'f'}}},
        {16, 2, 12, 6, {{0, 48, 0, '0'}, {48, 96, -48, 'f'}}},
        {16, 2, 3, 0, {{0, 24, 0, '0'}}},
        {5, 1, 2, 2, {{0, 16, 32, 'f'}}},
    };
    for (const ReadCase& c : fromTopDown) CheckRead(true, c);
}

// Where the record is silent, softgdi gives what Wine gives (which passes every case of the record).
TEST(DiBitsRecord, WhereTheRecordIsSilentTheResultsAreWines) {
    // GetDIBits with no lines: nothing written, 1, and the size filled in.
    BITMAPINFO info = dibtest::SectionInfo(4, 3);
    void* raw = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(section, nullptr);
    std::vector<uint32_t> data(16, kUntouched);
    info.bmiHeader.biSizeImage = 0;
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDIBits(screen, section, 0, 0, data.data(), &info, DIB_RGB_COLORS), 1);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(info.bmiHeader.biSizeImage, 4u * 4u * 3u);
    EXPECT_EQ(data, std::vector<uint32_t>(16, kUntouched));
    DeleteObject(section);

    // SetDIBitsToDevice from a bottom-up buffer: 0 when the source rectangle lies above the band or
    // beside every column, whatever the band holds.
    Surface target(8, 8, false);
    const DeviceCase cases[] = {
        {9, 4, 0, 4, 5, -2, 7, 3, 3, 0, {}},  // rows 7 .. 11 above the band 3 .. 5
        {9, 0, 0, 1, 3, -3, 0, 1, 7, 0, {}},  // column -3 only
        {8, 0, 0, 8, 8, 9, 0, 0, 8, 0, {}},   // columns 9 ..
    };
    for (const DeviceCase& c : cases) Check(target, c);
}
