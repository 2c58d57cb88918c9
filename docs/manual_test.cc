// The manual pages against the programs: every option a program's --help names is
// described in its page, and the examples of fbmkbase(1) do what the page says, as
// printed.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testing/program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::TempDir;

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

/// Returns the lines of each no-fill block (.nf to .fi) of the section `.SH section` of
/// `page`, roff source, as a reader sees them: \e as a backslash, \- as a hyphen.
std::vector<std::string> printed_blocks(const std::string& page, const std::string& section) {
  std::vector<std::string> blocks;
  bool in_section = false;
  bool in_block = false;
  size_t at = 0;
  while (at < page.size()) {
    size_t end = page.find('\n', at);
    if (end == std::string::npos) end = page.size();
    std::string line = page.substr(at, end - at);
    at = end + 1;
    if (line.starts_with(".SH ")) in_section = line == ".SH " + section;
    if (!in_section) continue;
    if (line == ".nf") {
      in_block = true;
      blocks.emplace_back();
    } else if (line == ".fi") {
      in_block = false;
    } else if (in_block) {
      for (size_t i = 0; (i = line.find('\\', i)) != std::string::npos; ++i) {
        if (i + 1 < line.size() && (line[i + 1] == 'e' || line[i + 1] == '-'))
          line.replace(i, 2, line[i + 1] == 'e' ? "\\" : "-");
      }
      blocks.back() += line + "\n";
    }
  }
  return blocks;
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

// The example manifest, copied from the page into manifest.txt, builds the base the page
// describes, and the commands printed after it convert that base.
TEST(ManualTest, FbmkbaseExampleWorksAsPrinted) {
  const std::vector<std::string> blocks = printed_blocks(read_file(FBMKBASE_PAGE), "EXAMPLES");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_NE(blocks[1].find("fbmkbase manifest.txt /tmp/bbs/d/RA\n"), std::string::npos);
  EXPECT_NE(blocks[1].find("RA='D:\\RA' FBCONVERT_DRIVE_C=/tmp/bbs/c FBCONVERT_DRIVE_D=/tmp/bbs/d"),
            std::string::npos);
  TempDir tmp;
  testing_support::write_file(tmp / "manifest.txt", blocks[0]);
  std::filesystem::create_directories(tmp / "c/tbbs/files");
  ProgramResult built = run_program(FBMKBASE_BIN, {"manifest.txt", tmp / "d/RA"}, {}, tmp.path());
  ASSERT_EQ(built.status, 0) << built.err;
  ProgramResult r = run_program(
      FBCONVERT_BIN, {},
      {{"RA", "D:\\RA"}, {"FBCONVERT_DRIVE_C", tmp / "c"}, {"FBCONVERT_DRIVE_D", tmp / "d"}},
      tmp.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" File Areas checked: 1000, Areas converted: 1, Total # Files: 1\n"),
            std::string::npos)
      << r.out;
  // Names and values end where the page's lines do; group 2 is unnamed, so its list has
  // no heading.
  const std::string area = "C:\\TBBS\\FILES\\7.DIR 'A1=---XX--- P>=10' Utilities\r\n";
  EXPECT_EQ(read_file(tmp / "c/tbbs/files/files.far"), area);
  EXPECT_EQ(read_file(tmp / "c/tbbs/files/FGROUP01.FAR"), "~ File Group: Games\r\n~ \r\n" + area);
  EXPECT_EQ(read_file(tmp / "c/tbbs/files/FGROUP02.FAR"), area);
  EXPECT_TRUE(read_file(tmp / "c/tbbs/files/7.dir")
                  .starts_with("C:\\FILES\\UTIL\\EDITOR12.ZIP  912  03-07-94  EDITOR12.ZIP  "
                               "'Local Upload'  Text editor, version 1.2, with documentation\r\n"));
}

// The faulty manifest of the page's diagnostics gives the messages printed after it.
TEST(ManualTest, FbmkbaseDiagnosticsAreAsPrinted) {
  const std::vector<std::string> blocks = printed_blocks(read_file(FBMKBASE_PAGE), "DIAGNOSTICS");
  ASSERT_EQ(blocks.size(), 2u);
  TempDir tmp;
  testing_support::write_file(tmp / "manifest.txt", blocks[0]);
  ProgramResult r = run_program(FBMKBASE_BIN, {"manifest.txt", tmp / "RA"}, {}, tmp.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, blocks[1]);
  EXPECT_FALSE(testing_support::exists(tmp / "RA"));
}

}  // namespace
