#include "host/host_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace host {
namespace {

// Each name stays one line of valid UTF-8 in any viewer: what is no character, and each
// character that breaks a line or steers a terminal, goes in as its bytes \xNN.
TEST(HostTextTest, NamesAreOneLineOfUtf8) {
  const struct {
    std::string_view text;
    std::string_view escaped;
  } cases[] = {
      {"GAMES.ZIP", "GAMES.ZIP"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      // Control bytes, and the C1 controls U+0080 to U+009F with the next line U+0085.
      {std::string_view("A\0\nB\x1B[1m\x7F", 9), "A\\x00\\x0AB\\x1B[1m\\x7F"},
      {"\xC2\x80|\xC2\x85|\xC2\x9F", "\\xC2\\x80|\\xC2\\x85|\\xC2\\x9F"},
      // The line and paragraph separators; their neighbours and the no-break space stay.
      {"L\xE2\x80\xA8P\xE2\x80\xA9", "L\\xE2\\x80\\xA8P\\xE2\\x80\\xA9"},
      {"\xE2\x80\xA7\xE2\x80\xAA\xC2\xA0", "\xE2\x80\xA7\xE2\x80\xAA\xC2\xA0"},
      // No character: a DOS code page's byte, an overlong form, a surrogate, a cut one.
      {"\x82T\xC9.ZIP", "\\x82T\\xC9.ZIP"},
      {"\xC0\x80\xE0\x80\xA8", "\\xC0\\x80\\xE0\\x80\\xA8"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"end\xE2\x80", "end\\xE2\\x80"},
  };
  for (const auto& c : cases) {
    std::string out = "[";  // appended to, not replaced
    append_utf8_escaped(out, c.text);
    EXPECT_EQ(out, "[" + std::string(c.escaped)) << c.text;
  }
}

}  // namespace
}  // namespace host
