# 64-bit Windows with MinGW-w64, run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DIB_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
