// The failure record the compiled-in file-writing module reports to. The library keeps its own record
// behind its exported calls; dibtool reports a failed write by the file's name, so these keep nothing.
#include "errors/LastError.h"

namespace DibNS {

void SetLastDibError(DibError, const char*, ...) {}

void SetLastDibSystemError(DibError, uint32_t, const char*, ...) {}

DibError DibErrorFromSystem(uint32_t, DibError otherwise) { return otherwise; }

}  // namespace DibNS
