/*
 * Adds host text unconverted; only the escaping alters any byte.
 */
#include "host/host_text.h"

namespace host {

void append_host_text_as_utf8(std::string& out, std::string_view text) {
  append_utf8_escaped(out, text);
}

}  // namespace host
