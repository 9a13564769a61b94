// The library's exception boundary. With the runtime linked statically into the DLL an exception
// cannot cross into the caller on every platform (on 32-bit Windows it ends the process), so the
// exported functions that may allocate run their work through NoThrow and report a failure instead.
#pragma once

#include "errors/LastError.h"

namespace DibNS {

// body() → R; `failure` when it throws (std::bad_alloc is the only exception the library can meet).
template <class R, class F>
R NoThrow(R failure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        SetLastDibError(DibError::OutOfMemory, "out of memory");
        return failure;
    }
}

// body() → bool; false when it throws.
template <class F>
bool NoThrow(F&& body) noexcept {
    return NoThrow(false, body);
}

}  // namespace DibNS
