#include "host/host_text.h"

namespace host {

void append_host_text_as_utf8(std::string& out, std::string_view text) { out.append(text); }

}  // namespace host
