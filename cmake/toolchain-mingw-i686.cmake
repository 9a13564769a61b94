# 32-bit Windows (the library's first target) with MinGW-w64, run under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DIB_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
