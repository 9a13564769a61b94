// Rows for testing pixel kernels byte for byte against their scalar reference: random pixels weighted to
// the values kernels treat apart, and a row placed at any misalignment between guard bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace dibtest {

// Random pixel rows: bytes weighted towards 0x00 and 0xFF, and runs (1 to maxRun pixels) of wholly opaque,
// wholly transparent and mixed pixels, so the block shortcuts of alpha kernels are taken and missed.
struct RowMaker {
    std::mt19937 rng;
    size_t maxRun;
    explicit RowMaker(uint32_t seed, size_t maxRun_ = 24) : rng(seed), maxRun(maxRun_) {}
    uint8_t Byte() {
        const uint32_t r = rng();
        switch (r & 3) {
            case 0: return 0x00;
            case 1: return 0xFF;
            default: return static_cast<uint8_t>(r >> 8);
        }
    }
    void Fill(uint8_t* p, size_t pixels) {
        size_t i = 0;
        while (i < pixels) {
            const size_t run = 1 + rng() % maxRun;
            const unsigned mode = rng() % 4;  // 0 opaque, 1 transparent, otherwise mixed alphas
            for (size_t k = 0; k < run && i < pixels; ++k, ++i) {
                for (int c = 0; c < 3; ++c) p[4 * i + c] = Byte();
                p[4 * i + 3] = mode == 0 ? 0xFF : mode == 1 ? 0x00 : Byte();
            }
        }
    }
};

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// A row placed at a chosen byte offset inside a buffer of guard bytes.
struct GuardedRow {
    std::vector<uint8_t> buffer;
    size_t offset, pixels;
    GuardedRow(size_t pixels_, size_t misalign)
        : buffer(2 * kGuard + pixels_ * 4 + 32, kGuardByte), offset(kGuard + misalign), pixels(pixels_) {}
    uint8_t* Row() { return buffer.data() + offset; }
    bool GuardsIntact() const {
        for (size_t i = 0; i < buffer.size(); ++i)
            if ((i < offset || i >= offset + pixels * 4) && buffer[i] != kGuardByte) return false;
        return true;
    }
};

}  // namespace dibtest
