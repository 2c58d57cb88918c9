#include "testing/program.h"

#include <utility>

#include "testing/seam.h"

namespace testing_support {
namespace {

// Fills in the output fields of `result` from the bytes the program wrote.
void take_output(ProgramResult& result, std::string out_bytes, const std::string& err_bytes) {
  result.out = as_text(out_bytes);
  result.out_bytes = std::move(out_bytes);
  result.err = as_text(err_bytes);
}

}  // namespace

std::vector<std::string> program_command(const std::string& binary) {
#ifdef FBCONVERT_TEST_EMULATOR
  std::vector<std::string> words{FBCONVERT_TEST_EMULATOR};
#else
  std::vector<std::string> words;
#endif
  words.push_back(binary);
  return words;
}

bool under_emulator() { return program_command("").size() > 1; }

std::string shell_command(const std::string& binary) {
  std::string line;
  for (const std::string& word : program_command(binary)) {
    if (!line.empty()) line += ' ';
    line += '\'';
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

bool RunningProgram::read_until(std::string_view text) {
  while (read_.find(text) == std::string::npos) {
    if (!read_more()) return false;
  }
  return true;
}

}  // namespace testing_support

#ifdef _WIN32

#include <windows.h>

#include <csignal>
#include <cstdlib>

namespace testing_support {
namespace {

// Appends `arg` to a command line, quoted so that the C runtime's parser gives it back.
void append_argument(std::string& line, const std::string& arg) {
  if (!line.empty()) line += ' ';
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

HANDLE open_inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts `binary` in `cwd` with standard input on NUL, standard output on the inheritable
// handle `out` and standard error on the file `err_path`, in a process group of its own;
// returns its process information, or none when it could not start.
PROCESS_INFORMATION start(const std::string& binary, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& cwd,
                          HANDLE out, const std::string& err_path) {
  std::string line;
  append_argument(line, binary);
  for (const std::string& arg : args) append_argument(line, arg);
  // Windows needs SystemRoot to start a program; the block is sorted by name. The way of
  // collapsing descriptions and of converting the entries the test run names carry over to
  // the program under test.
  std::map<std::string, std::string> vars;
  for (const char* name : {"PATH", "SystemRoot", kCollapseWayVariable, kUnitsVariable}) {
    if (const char* value = std::getenv(name)) vars[name] = value;
  }
  for (const auto& [name, value] : env) vars[name] = value;
  std::string block;
  for (const auto& [name, value] : vars) block += name + "=" + value + '\0';
  block += '\0';

  PROCESS_INFORMATION pi{};
  HANDLE in = open_inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE err = open_inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  if (in != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        block.data(), cwd.c_str(), &si, &pi)) {
      pi = PROCESS_INFORMATION{};
    }
  }
  for (HANDLE h : {in, err}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (pi.hThread != nullptr) CloseHandle(pi.hThread);
  return pi;
}

ProgramResult wait_for(HANDLE process) {
  ProgramResult result;
  DWORD code = 0;
  if (process != nullptr && WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(process, &code)) {
    result.status = static_cast<int>(code);
  }
  if (process != nullptr) CloseHandle(process);
  return result;
}

}  // namespace

ProgramResult run_program(const std::string& binary, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& cwd) {
  TempDir capture;
  std::string out_path = capture / "out";
  HANDLE out = open_inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION pi{};
  if (out != INVALID_HANDLE_VALUE) {
    pi = start(binary, args, env, cwd, out, capture / "err");
    CloseHandle(out);
  }
  ProgramResult result = wait_for(pi.hProcess);
  take_output(result, read_file(out_path), read_file(capture / "err"));
  return result;
}

ProgramResult run_tool(const std::string& tool, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const std::string& cwd) {
  return run_program(tool, args, env, cwd);
}

RunningProgram::RunningProgram(const std::string& binary, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env,
                               const std::string& cwd) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // As much as a pipe holds on Linux, so that a program waits on it at the same point.
  if (!CreatePipe(&read_end, &write_end, &sa, 64 * 1024)) return;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);  // the program gets only its end
  PROCESS_INFORMATION pi = start(binary, args, env, cwd, write_end, capture_ / "err");
  CloseHandle(write_end);
  process_ = pi.hProcess;
  process_id_ = pi.dwProcessId;
  out_ = read_end;
}

RunningProgram::~RunningProgram() {
  if (process_ != nullptr) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  close_output();
}

bool RunningProgram::read_more() {
  char chunk[4096];
  DWORD got = 0;
  if (out_ == nullptr || !ReadFile(out_, chunk, sizeof chunk, &got, nullptr) || got == 0) {
    return false;
  }
  read_.append(chunk, got);
  return true;
}

void RunningProgram::close_output() {
  if (out_ != nullptr) CloseHandle(out_);
  out_ = nullptr;
}

bool RunningProgram::send(int signal) {
  return process_ != nullptr &&
         GenerateConsoleCtrlEvent(signal == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT, process_id_);
}

ProgramResult RunningProgram::finish() {
  while (read_more()) {
  }
  ProgramResult result = wait_for(process_);
  process_ = nullptr;
  take_output(result, read_, read_file(capture_ / "err"));
  return result;
}

}  // namespace testing_support

