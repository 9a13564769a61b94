// The one place where the platform is chosen: the real Windows API on Windows, softgdi elsewhere.
// The library's sources include this header and nothing platform-specific of their own.
#pragma once

#if defined(_WIN32)
// The library's own sources want std::min and std::max; a caller's windows.h keeps its macros as the caller
// asked for them (nothing here defines a macro of windows.h's for a caller).
#if defined(DIBMODULE_BUILD) && !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <softgdi/windows.h>
#endif

// Exports: only DibNS and the C interface (DibModuleC.h) leave the DLL / shared object.
// DIBMODULE_STATIC: the static library, or the library's objects linked straight into a program (its own
// tests); the package of a static build defines it for its callers.
#if defined(_WIN32)
#if defined(DIBMODULE_STATIC)
#define DIBMODULE_API
#elif defined(DIBMODULE_BUILD)
#define DIBMODULE_API __declspec(dllexport)
#else
#define DIBMODULE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define DIBMODULE_API __attribute__((visibility("default")))
#else
#define DIBMODULE_API
#endif
