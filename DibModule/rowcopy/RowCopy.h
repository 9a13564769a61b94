// Which way a row copy goes, and the vector loop it goes to when that is not memcpy: shared by the
// library's kernel sets (compose/Kernels*.cpp) and softgdi's 1:1 stretched rows, which include this
// header by its folder. It depends on nothing else of either, and everything in it has internal
// linkage: a kernel file compiled for AVX2 must not hand its copy of a function to code that runs on
// any CPU.
//
// The rule, per row (dst and src must not overlap):
// - memcpy, unless the row is 2048 bytes to 512 KiB long and the target lies 1 to 63 bytes past the
//   source modulo 4096. glibc copies rows of that length with `rep movsb`, which slows down there on
//   4K aliasing (a load that matches a recent store in its low 12 address bits waits for it), by up
//   to a tenth on some CPUs. The figures behind the rule, rows of 7680 bytes (1080p) against one
//   memcpy of the whole block in the same buffers:
//   - Zen 3: memcpy rows 0.55-0.68 in the window (worst cell 0.10-0.18) and 0.83-0.97 outside it; the
//     own loop 0.65-0.8 everywhere. With 32 rows in the caches: memcpy 0.32-0.37 in the window, the
//     loop 0.85-0.99. (That loop went backward in the window; the forward one below keeps the
//     property that made it fast there: no load is issued after a store it could alias.)
//   - AMD family 1Ah with AVX-512: memcpy rows 0.89-0.91 on average over the window and 1.15-1.7
//     outside it; the forward loop 0.96 on average over the window, 1.0-1.25 outside it. With
//     32 rows in the caches: memcpy 0.62 in the window, the loop 0.73-0.85. Backward copies run at
//     about 0.7x forward ones there, at 1080p and in the caches alike.
//   So memcpy wins outside the window on both, and the own loop inside it on both. Shorter rows glibc
//   copies with vector loops that choose their own direction; longer ones leave the caches.
// - Windows C runtimes make a call per short row cost more than the loop, so there the loop takes
//   every row.
#pragma once

#include <cstddef>
#include <cstdint>

// The AVX2 loop is there where the file including this header is compiled for AVX2 (MSVC lets any
// file use the intrinsics).
#if defined(__AVX2__) || (defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86)))
#define DIB_ROWCOPY_AVX2 1
#include <immintrin.h>
#endif

namespace dibrowcopy {

constexpr size_t kOwnCopyFrom = 2048;
constexpr size_t kOwnCopyTo = 512 * 1024;
// Distances of the target past the source, modulo 4096, at which memcpy's rows stall: 1 .. kWindow.
constexpr size_t kWindow = 63;

// (dst - src) modulo 4096.
static inline size_t Distance4K(const void* dst, const void* src) {
    return (reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src)) & 4095;
}

// True where the own vector loop copies `bytes` bytes from src to dst faster than memcpy.
static inline bool OwnLoopTakes(const void* dst, const void* src, size_t bytes) {
#if defined(_WIN32)
    (void)dst, (void)src, (void)bytes;
    return true;
#else
    if (bytes < kOwnCopyFrom || bytes >= kOwnCopyTo) return false;
    const size_t distance = Distance4K(dst, src);
    return distance != 0 && distance <= kWindow;
#endif
}

#if defined(DIB_ROWCOPY_AVX2)
// At least 32 bytes. The first and last vectors are copied unaligned, the part between them with
// aligned stores. Forward, in blocks of 128 bytes whose loads are issued before the stores of the
// block before them: a load then meets in the store queue only stores that lie at least 128 bytes
// ahead of the source position at the target, so nothing aliases while the target lies up to 128
// bytes past the source modulo 4096 (the window above). From there to 2047 bytes past it a load could
// meet a store still in flight, and the copy runs backward, where loads stay ahead of the stores.
// Backward copies run slower on newer CPUs (above), so that direction takes only those distances.
static inline void CopyLongAvx2(uint8_t* dst, const uint8_t* src, size_t bytes) {
    auto load = [](const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    auto store = [](uint8_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); };
    const __m256i head = load(src), tail = load(src + bytes - 32);
    const size_t begin = 32 - (reinterpret_cast<uintptr_t>(dst) & 31);           // dst + begin is aligned
    const size_t end = bytes - (reinterpret_cast<uintptr_t>(dst + bytes) & 31);  // and so is dst + end
    const size_t distance = Distance4K(dst, src);
    if (distance > 128 && distance < 2048) {
        size_t i = end;
        for (; i >= begin + 128; i -= 128) {
            const __m256i a = load(src + i - 128), b = load(src + i - 96), c = load(src + i - 64),
                          d = load(src + i - 32);
            store(dst + i - 32, d);
            store(dst + i - 64, c);
            store(dst + i - 96, b);
            store(dst + i - 128, a);
        }
        for (; i >= begin + 32; i -= 32) store(dst + i - 32, load(src + i - 32));
    } else {
        size_t i = begin;
        if (i + 128 <= end) {
            __m256i a = load(src + i), b = load(src + i + 32), c = load(src + i + 64), d = load(src + i + 96);
            // Two blocks per step, each loaded before the other is stored, so no register is moved.
            for (; i + 384 <= end; i += 256) {
                const __m256i e = load(src + i + 128), f = load(src + i + 160), g = load(src + i + 192),
                              h = load(src + i + 224);
                store(dst + i, a);
                store(dst + i + 32, b);
                store(dst + i + 64, c);
                store(dst + i + 96, d);
                a = load(src + i + 256), b = load(src + i + 288), c = load(src + i + 320), d = load(src + i + 352);
                store(dst + i + 128, e);
                store(dst + i + 160, f);
                store(dst + i + 192, g);
                store(dst + i + 224, h);
            }
            store(dst + i, a);
            store(dst + i + 32, b);
            store(dst + i + 64, c);
            store(dst + i + 96, d);
            i += 128;
        }
        for (; i + 32 <= end; i += 32) store(dst + i, load(src + i));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), head);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + bytes - 32), tail);
}
#endif

}  // namespace dibrowcopy
