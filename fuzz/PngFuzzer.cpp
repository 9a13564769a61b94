// libFuzzer target: the PNG reader on arbitrary bytes (see PngFuzz.h for what is checked).
//
// Random mutations almost never keep a chunk's CRC right, so most inputs would stop at the first
// check. In the libFuzzer build a custom mutator therefore repairs the CRCs of most mutated inputs, so
// that the chunk rules, the decoder and the sample conversion get fuzzed too; one mutation in eight is
// left as it is, to keep exercising the CRC checks themselves.
#include "PngFuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* failure = dibfuzz::CheckPng(data, size)) {
        fprintf(stderr, "PngFuzzer: %s (input of %zu bytes)\n", failure, size);
        abort();
    }
    return 0;
}

#if defined(DIB_LIBFUZZER)
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 8 == 0) return size;
    // Walk the chunks after the signature and write each one's right CRC.
    size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t length = dibfuzz::Be32(data + at);
        if (length > size - at - 12) break;
        const uint32_t crc = pngtest::Crc32(data + at + 4, length + 4);
        uint8_t* out = data + at + 8 + length;
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + static_cast<size_t>(length);
    }
    return size;
}
#endif
