#include "host/staging.h"

#include <cerrno>
#include <csignal>
#include <vector>

#include "host/io_error.h"
#include "host/system_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

// Every staged file of the process, for the interrupt handler. Changed only while the
// interrupts are held (see Held), so the handler never sees a list half changed; the
// calls that hold and release them keep the compiler from moving the changes past them.
Staging::Entry* g_staged = nullptr;

#ifndef _WIN32
bool g_handler_installed = false;
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Holds SIGINT, SIGTERM and SIGHUP back while it exists; they arrive when it goes.
class Held {
 public:
  Held() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kInterrupts) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~Held() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  sigset_t old_;
};

extern "C" void on_interrupt(int sig) {
  for (Staging::Entry* e = g_staged; e != nullptr; e = e->next) ::unlink(e->temp_c);
  static constexpr char kMessage[] = "fbconvert: interrupted: no file was changed\n";
  ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  ::_exit(128 + sig);
}
#else
// On Windows the console's Ctrl-C, Ctrl-Break and close events reach a handler on a thread
// of their own: the list is changed, and the commit made, under a lock that the handler
// takes too.
bool g_handling = false;  // the handler removes the staged files and ends the process

CRITICAL_SECTION& staging_lock() {
  static CRITICAL_SECTION* lock = [] {
    static CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    return &section;
  }();
  return *lock;
}

