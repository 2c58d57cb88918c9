#include "tbbs/areas.h"

namespace tbbs {

void convert_areas(host::Disk&, host::Console&, host::InputFile&, host::TextOutput&,
                   host::TextOutput&, std::string_view, run::Counters&) {}

}  // namespace tbbs
