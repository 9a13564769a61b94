/* The C header, compiled as C by itself: the build fails on any warning it raises (see CMakeLists.txt). */
#include <DibModuleC.h>

/* The header leaves windows.h's configuration to its caller: included first, it defines no NOMINMAX, so a C
   caller keeps windows.h's min and max. */
#if defined(NOMINMAX)
#error "DibModuleC.h defines NOMINMAX for its caller"
#endif
#if defined(_WIN32) && (!defined(min) || !defined(max))
#error "DibModuleC.h took windows.h's min and max from its caller"
#endif

int main(void) { return DibGetVersion() == DIBMODULE_VERSION ? 0 : 1; }
