// libFuzzer target: the in-memory blits on arbitrary sizes, positions, regions and opacities (see
// BlitFuzz.h for what is checked). A difference from the model, a write outside the target or a
// change of the source aborts.
#include "BlitFuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* failure = dibfuzz::CheckBlit(data, size)) {
        const dibfuzz::BlitInput in(data, size);
        fprintf(stderr, "blit fuzzer: %s: %s %s\n", failure, dibfuzz::OpName(in.op), dibfuzz::Describe(in.c).c_str());
        abort();
    }
    return 0;
}
