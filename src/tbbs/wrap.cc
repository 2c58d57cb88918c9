#include "tbbs/wrap.h"

namespace tbbs {

void wrap_description(std::string_view, WrappedDescription& out) { out = WrappedDescription{}; }

}  // namespace tbbs
