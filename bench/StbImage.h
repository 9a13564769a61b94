// stb_image, the peer of the decoding benchmarks, compiled into the one program that includes this
// (its implementation comes with it) with the warnings of third-party code silenced. The program
// defines STBI_ONLY_<FORMAT> first, and DIB_STB_WRITE for stb_image_write as well.
#pragma once

#if defined(DIB_HAVE_STB)
#define STB_IMAGE_IMPLEMENTATION
#if defined(DIB_STB_WRITE)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#if defined(DIB_STB_WRITE)
#include <stb_image_write.h>
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#endif
