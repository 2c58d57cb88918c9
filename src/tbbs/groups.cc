#include "tbbs/groups.h"

namespace tbbs {

void convert_groups(host::Disk&, host::Console&) {}

}  // namespace tbbs
