#include "host/staging.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "host/file_syncer.h"
#include "host/seam.h"
#include "host/system.h"

namespace host {

namespace {

constexpr std::string_view kTempSuffix = ".fbconvert-tmp";
// The second name an existing output keeps during the commit, until the commit is done.
constexpr std::string_view kOldSuffix = ".fbconvert-old";
static_assert(kOldSuffix.size() == kTempSuffix.size(), "one shortening fits both names");
// How long a file another program holds is waited for, at the commit.
constexpr auto kHeldFileWait = std::chrono::seconds(5);
constexpr auto kHeldFilePoll = std::chrono::milliseconds(100);

// A private staged file's name carries "." and this many random hex digits before the
// suffix: no other run picks the same.
constexpr size_t kTokenDigits = 16;
// How many names a private staged file is tried under before the run gives up.
constexpr int kPrivateTries = 8;

// Returns "." + kTokenDigits random hex digits + the staged files' suffix.
std::string private_suffix() {
  static std::random_device device;
  static std::mt19937_64 mix(
      (static_cast<uint64_t>(device()) << 32) ^ device() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const uint64_t token = mix() ^ (static_cast<uint64_t>(device()) << 32) ^ device();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix = ".";
  for (int shift = 60; shift >= 0; shift -= 4) suffix += kHex[(token >> shift) & 0xf];
  suffix += kTempSuffix;
  return suffix;
}

// Returns whether the staged name `name` is a private one: "." + kTokenDigits hex digits
// before the suffix.
bool is_private_name(std::string_view name) {
  if (!name.ends_with(kTempSuffix) || name.size() < 1 + 1 + kTokenDigits + kTempSuffix.size()) {
    return false;
  }
  const std::string_view token =
      name.substr(name.size() - kTempSuffix.size() - kTokenDigits - 1, kTokenDigits + 1);
  if (token[0] != '.') return false;
  for (char c : token.substr(1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

using sys::last_separator;

// The name of the file `path` in its folder: what follows its last separator, the whole
// path where it has none.
const char* name_in_folder(const std::string& path) {
  return path.c_str() + (last_separator(path) + 1);
}

// How the file `path` is reached through `folder` (open_folder; -1 for none): by its name
// there, else by its path.
const char* reached_through(int folder, const std::string& path) {
  return folder >= 0 ? name_in_folder(path) : path.c_str();
}

std::string_view folder_of(std::string_view path) {
  const size_t slash = last_separator(path);
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Appends the name of a file beside the output `name`: "." + name + `suffix`, or when
// that would be longer than the folder takes (`max_name`), "." + as much of the name as
// fits + "~" + eight hex digits of a hash of the whole name + `suffix`.
void append_staged_name(std::string_view name, size_t max_name, std::string_view suffix,
                        std::string& out) {
  const size_t whole = 1 + name.size() + suffix.size();
  out += '.';
  if (whole <= max_name) {
    out.append(name);
  } else {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    constexpr size_t kHashed = 1 + 8;  // "~" and the hash
    const size_t room =
        max_name > 1 + kHashed + suffix.size() ? max_name - 1 - kHashed - suffix.size() : 0;
    out.append(name.substr(0, room));
    out += '~';
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(hash >> shift) & 0xf];
  }
  out += suffix;
}

}  // namespace

bool Staging::HeldWait::over() {
  const auto now = std::chrono::steady_clock::now();
  if (!started_) {
    until_ = now + kHeldFileWait;
    started_ = true;
  }
  return now >= until_;
}

namespace {

// Calls `attempt` until it succeeds, fails for good, or fails for a file another program
// holds (`may_pass`) once `wait` is over; returns its last error.
template <typename Attempt>
SystemError retry_until(Staging::HeldWait& wait, Attempt attempt,
                        bool (*may_pass)(const SystemError&) = sys::may_pass) {
  for (;;) {
    SystemError error = attempt();
    if (!error || !may_pass(error) || wait.over()) return error;
    std::this_thread::sleep_for(kHeldFilePoll);
  }
}

// The commit's system calls, each put to the seam first, through which a test build
// makes it fail or counts it.
SystemError link_aside(const std::string& target, const std::string& old) {
  if (SystemError error = seam::before(seam::Call::kLinkAside, target.c_str())) return error;
  return sys::link(target.c_str(), old.c_str());
}

// The staged file `temp` and its output `target` lie in one folder, `folder` (open_folder;
// -1 for none): the rename goes through it, by their names there.
SystemError put_staged_in_place(int folder, const std::string& temp, const std::string& target) {
  if (SystemError error = seam::before(seam::Call::kPutInPlace, target.c_str())) return error;
  return sys::rename_in(folder, name_in_folder(temp), name_in_folder(target), temp.c_str(),
                        target.c_str());
}

SystemError put_aside(const std::string& target, const std::string& old) {
  if (SystemError error = seam::before(seam::Call::kPutInPlace, target.c_str())) return error;
  return sys::rename_over(target.c_str(), old.c_str());
}

// Gives the second name `old` of an output that the undo could not put back the same name
// without its leading dot, where no file has that name, and sets `old` to it: the next
// run removes every second name it finds as a killed run's, and this one holds the only
// copy of what the output held. Returns false, leaving `old` as it is, where neither a
// link nor a rename gives it the name.
bool keep_where_no_run_removes(std::string& old) {
  const size_t name_at = sys::last_separator(old) + 1;
  std::string visible = old.substr(0, name_at) + old.substr(name_at + 1);
  sys::Kind kind = sys::Kind::kMissing;
  unsigned mode = 0;
  if (sys::status(visible.c_str(), kind, mode) || kind != sys::Kind::kMissing) return false;
  if (!sys::link(old.c_str(), visible.c_str())) {
    sys::remove(old.c_str());
  } else if (sys::rename_over(old.c_str(), visible.c_str())) {
    return false;  // neither (a file system without links, read-only since)
  }
  old = std::move(visible);
  return true;
}

// The undo's calls: the second name `old` of an output put back over it, `target`, and
// a new output removed again.
SystemError put_back(const std::string& old, const std::string& target) {
  if (SystemError error = seam::before(seam::Call::kPutBack, target.c_str())) return error;
  return sys::rename_over(old.c_str(), target.c_str());
}

SystemError remove_again(const std::string& target) {
  if (SystemError error = seam::before(seam::Call::kPutBack, target.c_str())) return error;
  return sys::remove(target.c_str());
}

// Opens the existing file `path` for reading into `fd`, waiting as `wait` lets it while
// another program keeps it from being read.
SystemError open_old(const char* path, Staging::HeldWait& wait, int& fd) {
  return retry_until(
      wait, [&] { return sys::open(path, sys::Open::kRead, fd); }, sys::is_held);
}

// Copies the file `from` onto the end of `fd`, waiting as `wait` lets it to open it.
SystemError copy_into(const char* from, int fd, Staging::HeldWait& wait) {
  int in = -1;
  if (SystemError error = open_old(from, wait, in)) return error;
  char chunk[64 * 1024];
  uint64_t at = 0;
  SystemError error;
  for (;;) {
    size_t got = 0;
    error = sys::read_at(in, chunk, sizeof chunk, at, got);
    if (error || got == 0) break;
    at += got;
    error = sys::write_all(fd, chunk, got);
    if (error) break;
  }
  sys::close(in);
  return error;
}

// Makes `old` a copy of the file `target`, with its permission bits `mode` and, where
// this process may, its owner; `tracked` tracks it from its making (`name` in the folder
// `folder`, as TrackedFile::track takes them).
SystemError copy_aside(const std::string& target, const std::string& old, unsigned mode,
                       TrackedFile& tracked, int folder, const char* name) {
  if (SystemError error = seam::before(seam::Call::kCopyAside, target.c_str())) return error;
  int fd = -1;
  SystemError error;
  {
    InterruptsHeld held;  // from the copy's making until it is tracked
    error = sys::create_new(old.c_str(), fd);
    sys::FileId id;
    if (!error) error = sys::identify_made(fd, id);
    if (!error) tracked.track(old.c_str(), folder, name, id);
  }
  if (!error) error = sys::set_mode(fd, mode);
  if (!error) error = sys::copy_owner(target.c_str(), fd);
  Staging::HeldWait wait;
  if (!error) error = copy_into(target.c_str(), fd, wait);
  // An output put back from its copy keeps its time, as one put back by its link does.
  if (!error) error = sys::copy_times(target.c_str(), fd);
  if (fd >= 0) {
    SystemError closed = sys::close(fd);
    if (!error) error = closed;
  }
  return error;
}

}  // namespace

Staging::~Staging() { discard(); }

Staging::Opened Staging::open(const std::string& path, std::string_view dos_name, bool append,
                              const PathStatus* status) {
  Opened opened;
  std::string target = path;
  sys::Kind kind = sys::Kind::kMissing;
  unsigned mode = 0;
  bool held_when_opened = false;
  // Only a link needs more than what its caller already knows of the path.
  if (status != nullptr && (status->error || status->kind != sys::Kind::kLink)) {
    if ((opened.error = status->error)) return opened;
    kind = status->kind;
    mode = status->mode;
  } else if ((opened.error = sys::follow_links(target, kind, mode))) {
    return opened;
  }
  const std::string key = sys::file_key(target);
  const bool compare = mode_ != Mode::kWrite;
  auto found = by_target_.find(key);
  if (found != by_target_.end()) {
    Entry& e = *found->second;
    // The same output by the same name in other letters is no other output (Windows).
    if (e.path != path && sys::file_key(e.path) != sys::file_key(path)) {
      opened.same_file_as = e.path;
      return opened;
    }
    if (compare) {
      e.compare.reopen(append);
      opened.compare = &e.compare;
    }
    if (mode_ == Mode::kCheck) {
      opened.outcome = Outcome::kStaged;
      return opened;
    }
    seam::reached(seam::Point::kBeforeReopen);
    HeldWhileMade held;
    if (private_) {  // a name no other run picks, held by this one
      opened.error =
          sys::open(e.temp.c_str(), append ? sys::Open::kAppend : sys::Open::kCreate, opened.fd);
    } else {
      // Another run that took the folder's lock, or another program, may have removed the
      // staged file, or put its own in its place: the run does not write into another's,
      // and names the staged file, not the output, which is still there. The file is
      // opened first and known by its descriptor, and emptied only then, so that one put
      // under the name meanwhile is neither emptied nor written.
      opened.error = sys::open_existing(e.temp.c_str(), append, opened.fd);
      sys::FileId now;
      if (!opened.error && !(opened.error = sys::identify_made(opened.fd, now)) && !(now == e.id)) {
        opened.error = sys::name_taken();
        opened.reason = "replaced by another program";
      }
      if (!opened.error && !append) opened.error = sys::empty_file(opened.fd);
      if (opened.error) {
        if (opened.fd >= 0) sys::close(opened.fd);
        opened.fd = -1;
        opened.failed_path = e.temp;
        return opened;
      }
    }
    if (!opened.error) opened.outcome = Outcome::kStaged;
    return opened;
  }
  switch (kind) {
    case sys::Kind::kFolder:
      opened.error = sys::folder_in_the_way();
      return opened;
    case sys::Kind::kOther:
      if (compare && direct_.insert(key).second) outputs_.push_back({std::string(dos_name)});
      // A check writes no device or pipe: what it is given goes nowhere.
      opened.outcome = mode_ == Mode::kCheck ? Outcome::kStaged : Outcome::kDirect;
      return opened;
    case sys::Kind::kFile:
      opened.error = check_write(target);
      // A file another program holds is waited for at the commit, whatever its sharing
      // lets this process do now, and its write is checked there once it is let go.
      held_when_opened = sys::is_held(opened.error);
      if (held_when_opened) opened.error = SystemError();
      if (opened.error) return opened;
      // The commit's rename must succeed too: a refusal there would leave half the
      // outputs new.
      if ((opened.error =
               sys::check_replaceable(target.c_str(), std::string(folder_of(target)).c_str()))) {
        return opened;
      }
      break;
    case sys::Kind::kMissing:
    case sys::Kind::kLink:
      break;
  }

  Entry& e = entries_.emplace_back();
  e.folder = folder_of(target);
  const size_t slash = last_separator(target);
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view name = std::string_view(target).substr(name_at);
  const size_t max_name = max_name_in(e.folder);
  if (!private_) {
    e.temp.assign(target, 0, name_at);
    append_staged_name(name, max_name, kTempSuffix, e.temp);
    e.old.assign(target, 0, name_at);
    append_staged_name(name, max_name, kOldSuffix, e.old);
  }
  e.existed = kind == sys::Kind::kFile;
  e.held = held_when_opened;
  e.mode = mode;
  e.target = std::move(target);
  e.path = path;
  e.dos_name.assign(dos_name);
  if (compare) e.compare.start(e.target, kind == sys::Kind::kFile, append);
  if (mode_ == Mode::kCheck) {
    foresee_staged_file(e, kind == sys::Kind::kFile && append, opened);
    if (opened.error) {
      opened.held = sys::is_held(opened.error);
      entries_.pop_back();
      return opened;
    }
    by_target_.emplace(key, &e);
    outputs_.push_back({e.dos_name, &e});
    opened.outcome = Outcome::kStaged;
    opened.compare = &e.compare;
    return opened;
  }
  int fd = -1;
  if (private_) {
    opened.error = create_private(e, std::string_view(e.target).substr(name_at), max_name, fd);
  } else {
    e.folder_fd = folder_fd(e.folder);
    // Held from before the file exists until it is tracked, so that an interrupt from
    // here on removes it.
    InterruptsHeld held;
    opened.error = sys::create_new(e.temp.c_str(), fd);
    // What a killed run left is never read: it goes, and the file is made afresh. (The
    // run has removed those in its own folders already: one there now may be the staged
    // file of a run that took a folder's lock from this one, and stays.)
    if (opened.error == sys::name_taken() && !(lock_lost_ && lock_lost_())) {
      sys::remove(e.temp.c_str());
      opened.error = sys::create_new(e.temp.c_str(), fd);
    }
    if (!opened.error) opened.error = sys::identify_made(fd, e.id);
    if (!opened.error) track_staged(e);
  }
  // What stands in the staged file's way (a folder of its name) is named, not the output.
  if (opened.error) {
    sys::Kind in_the_way = sys::Kind::kMissing;
    unsigned ignored = 0;
    if (!sys::status(e.temp.c_str(), in_the_way, ignored) && in_the_way != sys::Kind::kMissing) {
      opened.failed_path = e.temp;
    }
  }
  if (!opened.error && kind == sys::Kind::kFile) {
    opened.error = sys::set_mode(fd, mode);
    if (!opened.error) opened.error = sys::copy_owner(e.target.c_str(), fd);
    if (!opened.error && append) opened.error = copy_into(e.target.c_str(), fd, held_wait_);
  }
  if (opened.error) {
    opened.held = sys::is_held(opened.error);
    // Only a file this open made goes: one whose name was taken is another's (a run
    // that took a folder's lock from this one).
    if (fd >= 0) {
      sys::close(fd);
      if (e.tracked.tracked()) {
        remove_staged(e);
      } else {
        sys::remove(e.temp.c_str());  // made, but not known by its identity
      }
    }
    if (e.holder >= 0) sys::close(e.holder);
    entries_.pop_back();  // untracks it
    return opened;
  }
  by_target_.emplace(key, &e);
  if (compare) {
    outputs_.push_back({e.dos_name, &e});
    opened.compare = &e.compare;
  }
  opened.outcome = Outcome::kStaged;
  opened.fd = fd;
  return opened;
}

SystemError Staging::create_private(Entry& e, std::string_view name, size_t max_name, int& fd) {
  const std::string_view folder_part =
      std::string_view(e.target).substr(0, e.target.size() - name.size());
  if (remove_left_) {
    // The staged files of this output that killed runs left: the same name before a token.
    std::string prefix;
    append_staged_name(name, max_name,
                       "." + std::string(kTokenDigits, '0') + std::string(kTempSuffix), prefix);
    prefix.resize(prefix.size() - kTokenDigits - kTempSuffix.size());
    std::vector<std::string> left;
    SystemError ignored;
    sys::list_folder(
        e.folder.c_str(), sys::EntryKinds::kNone,
        [&](std::string_view found, sys::Kind) {
          if (found.starts_with(prefix) &&
              found.size() == prefix.size() + kTokenDigits + kTempSuffix.size() &&
              is_private_name(found)) {
            left.emplace_back(folder_part);
            left.back() += found;
          }
        },
        ignored);
    for (const std::string& path : left) sys::remove_unheld(path.c_str());
  }
  SystemError error;
  e.folder_fd = folder_fd(e.folder);
  for (int tries = 0; tries < kPrivateTries; ++tries) {
    e.tracked.untrack();
    e.temp.assign(folder_part);
    append_staged_name(name, max_name, private_suffix(), e.temp);
    {
      // Held from before the file exists until it is tracked, so that an interrupt from
      // here on removes it.
      InterruptsHeld held;
      error = sys::create_new(e.temp.c_str(), fd);
      if (!error && (error = sys::identify_made(fd, e.id))) {
        sys::close(fd);
        fd = -1;
        sys::remove(e.temp.c_str());
        return error;
      }
      if (!error) track_staged(e);
    }
    if (error) {
      // A name taken (by chance, or by a killed run's file) is tried again under another.
      sys::Kind kind = sys::Kind::kMissing;
      unsigned ignored = 0;
      if (!sys::status(e.temp.c_str(), kind, ignored) && kind == sys::Kind::kMissing) {
        return error;
      }
      continue;
    }
    if (!(error = sys::hold(e.temp.c_str(), fd, e.holder))) return error;
    // Another process removes the file, or has: it is made again under another name. A
    // file not held for another reason (no descriptor left) is still there, and goes.
    sys::close(fd);
    fd = -1;
    remove_staged(e);
  }
  e.tracked.untrack();
  return error;
}

SystemError Staging::check_write(const std::string& path) const {
  return mode_ == Mode::kCheck ? sys::check_may_write(path.c_str())
                               : sys::check_writable(path.c_str());
}

size_t Staging::max_name_in(const std::string& folder) {
  // The outputs share a folder or two: the system is asked once for each in a row.
  if (folder != max_name_folder_) {
    max_name_ = sys::max_name_length(folder.c_str());
    max_name_folder_ = folder;
  }
  return max_name_;
}

void Staging::foresee_staged_file(const Entry& e, bool copied, Opened& opened) {
  // A folder in the staged file's place: the real run's removal of a leftover fails, and
  // its creation finds the name taken; the message names what is in the way.
  sys::Kind kind = sys::Kind::kMissing;
  unsigned mode = 0;
  if (!sys::status(e.temp.c_str(), kind, mode) && kind == sys::Kind::kFolder) {
    opened.error = sys::name_taken();
    opened.failed_path = e.temp;
    return;
  }
  if ((opened.error = sys::check_can_create_in(e.folder.c_str()))) return;
  // The old content of a list added to is copied into its staged file.
  if (copied) {
    int fd = -1;
    if ((opened.error = open_old(e.target.c_str(), held_wait_, fd))) return;
    sys::close(fd);
  }
}

SystemError Staging::remove(const std::string& path, std::string_view dos_name, bool& noted) {
  noted = false;
  sys::Kind kind = sys::Kind::kMissing;
  unsigned mode = 0;
  if (SystemError error = sys::status(path.c_str(), kind, mode)) return error;
  if (kind == sys::Kind::kMissing) return SystemError::c_library(ENOENT);
  // Only a file or a link is removed: a folder, pipe or device stays.
  if (kind == sys::Kind::kFolder || kind == sys::Kind::kOther) {
    return SystemError();
  }
  // An output is replaced, never removed.
  if (kind == sys::Kind::kFile && by_target_.contains(sys::file_key(path))) {
    return sys::name_taken();
  }
  const std::string folder(folder_of(path));
  if (SystemError error = kind == sys::Kind::kFile
                              ? sys::check_replaceable(path.c_str(), folder.c_str())
                              : sys::check_can_create_in(folder.c_str())) {
    return error;
  }
  Entry& e = entries_.emplace_back();
  e.folder = folder;
  const size_t slash = last_separator(path);
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  e.old.assign(path, 0, name_at);
  append_staged_name(std::string_view(path).substr(name_at), max_name_in(folder), kOldSuffix,
                     e.old);
  e.target = path;
  e.path = path;
  e.dos_name.assign(dos_name);
  e.existed = true;
  e.removal = true;
  if (mode_ != Mode::kWrite) outputs_.push_back({e.dos_name, &e});
  noted = true;
  return SystemError();
}

SystemError Staging::wait_while_held(const std::function<SystemError()>& attempt) {
  return retry_until(held_wait_, attempt, sys::is_held);
}

SystemError Staging::wait_alone_while_held(const std::function<SystemError()>& attempt) {
  HeldWait wait;
  return retry_until(wait, attempt, sys::is_held);
}

bool Staging::staged_files_are_own() const {
  for (const Entry& e : entries_) {
    if (private_ || e.removal || !e.tracked.tracked()) continue;
    sys::FileId now;
    if (sys::identify_made_in(-1, e.temp.c_str(), now) || !(now == e.id)) return false;
  }
  return true;
}

std::vector<Staging::Fate> Staging::fates() {
  std::vector<Fate> fates;
  for (Output& output : outputs_) {
    Fate& fate = fates.emplace_back();
    fate.dos_name = output.dos_name;
    if (output.entry == nullptr) {
      fate.fate = OutputFate::kDirect;
      continue;
    }
    if (output.entry->removal) {
      fate.fate = OutputFate::kRemoved;
      continue;
    }
    fate.fate = output.entry->compare.fate();
    fate.lines_added = output.entry->compare.lines_added();
  }
  return fates;
}

void Staging::commit(Staging* last) {
  std::vector<Entry*> entries;
  for (Entry& e : entries_) entries.push_back(&e);
  if (last != nullptr) {
    for (Entry& e : last->entries_) entries.push_back(&e);
  }
  if (entries.empty()) {  // nothing staged: nothing to hold interrupts for
    clear();
    return;
  }
  bool given_up = false;  // the entries are gone
  bool put_any = false;   // an output was put in place
  const auto give_up = [&](const IoError& failure) {
    given_up = true;
    discard();
    if (last != nullptr) last->discard();
    throw failure;
  };
  // The folders of the outputs, each reached as its renames are: through the descriptor of
  // the folder the staged files were made in, where there is one.
  std::vector<FolderToSync> folders;
  // An allocation that fails on the way (a message, a thread's start) ends the run as
  // every failure of the commit does: what it made goes and what it put in place is
  // put back, and then the run ends as out of memory.
  try {
    for (const Entry* e : entries) {
      auto seen = std::find_if(folders.begin(), folders.end(),
                               [&](const FolderToSync& f) { return *f.path == e->folder; });
      if (seen == folders.end()) {
        folders.push_back({&e->folder, e->folder_fd});
      } else if (seen->fd < 0) {
        seen->fd = e->folder_fd;  // a removal's entry has none
      }
    }
    // The new content is on the disk before any name points to it, so that a power cut
    // after a rename cannot leave an output empty. An interrupt meanwhile removes the
    // staged files: no output has changed yet.
    seam::reached(seam::Point::kBeforeSync);
    // Only the run's own files are waited for, not every file the system has yet to write;
    // the report's too, with the outputs.
    std::vector<const std::string*> temps;
    std::vector<const Entry*> synced;
    for (const Entry* e : entries) {
      if (e->removal) continue;  // a file removed has nothing to write
      temps.push_back(&e->temp);
      synced.push_back(e);
    }
    const std::vector<SystemError> errors = sync_files(temps);
    for (size_t i = 0; i < errors.size(); ++i) {
      if (!errors[i]) continue;
      const Entry& e = *synced[i];
      // A staged file gone from its name (another program removed it) is named, not the
      // output, which is still there. The failure holds copies of the names: the entries go.
      give_up(IoError(IoError::Kind::kWrite, e.dos_name,
                      sys::is_not_found(errors[i]) ? e.temp : e.path, errors[i].text()));
    }
    // A file that another program holds (on Windows, has open at all) is waited for a
    // while; when it is still held, the run stops with nothing changed.
    const Entry* held_entry = nullptr;
    if (SystemError error = wait_until_replaceable(entries, held_entry)) {
      give_up(IoError(IoError::Kind::kWrite, held_entry->dos_name, held_entry->path, error.text()));
    }
    // A folder moved or replaced, or its lock taken by another run, while the staged files
    // went to the disk: the paths the commit goes by would reach another folder's files,
    // or another run's. Nothing has changed yet: the run stops with the lock's message.
    if (lock_lost_ && lock_lost_()) {
      give_up(IoError(IoError::Kind::kWrite, entries.front()->dos_name, entries.front()->path,
                      "its folder is no longer the one this run locked"));
    }
    // Every existing output gets its way back before the first rename; where none can be
    // made, the commit stops while nothing has changed. An interrupt meanwhile removes the
    // second names made with the staged files.
    // A private staged file (the report's) needs none: it is put in place last, and nothing
    // after it can fail.
    for (Entry* e : entries) {
      if (!e->existed || e->removal || e->old.empty()) continue;  // a removal's comes later
      if (SystemError error = keep_aside(*e)) {
        // What stands in the second name's way (a folder of its name, which no run removes)
        // is named, not the output.
        sys::Kind in_the_way = sys::Kind::kMissing;
        unsigned ignored = 0;
        const bool blocked =
            !sys::status(e->old.c_str(), in_the_way, ignored) && in_the_way != sys::Kind::kMissing;
        IoError failure(IoError::Kind::kWrite, e->dos_name, blocked ? e->old : e->path,
                        error.text());
        undo(entries);
        give_up(failure);
      }
    }
    seam::reached(seam::Point::kBeforeFirstRename);
    // A staged file another program removed, or put a file of its own in place of, since
    // the run wrote it is no conversion: it is not renamed, and the other program's file
    // stays where it put it. One look each before any rename, at its path, so that nothing
    // has changed when one is found (a folder moved away has none of them there), and one
    // more just before its rename, where the rename goes, for a file replaced while the
    // outputs before it were put in place: those are put back. (A private staging's file
    // is held by the run.)
    const auto changed_since_made = [&](Entry& e, int folder, bool undone) {
      if (private_ || e.removal || !e.tracked.tracked()) return;
      sys::FileId now;
      const SystemError error = sys::identify_made_in(folder, reached_through(folder, e.temp), now);
      if (!error && now == e.id) return;
      // It stays tracked: only the file the run made goes, from the folder it was made
      // in (its folder moved away, it is there still), and a file of another's at its
      // path stays (discard).
      IoError failure(IoError::Kind::kWrite, e.dos_name, e.temp,
                      error ? error.text() : "replaced by another program");
      failure.undone = undone;
      failure.not_put_back = undo(entries);
      give_up(failure);
    };
    for (Entry& e : entries_) changed_since_made(e, -1, false);
    // From the first rename on, an interrupt is held until the renames are done, and then
    // the run finishes: it can no longer leave every file as it was. So too for a private
    // staging put in place alone (a check's report, or a failed run's): once its file is
    // in place, saying that no file was changed would be false.
    InterruptsHeld held;
    finish_on_interrupt();
    for (size_t done = 0; done < entries.size(); ++done) {
      Entry& e = *entries[done];
      if (done < entries_.size()) changed_since_made(e, e.folder_fd, done > 0);
      if (SystemError error = put_in_place(e)) {
        IoError failure(IoError::Kind::kWrite, e.dos_name, e.path, error.text());
        failure.undone = done > 0;
        seam::reached(seam::Point::kBeforeUndo);
        failure.not_put_back = undo(entries);
        give_up(failure);
      }
      e.tracked.untrack();
      put_any = true;
      if (done == 0) seam::reached(seam::Point::kAfterFirstRename);
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory failure(put_any);
    if (!given_up) {
      failure.not_put_back = undo(entries);
      discard();
      if (last != nullptr) last->discard();
    }
    throw failure;
  }
  for (Entry* e : entries) {
    if (!e->kept_aside) continue;
    remove_second_name(*e);
    e->old_tracked.untrack();
  }
  // The renames last through a power cut once their folders are on the disk; when that
  // fails the outputs are in place all the same.
  sync_folders(folders);
  clear();
  if (last != nullptr) last->clear();
}

SystemError Staging::wait_until_replaceable(const std::vector<Entry*>& entries,
                                            const Entry*& failed) {
  for (const Entry* e : entries) {
    if (!e->existed) continue;
    SystemError error =
        retry_until(held_wait_, [&] { return sys::probe_replace(e->target.c_str()); });
    // Held when it was opened: may it be written, now that it is let go?
    if (!error && e->held) {
      error = retry_until(
          held_wait_, [&] { return check_write(e->target); }, sys::is_held);
    }
    // Removed since the run found it: nothing holds it, and the commit takes it as gone.
    if (error && !sys::is_not_found(error)) {
      failed = e;
      return error;
    }
  }
  return SystemError();
}

void Staging::check_replaceable() {
  std::vector<Entry*> entries;
  for (Entry& e : entries_) entries.push_back(&e);
  const Entry* held_entry = nullptr;
  if (SystemError error = wait_until_replaceable(entries, held_entry)) {
    throw IoError(IoError::Kind::kWrite, held_entry->dos_name, held_entry->path, error.text());
  }
  // Then each existing output's way back: a folder of its second name's, which no run
  // removes, takes its place.
  for (const Entry* e : entries) {
    if (!e->existed || e->removal || e->old.empty()) continue;
    sys::Kind kind = sys::Kind::kMissing;
    unsigned mode = 0;
    if (!sys::status(e->old.c_str(), kind, mode) && kind == sys::Kind::kFolder) {
      throw IoError(IoError::Kind::kWrite, e->dos_name, e->old, sys::name_taken().text());
    }
  }
}

SystemError Staging::keep_aside(Entry& e) {
  sys::remove(e.old.c_str());  // a killed commit's
  const size_t name_at = sys::last_separator(e.old) + 1;
  e.old_tracked.track_second_name(e.old.c_str(), e.folder_fd, e.old.c_str() + name_at,
                                  e.target.c_str(), e.target.c_str() + name_at);
  SystemError error = link_aside(e.target, e.old);
  if (error && sys::is_not_found(error)) {
    // Removed since the run opened it: there is nothing to put back, as for a new output.
    e.old_tracked.untrack();
    e.existed = false;
    return SystemError();
  }
  if (error) {
    error =
        copy_aside(e.target, e.old, e.mode, e.old_tracked, e.folder_fd, e.old.c_str() + name_at);
  }
  if (error) {
    sys::remove(e.old.c_str());
    e.old_tracked.untrack();
    return error;
  }
  seam::reached(seam::Point::kSecondNameMade);
  // Known by its identity, the second name is removed from the folder it was made in,
  // wherever that went, and never another file under its name. It is looked at in that
  // folder too, which may have gone since the link was made.
  e.old_known = !sys::identify_made_in(e.folder_fd, reached_through(e.folder_fd, e.old), e.old_id);
  e.kept_aside = true;
  return SystemError();
}

SystemError Staging::put_in_place(Entry& e) {
  // A file removed takes its second name and keeps it until the commit is done.
  if (e.removal) {
    sys::remove(e.old.c_str());  // a killed commit's
    HeldWait wait;
    SystemError error = retry_until(wait, [&] { return put_aside(e.target, e.old); });
    // Gone since the run found it (another program removed it): its removal is done.
    if (error && sys::is_not_found(error)) return SystemError();
    e.kept_aside = e.renamed = !error;
    return error;
  }
  HeldWait wait;
  SystemError error =
      retry_until(wait, [&] { return put_staged_in_place(e.folder_fd, e.temp, e.target); });
  e.renamed = !error;
  return error;
}

void Staging::remove_second_name(const Entry& e) {
  SystemError error = seam::before(seam::Call::kRemoveStaged, e.old.c_str());
  if (!error && e.old_known) {
    error = sys::remove_own(e.folder_fd, name_in_folder(e.old), e.old.c_str(), e.old_id);
  } else if (!error) {
    error = sys::remove(e.old.c_str());
  }
  if (!error || sys::is_not_found(error)) return;
  try {
    NotRemoved& left = not_removed_.emplace_back();
    left.path = e.old;
    left.reason = error.text();
    left.second_name_of = e.path;
  } catch (const std::bad_alloc&) {
    // Out of memory as well: the second name stays unnamed, and the next run removes it.
  }
}

std::vector<IoError::NotPutBack> Staging::undo(const std::vector<Entry*>& entries) {
  std::vector<IoError::NotPutBack> failed;
  for (size_t j = entries.size(); j-- > 0;) {
    Entry& e = *entries[j];
    // A file another program holds is waited for, as for the commit's renames.
    HeldWait wait;
    if (e.renamed && e.kept_aside) {
      // The old file back. Where it cannot be, its second name stays, untracked: an
      // interrupt must not remove what is now the only copy of what the output held.
      if (SystemError error = retry_until(wait, [&] { return put_back(e.old, e.target); })) {
        sys::Kind kind = sys::Kind::kMissing;
        unsigned mode = 0;
        const bool gone = !sys::status(e.old.c_str(), kind, mode) && kind == sys::Kind::kMissing;
        std::string old = e.old;
        const bool kept = !gone && keep_where_no_run_removes(old);
        failed.push_back({e.dos_name, e.target, error.text(), old, true, gone, kept});
      }
    } else if (e.renamed && !e.existed) {
      // A new output goes again; one another program removed meanwhile is gone already.
      if (SystemError error = retry_until(wait, [&] { return remove_again(e.target); });
          error && !sys::is_not_found(error)) {
        failed.push_back({e.dos_name, e.target, error.text(), {}, false, false, false});
      }
    } else if (e.kept_aside) {
      // The output was not replaced: only its second name goes (one that cannot be is
      // named, and the next run removes it).
      remove_second_name(e);
    }
    e.renamed = e.kept_aside = false;  // put back once
    e.old_tracked.untrack();
  }
  std::reverse(failed.begin(), failed.end());
  return failed;
}

bool Staging::is_staged_name(std::string_view name) {
  return name.size() > 1 + kTempSuffix.size() && name[0] == '.' &&
         (name.ends_with(kTempSuffix) || name.ends_with(kOldSuffix));
}

size_t Staging::remove_stale(const std::string& folder) {
  std::vector<std::string> stale;
  SystemError ignored;
  sys::list_folder(
      folder.c_str(), sys::EntryKinds::kNone,
      [&](std::string_view name, sys::Kind) {
        if (is_staged_name(name)) stale.emplace_back(name);
      },
      ignored);
  size_t removed = 0;
  std::string path;
  for (const std::string& name : stale) {
    path.assign(folder.empty() ? "." : folder);
    if (!sys::is_separator(path.back())) path.push_back(sys::kSeparator);
    path += name;
    // A folder of that name stays: the open of its output says so. A private staged file
    // may be another live run's report.
    if (!(is_private_name(name) ? sys::remove_unheld(path.c_str()) : sys::remove(path.c_str()))) {
      ++removed;
    }
  }
  return removed;
}

void Staging::track_staged(Entry& e) {
  e.tracked.track(e.temp.c_str(), e.folder_fd, name_in_folder(e.temp), e.id);
}

SystemError Staging::remove_staged(const Entry& e) {
  return sys::remove_own(e.folder_fd, name_in_folder(e.temp), e.temp.c_str(), e.id);
}

int Staging::folder_fd(const std::string& folder) {
  for (const auto& [path, fd] : folder_fds_) {
    if (path == folder) return fd;
  }
  // Without one (no right to read the folder; Windows) the files are reached by their paths.
  int fd = -1;
  if (sys::open_folder(folder.c_str(), fd)) fd = -1;
  try {
    folder_fds_.emplace_back(folder, fd);
  } catch (const std::bad_alloc&) {
    if (fd >= 0) sys::close(fd);
    throw;
  }
  return fd;
}

void Staging::note_not_removed(const Entry& e, const SystemError& error) {
  if (!error || sys::is_not_found(error)) return;
  try {
    NotRemoved& left = not_removed_.emplace_back();
    left.path = e.temp;
    left.reason = error.text();
    // In the folder the run made it in, which is no longer the folder at its path: it is
    // named where it is now, when the system tells.
    sys::FileId in_folder, folder_now, at_path;
    uint64_t links = 0;
    if (e.folder_fd >= 0 &&
        !sys::identify_made_in(e.folder_fd, name_in_folder(e.temp), in_folder) &&
        in_folder == e.id && !sys::identify(e.folder_fd, folder_now) &&
        (sys::identify(e.folder.c_str(), at_path, links) || !(at_path == folder_now))) {
      left.moved_from = e.folder;
      std::string now;
      if (!sys::folder_path_of(e.folder_fd, now)) {
        if (!sys::is_separator(now.back())) now += sys::kSeparator;
        left.path = now.append(name_in_folder(e.temp));
        left.where_known = true;
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory as well: the file stays unnamed, and the next run removes it.
  }
}

void Staging::discard() {
  for (Entry& e : entries_) {
    if (!e.tracked.tracked()) continue;
    // Only the file the staging made goes: after its folder was moved or replaced, or its
    // lock taken by another run, the name at its path may be another's.
    SystemError error = seam::before(seam::Call::kRemoveStaged, e.temp.c_str());
    if (!error) error = remove_staged(e);
    note_not_removed(e, error);
    e.tracked.untrack();
  }
  clear();
}

void Staging::clear() {
  // A staged file is let go only once removed or in place: until then no other run may
  // take it for a killed run's.
  for (Entry& e : entries_) {
    if (e.holder >= 0) sys::close(e.holder);
    e.holder = -1;
  }
  forget();
}

void Staging::abandon() {
  for (Entry& e : entries_) e.tracked.untrack();
  forget();
}

void Staging::forget() {
  outputs_.clear();
  direct_.clear();
  by_target_.clear();
  entries_.clear();  // untracks every file: no interrupt reaches a folder through them now
  for (const auto& [path, fd] : folder_fds_) {
    if (fd >= 0) sys::close(fd);
  }
  folder_fds_.clear();
}

}  // namespace host
