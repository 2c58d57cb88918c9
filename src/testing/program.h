#ifndef FBCONVERT_TESTING_PROGRAM_H_
#define FBCONVERT_TESTING_PROGRAM_H_

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_dir.h"

namespace testing_support {

/// What a finished program run left.
struct ProgramResult {
  int status = -1;        ///< exit status, or -1 when the program did not exit normally
  int signal = 0;         ///< the signal that ended it, or 0
  std::string out;        ///< standard output, each CR LF read as LF on Windows
  std::string err;        ///< standard error, each CR LF read as LF on Windows
  std::string out_bytes;  ///< standard output exactly as the program wrote it
};

/// Returns the words that start the built program `binary` on this host: `binary`, after
/// the emulator's words when the tests are cross-built to run under one (qemu-user).
std::vector<std::string> program_command(const std::string& binary);

/// Returns whether the built programs run under an emulator (qemu-user) here.
bool under_emulator();

/// Returns program_command(binary) as a shell command line, each word quoted.
std::string shell_command(const std::string& binary);

/// Runs the built program `binary` with `args` in directory `cwd`, with exactly the
/// environment `env` (plus PATH), standard input empty; returns its status and output.
ProgramResult run_program(const std::string& binary, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& cwd);

/// Runs the host's own program `tool` (a shell, setpriv) as run_program runs a built
/// one, but never through the emulator; returns its status and output.
ProgramResult run_tool(const std::string& tool, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const std::string& cwd);

#ifndef _WIN32
/// Returns whether this process may bind-mount one file over another (root, on a system
/// that lets it), trying it once on files of its own.
bool can_bind_mount();
#endif

/// A built program started as run_program starts it, but with its standard output on a pipe
/// that the test reads (or closes) while the program runs. A pipe that is not read
/// fills and holds the program at its next write.
class RunningProgram {
 public:
  RunningProgram(const std::string& binary, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& cwd);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  /// Reads standard output until it holds `text`; returns false when it ends first.
  bool read_until(std::string_view text);
  /// Closes the reading end: the program's later writes find no reader.
  void close_output();
  /// Sends `signal` to the program (on Windows: SIGINT as Ctrl-C, any other as Ctrl-Break,
  /// through the console they share); returns false when it could not be sent.
  bool send(int signal);
  /// Reads standard output to its end, waits for the program and returns what it left.
  ProgramResult finish();

 private:
  bool read_more();  // reads what is there; false at the end

  TempDir capture_;
#ifdef _WIN32
  void* process_ = nullptr;  // process and pipe handles
  void* out_ = nullptr;
  unsigned long process_id_ = 0;
#else
  pid_t pid_ = -1;
  int out_ = -1;
#endif
  std::string read_;
};

}  // namespace testing_support

#endif  // FBCONVERT_TESTING_PROGRAM_H_
