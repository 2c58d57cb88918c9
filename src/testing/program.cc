#include "testing/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testing_support {
namespace {

// Starts `binary` in `cwd` with standard input empty, standard output on `out` and
// standard error on the file `err_path`; returns its process id.
pid_t start(const std::string& binary, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, const std::string& cwd, int out,
            const std::string& err_path) {
  std::vector<std::string> env_strings;
  if (const char* path = std::getenv("PATH")) env_strings.push_back(std::string("PATH=") + path);
  // Sanitizer settings of the test run carry over to the program under test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      env_strings.push_back(std::string(name) + "=" + value);
  }
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{binary};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The program starts with the dispositions a shell would give it.
    signal(SIGPIPE, SIG_DFL);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

ProgramResult wait_for(pid_t pid) {
  ProgramResult result;
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid) {
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  }
  return result;
}

}  // namespace

ProgramResult run_program(const std::string& binary, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& cwd) {
  TempDir capture;
  std::string out_path = capture / "out";
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_t pid = out < 0 ? -1 : start(binary, args, env, cwd, out, capture / "err");
  if (out >= 0) close(out);
  ProgramResult result = wait_for(pid);
  result.out = read_file(out_path);
  result.err = read_file(capture / "err");
  return result;
}

RunningProgram::RunningProgram(const std::string& binary, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env,
                               const std::string& cwd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = start(binary, args, env, cwd, fds[1], capture_ / "err");
  close(fds[1]);
  out_ = fds[0];
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close_output();
}

bool RunningProgram::read_until(std::string_view text) {
  while (read_.find(text) == std::string::npos) {
    if (!read_more()) return false;
  }
  return true;
}

bool RunningProgram::read_more() {
  char chunk[4096];
  if (out_ < 0) return false;
  ssize_t got = read(out_, chunk, sizeof chunk);
  if (got <= 0) return false;
  read_.append(chunk, static_cast<size_t>(got));
  return true;
}

void RunningProgram::close_output() {
  if (out_ >= 0) close(out_);
  out_ = -1;
}

void RunningProgram::send(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

ProgramResult RunningProgram::finish() {
  while (read_more()) {
  }
  ProgramResult result = wait_for(pid_);
  pid_ = -1;
  result.out = read_;
  result.err = read_file(capture_ / "err");
  return result;
}

}  // namespace testing_support
