/*
 * Keeps two process-wide caps and tests an image's announced size against them. SetLimits stores
 * the caps; CheckImageLimits loads each once per call, so a comparison and the message it records
 * use the same number even while another thread changes them. The section limit is a constant
 * tested ahead of both caps, so no setting lifts it.
 */
#include "limits/ReaderLimits.h"

#include <atomic>
#include <climits>

#include "errors/LastError.h"

namespace DibNS {
namespace {

// Relaxed is enough: each limit is one value read once per image; a reader racing a change sees either.
std::atomic<int64_t> g_maxPixels{CDibLoader::kDefaultMaxImagePixels};
std::atomic<int64_t> g_maxInputBytes{CDibLoader::kDefaultMaxInputBytes};

}  // namespace

// Zero or a negative value brings that limit's default back, so a negative cap never reaches the
// unsigned casts in CheckImageLimits, where it would read as a huge one.
void CDibLoader::SetLimits(int64_t maxPixels, int64_t maxInputBytes) {
    g_maxPixels.store(maxPixels > 0 ? maxPixels : kDefaultMaxImagePixels, std::memory_order_relaxed);
    g_maxInputBytes.store(maxInputBytes > 0 ? maxInputBytes : kDefaultMaxInputBytes, std::memory_order_relaxed);
}

int64_t CDibLoader::GetMaxImagePixels() { return g_maxPixels.load(std::memory_order_relaxed); }
int64_t CDibLoader::GetMaxInputBytes() { return g_maxInputBytes.load(std::memory_order_relaxed); }

bool CheckImageLimits(uint64_t width, uint64_t height, uint64_t inputBytes, const char* format) {
    const uint64_t maxPixels = static_cast<uint64_t>(g_maxPixels.load(std::memory_order_relaxed));
    const uint64_t maxInput = static_cast<uint64_t>(g_maxInputBytes.load(std::memory_order_relaxed));
    // Both sides below 2^32, so the product is exact in 64 bits.
    if (width > UINT32_MAX || height > UINT32_MAX || width * height > static_cast<uint64_t>(INT_MAX) / 4) {
        // INT_MAX / 4 is 536870911: 23170 x 23170 (536848900) passes, 23171 x 23171 (536895241)
        // does not.
        SetLastDibError(DibError::TooLarge, "%s image of %llu x %llu pixels exceeds the section limit (2 GiB)", format,
                        static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
        return false;
    }
    // Larger sides have already returned, so this product cannot wrap; exactly maxPixels still
    // passes.
    if (width * height > maxPixels) {
        SetLastDibError(DibError::TooLarge, "%s image of %llu x %llu pixels exceeds the limit of %llu pixels", format,
                        static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                        static_cast<unsigned long long>(maxPixels));
        return false;
    }
    if (inputBytes > maxInput) {
        SetLastDibError(DibError::TooLarge, "%s input of %llu bytes exceeds the limit of %llu bytes", format,
                        static_cast<unsigned long long>(inputBytes), static_cast<unsigned long long>(maxInput));
        return false;
    }
    return true;
}

}  // namespace DibNS
