// The public headers, compiled by themselves: the build fails on any warning they raise (see CMakeLists.txt).
#include <DibModule.h>
#include <DibModuleC.h>
#include <DibModuleVersion.h>

// The headers leave windows.h's configuration to their caller (MinGW's C++ library defines NOMINMAX itself).
#if defined(NOMINMAX) && !defined(__MINGW32__)
#error "DibModule.h defines NOMINMAX for its caller"
#endif

int main() { return DibNS::GetLibraryVersion() == DIBMODULE_VERSION ? 0 : 1; }
