// The program's own seam: nothing is failed, counted or interrupted. A test build defines
// every function of host/seam.h in an object of its own, linked before this library, so
// this file is then never taken from it.

#include "host/seam.h"

namespace host::seam {

SystemError before(Call, const char*) { return SystemError(); }

void reached(Point) {}

long entry_units() { return -1; }

const char* collapse_way() { return nullptr; }

}  // namespace host::seam
