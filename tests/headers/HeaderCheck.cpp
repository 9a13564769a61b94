// The public headers, compiled by themselves: the build fails on any warning they raise (see CMakeLists.txt).
#include <DibModule.h>
#include <DibModuleC.h>
#include <DibModuleVersion.h>

int main() { return DibNS::GetLibraryVersion() == DIBMODULE_VERSION ? 0 : 1; }
