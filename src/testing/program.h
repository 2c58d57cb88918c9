#ifndef FBCONVERT_TESTING_PROGRAM_H_
#define FBCONVERT_TESTING_PROGRAM_H_

#include <map>
#include <string>
#include <vector>

namespace testing_support {

/// What a finished program run left.
struct ProgramResult {
  int status = -1;  ///< exit status, or -1 when the program did not exit normally
  std::string out;  ///< standard output
  std::string err;  ///< standard error
};

/// Runs `binary` with `args` in directory `cwd`, with exactly the environment `env`
/// (plus PATH), standard input empty; returns its status and output.
ProgramResult run_program(const std::string& binary, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& cwd);

}  // namespace testing_support

#endif  // FBCONVERT_TESTING_PROGRAM_H_
