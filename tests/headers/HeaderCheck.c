/* The C header, compiled as C by itself: the build fails on any warning it raises (see CMakeLists.txt). */
#include <DibModuleC.h>

int main(void) { return DibGetVersion() == DIBMODULE_VERSION ? 0 : 1; }
