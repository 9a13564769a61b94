// Pixel memory of bitmaps. Large blocks get mappings of their own, aligned so that two bitmaps'
// rows never sit a few bytes apart modulo the page size (where the C library's copy is slowest),
// backed by huge pages where the kernel offers them, and kept in a small cache after release so that
// the next bitmap of that size class starts on memory that is already mapped and faulted in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace softgdi {

// bytes of pixel memory, every byte 0 when zeroed is true, otherwise of unspecified contents (the
// caller writes every byte before reading any). Null when the memory cannot be had.
uint8_t* AllocatePixels(size_t bytes, bool zeroed);
// Gives back a block from AllocatePixels, with the byte count it was asked with. Null does nothing.
void FreePixels(uint8_t* block, size_t bytes);

// The cache's limits: at most this many blocks and bytes are kept for reuse.
constexpr size_t kPixelCacheBlocks = 8;
constexpr size_t kPixelCacheBytes = size_t(256) << 20;
// Blocks from this size up are mapped on their own and cached; smaller ones come from the heap.
constexpr size_t kMappedPixelsMin = size_t(256) << 10;

}  // namespace softgdi