#else

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testing_support {
namespace {

// Starts the program `command` names (its path, then its arguments) in `cwd` with
// standard input empty, standard output on `out` and standard error on the file
// `err_path`; returns its process id.
pid_t start(std::vector<std::string> command, const std::map<std::string, std::string>& env,
            const std::string& cwd, int out, const std::string& err_path) {
  std::vector<std::string> env_strings;
  if (const char* path = std::getenv("PATH")) env_strings.push_back(std::string("PATH=") + path);
  // Sanitizer settings of the test run, and the way of collapsing descriptions and of
  // converting the entries it names, carry over to the program under test.
  for (const char* name :
       {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", kCollapseWayVariable, kUnitsVariable}) {
    if (env.count(name) != 0) continue;  // the test's own setting
    if (const char* value = std::getenv(name))
      env_strings.push_back(std::string(name) + "=" + value);
  }
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& s : command) argv.push_back(s.data());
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
    execve(argv[0], argv.data(), envp.data());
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

// Returns `command` followed by `args`.
std::vector<std::string> with_arguments(std::vector<std::string> command,
                                        const std::vector<std::string>& args) {
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Runs `command` as run_program describes.
ProgramResult run_command(std::vector<std::string> command,
                          const std::map<std::string, std::string>& env, const std::string& cwd) {
  TempDir capture;
  std::string out_path = capture / "out";
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_t pid = out < 0 ? -1 : start(std::move(command), env, cwd, out, capture / "err");
  if (out >= 0) close(out);
  ProgramResult result = wait_for(pid);
  take_output(result, read_file(out_path), read_file(capture / "err"));
  return result;
}

}  // namespace

ProgramResult run_program(const std::string& binary, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& cwd) {
  return run_command(with_arguments(program_command(binary), args), env, cwd);
}

ProgramResult run_tool(const std::string& tool, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const std::string& cwd) {
  return run_command(with_arguments({tool}, args), env, cwd);
}

RunningProgram::RunningProgram(const std::string& binary, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env,
                               const std::string& cwd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = start(with_arguments(program_command(binary), args), env, cwd, fds[1], capture_ / "err");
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

bool RunningProgram::send(int signal) { return pid_ > 0 && kill(pid_, signal) == 0; }

ProgramResult RunningProgram::finish() {
  while (read_more()) {
  }
  ProgramResult result = wait_for(pid_);
  pid_ = -1;
  take_output(result, read_, read_file(capture_ / "err"));
  return result;
}

bool can_bind_mount() {
  if (::geteuid() != 0) return false;
  TempDir tmp;
  write_file(tmp / "a", "a");
  write_file(tmp / "b", "b");
  const std::string mount = "mount --bind '" + tmp / "a" + "' '" + tmp / "b" + "' 2>/dev/null";
  if (std::system(mount.c_str()) != 0) return false;
  return std::system(("umount '" + tmp / "b" + "'").c_str()) == 0;
}

}  // namespace testing_support

#endif
