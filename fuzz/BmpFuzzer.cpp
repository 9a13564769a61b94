// libFuzzer target: the BMP reader on arbitrary bytes (see BmpFuzz.h for what is checked).
#include "BmpFuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* failure = dibfuzz::CheckOne(data, size)) {
        fprintf(stderr, "bmp fuzzer: %s (input of %zu bytes)\n", failure, size);
        abort();
    }
    return 0;
}
