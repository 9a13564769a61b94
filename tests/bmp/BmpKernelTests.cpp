// The 24-to-32-bit pixel kernels: every variant byte for byte against the scalar reference, with
// guard bytes after the output and the input ending at an unreadable page.
#include "bmp/BmpPixels.h"
#include "core/Cpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

using DibNS::Convert24To32Fn;

// Two pages, the second unreadable: a source placed to end at the boundary faults on any read past it.
class GuardedSource {
public:
    // Commits both pages as writable and then takes all access away from the second. If the
    // allocation fails, the base stays null, which Ok reports and the destructor tolerates.
    GuardedSource() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        // VirtualProtect fails without somewhere to store the previous protection, even though the
        // value is not used.
        DWORD old;
        if (m_base) VirtualProtect(m_base + m_page, m_page, PAGE_NOACCESS, &old);
#else
        m_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, not as null; converting it lets the other methods
        // test for one value on both platforms.
        m_base = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (m_base) mprotect(m_base + m_page, m_page, PROT_NONE);
#endif
    }
    ~GuardedSource() {
#if defined(_WIN32)
        // MEM_RELEASE requires a size of 0 and frees the whole reservation.
        if (m_base) VirtualFree(m_base, 0, MEM_RELEASE);
#else
        if (m_base) munmap(m_base, 2 * m_page);
#endif
    }
    // The object owns its mapping, so a copy would release the same pages twice.
    GuardedSource(const GuardedSource&) = delete;
    GuardedSource& operator=(const GuardedSource&) = delete;

    bool Ok() const { return m_base != nullptr; }
    // The most bytes a source may have. A larger request to EndingAt would give a pointer before
    // the allocation.
    size_t Capacity() const { return m_page; }
    // Room for bytes that end exactly at the unreadable page.
    uint8_t* EndingAt(size_t bytes) const { return m_base + m_page - bytes; }

private:
    size_t m_page = 0;
    uint8_t* m_base = nullptr;
};

struct Kernel {
    const char* name;
    Convert24To32Fn fn;
};

std::vector<Kernel> SimdKernels() {
    std::vector<Kernel> kernels;
    // Two conditions are needed: the build contains the kernel, which is null otherwise, and the
    // CPU can execute it. Calling it without the second could raise an illegal instruction.
    if (Convert24To32Fn ssse3 = DibNS::Convert24To32Ssse3Kernel();
        ssse3 && DibNS::DetectCpuSimdLevel() >= DibNS::SimdLevel::SSSE3)
        kernels.push_back({"ssse3", ssse3});
    return kernels;
}

TEST(BmpKernels, MatchTheReferenceByteForByte) {
    const std::vector<Kernel> kernels = SimdKernels();
    if (kernels.empty()) GTEST_SKIP() << "no SIMD kernel on this CPU or build";
    GuardedSource guarded;
    ASSERT_TRUE(guarded.Ok());
    // A fixed seed makes a failing count and offset repeat on the next run.
    std::mt19937 rng(1234);
    constexpr size_t kGuard = 32;
    for (const Kernel& kernel : kernels) {
        SCOPED_TRACE(kernel.name);
        // Small counts cover empty input, runs shorter than one vector and every length of
        // remainder after full vectors. The largest source is 3 x 70 = 210 bytes.
        for (size_t count = 0; count <= 70; ++count) {
            for (size_t dstShift = 0; dstShift < 4; ++dstShift) {
                // Bytes weighted to 0x00 and 0xFF, where a wrong lane or mask shows most.
                uint8_t* src = guarded.EndingAt(3 * count);
                for (size_t i = 0; i < 3 * count; ++i) {
                    const unsigned r = rng() % 4;
                    src[i] = r == 0 ? 0x00 : r == 1 ? 0xFF : static_cast<uint8_t>(rng());
                }
                // Both buffers start with the same fill and are compared whole, so a stray write
                // on either side shows. With count 1 and offset 2 there are 38 bytes, of which
                // only 2 to 5 may change.
                std::vector<uint8_t> expected(4 * count + dstShift + kGuard, 0x5A);
                std::vector<uint8_t> actual(expected);
                DibNS::Convert24To32Scalar(src, expected.data() + dstShift, count);
                kernel.fn(src, actual.data() + dstShift, count);
                ASSERT_EQ(actual, expected) << "count " << count << ", output offset " << dstShift;
            }
        }
        // Long runs, as whole images without row filler are converted, from every source alignment.
        for (size_t count : {255u, 256u, 257u, 1000u}) {
            for (size_t srcShift = 0; srcShift < 3; ++srcShift) {
                // The longest case, 1000 pixels with a shift of 2, needs 3002 bytes in front of
                // the unreadable page.
                ASSERT_LE(3 * count + srcShift, guarded.Capacity());
                uint8_t* src = guarded.EndingAt(3 * count + srcShift) + srcShift;
                for (size_t i = 0; i < 3 * count; ++i) src[i] = static_cast<uint8_t>(rng());
                std::vector<uint8_t> expected(4 * count + kGuard, 0xA5), actual(expected);
                DibNS::Convert24To32Scalar(src, expected.data(), count);
                kernel.fn(src, actual.data(), count);
                ASSERT_EQ(actual, expected) << "count " << count;
            }
        }
    }
}

TEST(BmpKernels, TheReferenceKeepsColourAndSetsAlpha) {
    const uint8_t src[6] = {1, 2, 3, 0xFD, 0xFE, 0xFF};
    uint8_t dst[9];
    memset(dst, 0x77, sizeof dst);
    DibNS::Convert24To32Scalar(src, dst, 2);
    // Each 3-byte pixel keeps its byte order and gains a 255, so 6 bytes become 8. The ninth byte
    // keeps its 0x77, which shows that the scalar code, the yardstick for the other kernels, stops
    // in time.
    const uint8_t expected[9] = {1, 2, 3, 255, 0xFD, 0xFE, 0xFF, 255, 0x77};
    EXPECT_EQ(memcmp(dst, expected, sizeof dst), 0);
}

TEST(BmpKernels, DispatchFollowsTheActiveLevel) {
    const Convert24To32Fn active = DibNS::ActiveConvert24To32();
    const Convert24To32Fn ssse3 = DibNS::Convert24To32Ssse3Kernel();
    // The expectation uses the active level, not the detected one, since that is what dispatch
    // follows. A null SSSE3 kernel also has to lead to the scalar function.
    if (ssse3 && DibNS::ActiveSimdLevel() >= DibNS::SimdLevel::SSSE3) EXPECT_EQ(active, ssse3);
    else EXPECT_EQ(active, &DibNS::Convert24To32Scalar);
    EXPECT_EQ(DibNS::ActiveConvert24To32(), active);  // chosen once
}

}  // namespace
