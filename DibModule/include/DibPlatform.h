// The one place where the platform is chosen: the real Windows API on Windows, softgdi elsewhere.
// The library's sources include this header and nothing platform-specific of their own.
#pragma once

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <softgdi/windows.h>
#endif

// Exports: only DibNS and the C interface (DibModuleC.h) leave the DLL / shared object.
// DIBMODULE_STATIC: the library's objects are linked straight into the program (its own tests).
#if defined(_WIN32)
#if defined(DIBMODULE_BUILD)
#define DIBMODULE_API __declspec(dllexport)
#elif defined(DIBMODULE_STATIC)
#define DIBMODULE_API
#else
#define DIBMODULE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define DIBMODULE_API __attribute__((visibility("default")))
#else
#define DIBMODULE_API
#endif
