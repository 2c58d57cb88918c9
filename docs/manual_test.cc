// The manual pages against the programs: every option a program's --help names is
// described in its page.

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>

#include "testing/program.h"
#include "testing/temp_dir.h"

namespace {

/// Returns the option names (-x, --word, /?) that `help` mentions.
std::set<std::string> options_in(const std::string& help) {
  static const std::regex option(R"((?:^|[\s,(\[|])(--?[A-Za-z][A-Za-z0-9-]*|/\?))");
  std::set<std::string> out;
  for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
    out.insert((*it)[1]);
  return out;
}

/// Returns whether `page`, roff source, mentions `name` as a whole word.
bool mentions(std::string page, const std::string& name) {
  for (size_t at = 0; (at = page.find("\\-", at)) != std::string::npos;) page.erase(at, 1);
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (size_t at = 0; (at = page.find(name, at)) != std::string::npos; ++at) {
    const size_t after = at + name.size();
    if ((at == 0 || !word_char(page[at - 1])) && (after == page.size() || !word_char(page[after])))
      return true;
  }
  return false;
}

TEST(ManualTest, EveryOptionInTheHelpIsInTheManualPage) {
  struct Case {
    const char* program;
    const char* page;
  };
  const Case cases[] = {{FBCONVERT_BIN, FBCONVERT_PAGE}, {FBMKBASE_BIN, FBMKBASE_PAGE}};
  testing_support::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    testing_support::ProgramResult r =
        testing_support::run_program(c.program, {"--help"}, {}, tmp.path());
    ASSERT_EQ(r.status, 0);
    const std::set<std::string> options = options_in(r.out);
    EXPECT_TRUE(options.contains("--help")) << r.out;
    const std::string page = testing_support::read_file(c.page);
    ASSERT_FALSE(page.empty());
    for (const std::string& name : options) EXPECT_TRUE(mentions(page, name)) << name;
  }
}

}  // namespace
