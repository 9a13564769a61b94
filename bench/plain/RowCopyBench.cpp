// The whole-bitmap copies against the C library's memcpy of the same rows: DrawTo between two bitmaps,
// DrawToDC of a bitmap onto a memory DC holding a section, and BitBlt (SRCCOPY) from one memory DC to
// another, each beside memcpy row by row between the very same pixel memory. Every round times two
// calls of the copy and two of its memcpy rows one after the other (in alternating order), and the
// figure is the median of the rounds' ratios, with the quartiles and extremes beside it; ratios above
// 1 are faster than memcpy.
// It builds without Google Benchmark, so the Windows cross builds run it under Wine too.
//
//   RowCopyBench [rounds]
#include "DibModule.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace DibNS;

namespace {

void Fill(CDibBitmap& b, int w, int h, uint32_t seed) {
    b.Create(w, h);
    std::mt19937 rng(seed);
    uint32_t* p = static_cast<uint32_t*>(b.GetWriteDibData());
    for (int i = 0; i < w * h; ++i) p[i] = rng();
}

// A w x h 32-bit section selected into a memory DC of its own.
struct MemoryDC {
    MemoryDC(int w, int h) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dc && section) old = SelectObject(dc, section);
        if (bits) memset(bits, 0x33, static_cast<size_t>(w) * h * 4);
    }
    ~MemoryDC() {
        if (old) SelectObject(dc, old);
        if (section) DeleteObject(section);
        if (dc) DeleteDC(dc);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    bool Ready() const { return dc && section && bits && old; }

    int width, height;
    HDC dc = nullptr;
    HBITMAP section = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
};

// memcpy of `rows` rows of `rowBytes` bytes, rows `stride` bytes apart in both buffers.
void MemcpyRows(void* to, const void* from, size_t rowBytes, size_t stride, int rows) {
    uint8_t* d = static_cast<uint8_t*>(to);
    const uint8_t* s = static_cast<const uint8_t*>(from);
    for (int y = 0; y < rows; ++y, d += stride, s += stride) memcpy(d, s, rowBytes);
}

// Seconds per call, over two calls.
double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 2;
}

struct Case {
    std::string name;
    std::function<void()> run, rows;  // the operation, and memcpy of the same rows
    size_t distance;                  // target row minus source row, modulo 4096
    std::vector<double> ratios;       // per round: memcpy rows time / operation time
    std::vector<double> micros;       // per round: operation time
};

size_t Distance(const void* to, const void* from) {
    return (reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from)) & 4095;
}

double At(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 101;
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1920, 1080}, {2560, 1440}, {3840, 2160}};

    // Everything is made first and kept, as an application keeps its frame and its window's DC.
    std::vector<CDibBitmap> targets(3), sources(3), wide(3);
    std::vector<MemoryDC*> presents, blitSources;
    std::vector<Case> cases;
    for (int i = 0; i < 3; ++i) {
        const Size s = sizes[i];
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        const size_t row = static_cast<size_t>(s.w) * 4;
        Fill(targets[i], s.w, s.h, 1 + i);
        Fill(sources[i], s.w, s.h, 10 + i);
        Fill(wide[i], s.w + 16, s.h, 20 + i);
        CDibBitmap& t = targets[i];
        CDibBitmap& src = sources[i];
        CDibBitmap& w = wide[i];
        cases.push_back({"DrawTo " + size,
                         [&t, &src] { CDibDrawAction::DrawTo(&t, &src, 0, 0); },
                         [&t, &src, row, s] { MemcpyRows(t.GetWriteDibData(), src.GetDibData(), row, row, s.h); },
                         Distance(t.GetDibData(), src.GetDibData()),
                         {},
                         {}});
        // At x 3 in a wider bitmap: the rows' distance changes by 12 bytes and 64 per row.
        cases.push_back({"DrawTo " + size + " at x 3, wider target",
                         [&w, &src] { CDibDrawAction::DrawTo(&w, &src, 3, 0); },
                         [&w, &src, row, s] {
                             uint8_t* d = static_cast<uint8_t*>(w.GetWriteDibData()) + 12;
                             const uint8_t* from = static_cast<const uint8_t*>(src.GetDibData());
                             for (int y = 0; y < s.h; ++y) memcpy(d + y * (row + 64), from + y * row, row);
                         },
                         Distance(static_cast<const uint8_t*>(w.GetDibData()) + 12, src.GetDibData()),
                         {},
                         {}});
        MemoryDC* present = new MemoryDC(s.w, s.h);
        MemoryDC* from = new MemoryDC(s.w, s.h);
        presents.push_back(present);
        blitSources.push_back(from);
        if (!present->Ready() || !from->Ready()) {
            fprintf(stderr, "RowCopyBench: no memory DC with a section at %s\n", size.c_str());
            return 1;
        }
        cases.push_back({"DrawToDC " + size,
                         [present, &src] { CDibDrawAction::DrawToDC(present->dc, &src, 0, 0); },
                         [present, &src, row, s] { MemcpyRows(present->bits, src.GetDibData(), row, row, s.h); },
                         Distance(present->bits, src.GetDibData()),
                         {},
                         {}});
        cases.push_back({"BitBlt SRCCOPY " + size,
                         [present, from, s] { BitBlt(present->dc, 0, 0, s.w, s.h, from->dc, 0, 0, SRCCOPY); },
                         [present, from, row, s] { MemcpyRows(present->bits, from->bits, row, row, s.h); },
                         Distance(present->bits, from->bits),
                         {},
                         {}});
    }

    for (Case& c : cases) {
        c.run();
        c.rows();
    }
    for (int r = 0; r < rounds; ++r)
        for (Case& c : cases) {
            double op, rows;
            if (r % 2) {
                op = Seconds(c.run);
                rows = Seconds(c.rows);
            } else {
                rows = Seconds(c.rows);
                op = Seconds(c.run);
            }
            c.ratios.push_back(rows / op);
            c.micros.push_back(op * 1e6);
        }

    printf("x memcpy rows: the memcpy time of the same rows over the operation's, per round (%d rounds);\n", rounds);
    printf("median [lowest, quartiles, highest]. distance: target minus source row, modulo 4096 bytes.\n");
    printf("%-40s %8s %8s  %-30s %10s\n", "operation", "distance", "x memcpy", "[min  q1 - q3  max]", "median us");
    for (const Case& c : cases)
        printf("%-40s %8zu %8.2f  [%.2f %.2f - %.2f %.2f] %10.1f\n", c.name.c_str(), c.distance, At(c.ratios, 0.5),
               At(c.ratios, 0), At(c.ratios, 0.25), At(c.ratios, 0.75), At(c.ratios, 1), At(c.micros, 0.5));
    for (MemoryDC* dc : presents) delete dc;
    for (MemoryDC* dc : blitSources) delete dc;
    return 0;
}
