// The version compiled into this build of the library, whatever headers its caller was built with.
#include "DibModule.h"

namespace DibNS {

DWORD GetLibraryVersion() { return DIBMODULE_VERSION; }

const char* GetLibraryVersionString() { return DIBMODULE_VERSION_STRING; }

}  // namespace DibNS
