// libFuzzer target: the public interface as sequences of calls on small bitmaps (see ApiFuzz.h for
// what is checked). A failed check prints what failed and aborts.
#include "ApiFuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* failure = dibfuzz::CheckApiInput(data, size)) {
        fprintf(stderr, "ApiFuzzer: %s\n", failure);
        abort();
    }
    return 0;
}
