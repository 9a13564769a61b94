# Shared part of the MinGW-w64 (posix threads) toolchains; DIB_MINGW_TRIPLET is set by the caller.
set(CMAKE_SYSTEM_NAME Windows)
find_program(DIB_MINGW_CXX ${DIB_MINGW_TRIPLET}-g++-posix)
find_program(DIB_MINGW_CC ${DIB_MINGW_TRIPLET}-gcc-posix)
find_program(DIB_MINGW_RC ${DIB_MINGW_TRIPLET}-windres)
if(NOT DIB_MINGW_CXX OR NOT DIB_MINGW_CC)
  message(FATAL_ERROR "The MinGW-w64 cross compiler ${DIB_MINGW_TRIPLET}-g++-posix was not found; install it and "
                      "Wine with:  sudo bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/setup-wine.sh")
endif()
set(CMAKE_C_COMPILER ${DIB_MINGW_CC})
set(CMAKE_CXX_COMPILER ${DIB_MINGW_CXX})
if(DIB_MINGW_RC)
  set(CMAKE_RC_COMPILER ${DIB_MINGW_RC})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${DIB_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and tools run under Wine.
find_program(DIB_WINE wine)
if(NOT DIB_WINE)
  message(FATAL_ERROR "Wine was not found (the Windows tests run under it); install it with:  "
                      "sudo bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/setup-wine.sh")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