// Keeps the console handler out while it exists; it may be taken again on the same thread.
class Held {
 public:
  Held() { EnterCriticalSection(&staging_lock()); }
  ~Held() { LeaveCriticalSection(&staging_lock()); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

BOOL WINAPI on_console_event(DWORD event) {
  int sig;
  switch (event) {
    case CTRL_C_EVENT:
      sig = SIGINT;
      break;
    case CTRL_BREAK_EVENT:
      sig = SIGBREAK;
      break;
    case CTRL_CLOSE_EVENT:
      sig = 1;  // as a hang-up ends a POSIX run
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(&staging_lock());  // waits for a list change or a commit to finish
  if (!g_handling) {
    LeaveCriticalSection(&staging_lock());
    return FALSE;  // after the commit: the system ends the process as it would
  }
  for (Staging::Entry* e = g_staged; e != nullptr; e = e->next) DeleteFileA(e->temp_c);
  static constexpr char kMessage[] = "fbconvert: interrupted: no file was changed\r\n";
  DWORD wrote;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kMessage, sizeof kMessage - 1, &wrote, nullptr);
  // At once: the main thread may hold a lock of the C runtime that an orderly exit takes.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + sig));
  return TRUE;
}
#endif

// Keeps the Windows console handler, which runs on a thread of its own, from removing the
// staged files while one is being made: it would be made again after the removal. A POSIX
// handler runs between the calls of this thread, so there it holds nothing.
#ifdef _WIN32
using HeldWhileMade = Held;
#else
struct HeldWhileMade {
  HeldWhileMade() {}
};
#endif

void unlist(Staging::Entry& e) {
  if (!e.listed) return;
  Held held;
  if (e.prev != nullptr) e.prev->next = e.next;
  if (e.next != nullptr) e.next->prev = e.prev;
  if (g_staged == &e) g_staged = e.next;
  e.listed = false;
}

// After the commit an interrupt can no longer leave every file as it was: it ends the
// process as it would without the handler.
void stop_handling_interrupts() {
#ifdef _WIN32
  g_handling = false;  // called with the lock held
#else
  if (!g_handler_installed) return;
  for (int sig : kInterrupts) std::signal(sig, SIG_DFL);
  g_handler_installed = false;
#endif
}

void list(Staging::Entry& e) {
  Held held;
  e.prev = nullptr;
  e.next = g_staged;
  if (g_staged != nullptr) g_staged->prev = &e;
  g_staged = &e;
  e.listed = true;
}

constexpr std::string_view kTempSuffix = ".fbconvert-tmp";
constexpr int kMaxLinks = 40;  // as the system follows them

// Returns where the last separator of `path` is, or npos.
size_t last_separator(std::string_view path) {
#ifdef _WIN32
  return path.find_last_of("\\/");
#else
  return path.rfind('/');
#endif
}

std::string_view folder_of(std::string_view path) {
  const size_t slash = last_separator(path);
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Follows the symbolic links at `target`'s end and sets `kind` and `mode` for what it
// names; returns false with `error` set when that fails.
bool follow_links(std::string& target, system_file::Kind& kind, unsigned& mode, int& error) {
  std::string link;
  for (int hops = 0;; ++hops) {
    if (system_file::status(target.c_str(), kind, mode) != 0) {
      error = errno;
      return false;
    }
    if (kind != system_file::Kind::kLink) return true;
    if (hops == kMaxLinks) {
      error = ELOOP;
      return false;
    }
    if (system_file::link_target(target.c_str(), link) != 0) {
      error = errno;
      return false;
    }
    if (link.starts_with('/')) {
      target = link;
    } else {
      // A relative link is read from the folder that holds it.
      const size_t slash = last_separator(target);
      target.erase(slash == std::string::npos ? 0 : slash + 1);
      target += link;
    }
  }
}

// Copies the file `from` onto the end of `fd`; returns false with `error` set.
bool copy_into(const char* from, int fd, int& error) {
  const int in = system_file::open(from, system_file::Open::kRead);
  if (in < 0) {
    error = errno;
    return false;
  }
  char chunk[64 * 1024];
  uint64_t at = 0;
  for (;;) {
    const int64_t got = system_file::read_at(in, chunk, sizeof chunk, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      system_file::close(in);
      return got == 0;
    }
    at += static_cast<uint64_t>(got);
    if (system_file::write_all(fd, chunk, static_cast<size_t>(got)) != 0) {
      error = errno;
      system_file::close(in);
      return false;
    }
  }
}

}  // namespace

Staging::~Staging() { discard(); }

Staging::Outcome Staging::open(const std::string& path, std::string_view dos_name, bool append,
                               int& fd, std::string& reason) {
  std::string target = path;
  system_file::Kind kind = system_file::Kind::kMissing;
  unsigned mode = 0;
  int error = 0;
  if (!follow_links(target, kind, mode, error)) {
    reason = error_text(error);
    return Outcome::kFailed;
  }
  std::string key = target;
#ifdef _WIN32
  // The system takes names in any case for the same file: so does the list of outputs.
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
#endif
  auto found = by_target_.find(key);
  if (found != by_target_.end()) {
    HeldWhileMade held;
    fd = system_file::open(found->second->temp_c,
                           append ? system_file::Open::kAppend : system_file::Open::kCreate);
    if (fd >= 0) return Outcome::kStaged;
    reason = error_text(errno);
    return Outcome::kFailed;
  }
  switch (kind) {
    case system_file::Kind::kFolder:
      reason = error_text(system_file::kIsFolder);
      return Outcome::kFailed;
    case system_file::Kind::kOther:
      return Outcome::kDirect;
    case system_file::Kind::kFile:
      if (system_file::check_writable(target.c_str()) != 0) {
        reason = error_text(errno);
        return Outcome::kFailed;
      }
      break;
    case system_file::Kind::kMissing:
    case system_file::Kind::kLink:
      break;
  }

  Entry& e = entries_.emplace_back();
  e.folder = folder_of(target);
  const size_t slash = last_separator(target);
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  e.temp.assign(target, 0, name_at);
  e.temp += '.';
  e.temp.append(target, name_at);
  e.temp += kTempSuffix;
  e.temp_c = e.temp.c_str();
  e.target = std::move(target);
  e.path = path;
  e.dos_name.assign(dos_name);
  // Listed before the file exists, so that an interrupt from here on removes it.
  list(e);
  {
    HeldWhileMade held;
    system_file::remove(e.temp_c);  // what a killed run left is never read
    fd = system_file::create_new(e.temp_c);
  }
  bool ok = fd >= 0;
  if (ok && kind == system_file::Kind::kFile) {
    ok = system_file::set_mode(fd, mode) == 0;
    if (ok && append) ok = copy_into(e.target.c_str(), fd, error);
  }
  if (!ok && error == 0) error = errno;
  if (!ok) {
    if (fd >= 0) system_file::close(fd);
    system_file::remove(e.temp_c);
    unlist(e);
    entries_.pop_back();
    reason = error_text(error);
    return Outcome::kFailed;
  }
  by_target_.emplace(key, &e);
  return Outcome::kStaged;
}

void Staging::commit() {
  Held held;
  std::vector<const std::string*> folders;
  for (const Entry& e : entries_) {
    bool seen = false;
    for (const std::string* f : folders) seen = seen || *f == e.folder;
    if (!seen) folders.push_back(&e.folder);
  }
  // The new content is on the disk before any name points to it, so that a power cut
  // after a rename cannot leave an output empty.
  for (const std::string* folder : folders) {
    if (system_file::sync_files(folder->c_str()) != 0) {
      const int error = errno;
      for (const Entry& e : entries_) {
        if (e.folder != *folder) continue;
        IoError failure(IoError::Kind::kWrite, e.dos_name, e.path, error_text(error));
        discard();
        throw failure;
      }
    }
  }
  stop_handling_interrupts();
  for (Entry& e : entries_) {
    if (system_file::rename_over(e.temp_c, e.target.c_str()) != 0) {
      IoError failure(IoError::Kind::kWrite, e.dos_name, e.path, error_text(errno));
      discard();
      throw failure;
    }
    unlist(e);
  }
  // The renames last through a power cut once their folders are on the disk; when that
  // fails the outputs are in place all the same.
  for (const std::string* folder : folders) system_file::sync_folder(folder->c_str());
  by_target_.clear();
  entries_.clear();
}

void Staging::discard() {
  for (Entry& e : entries_) {
    if (!e.listed) continue;
    system_file::remove(e.temp_c);
    unlist(e);
  }
  by_target_.clear();
  entries_.clear();
}

void remove_staged_files_on_interrupt() {
#ifdef _WIN32
  {
    Held held;
    g_handling = true;
  }
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int sig : kInterrupts) sigaddset(&action.sa_mask, sig);
  for (int sig : kInterrupts) sigaction(sig, &action, nullptr);
  g_handler_installed = true;
#endif
}

}  // namespace host
