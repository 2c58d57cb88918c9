#include "tbbs/area_files.h"

namespace tbbs {

void convert_area_files(host::InputFile&, host::InputFile&, host::TextOutput&, host::TextOutput&,
                        std::string_view, run::Counters&) {}

}  // namespace tbbs
