#ifndef FBCONVERT_HOST_IO_ERROR_H_
#define FBCONVERT_HOST_IO_ERROR_H_

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

/// Why a system call failed, in the system's own numbering: a C library error number
/// (errno), or on Windows the system's own error code. Every file call of the host
/// returns one; a default one means the call did not fail.
class SystemError {
 public:
  SystemError() = default;

  /// Returns the C library's error number `number` (ENOENT, ELOOP, ...).
  static SystemError c_library(int number) { return SystemError(number, false); }

  /// Returns the system's own error code `code` (on POSIX the same as c_library).
  static SystemError system(unsigned long code) {
    return SystemError(static_cast<int>(code), true);
  }

  /// Returns whether a call failed.
  bool failed() const { return code_ != 0; }
  explicit operator bool() const { return failed(); }

  /// Returns the system's words for the error, e.g. "No space left on device"; for a file
  /// another program holds (sys::is_held), "in use by another program".
  std::string text() const;

  bool operator==(const SystemError&) const = default;

 private:
  SystemError(int code, bool native) : code_(code), native_(native) {}

  int code_ = 0;
  bool native_ = false;  // code_ is the system's own code, not errno (differs on Windows)
};

/// A condition that stops the run: an input or output that cannot be opened, a read
/// error on an input, or a failed write or close of an output (a full disk). Thrown by
/// InputFile and TextOutput and by the phases, and caught once by the run, which prints
/// `message` on standard output, then "fbconvert: host_path: reason" on standard error.
struct IoError : std::runtime_error {
  enum class Kind { kOpen, kRead, kWrite };

  /// A read (kRead) or write (kWrite) of the open file `dos_name`: the message is
  /// "Error reading file DOS_NAME" or "Error writing file DOS_NAME".
  IoError(Kind kind, std::string dos_name, std::string host_path, std::string reason);
  /// A file that could not be opened (kOpen), with the console message `message`.
  IoError(std::string message, std::string host_path, std::string reason);

  Kind kind;
  std::string dos_name;   ///< The file as the program names it, e.g. c:\tbbs\files\7.dir.
  std::string message;    ///< The console message, with its line end.
  std::string host_path;  ///< The file on the host, e.g. /mnt/c/tbbs/files/7.DIR.
  std::string reason;     ///< The system's reason, e.g. "No space left on device".
  /// The commit had put outputs in place when it stopped, and put them back.
  bool undone = false;
  /// An output the undo could not put back: it holds what the run wrote, or is there
  /// though it was new.
  struct NotPutBack {
    std::string dos_name;   ///< as the program names it
    std::string host_path;  ///< the file on the host
    std::string reason;     ///< why the undo could not put it back
    std::string old;        ///< its second name, which holds what it held; "" for a new one
    bool existed = true;    ///< it was there before the run
    bool old_gone = false;  ///< the second name is gone too: what it held is lost
    bool kept = false;      ///< `old` is a name no later run removes as a killed run's
  };
  /// The outputs the undo could not put back, in the order the run first opened them:
  /// when there are any, `undone` does not hold for them.
  std::vector<NotPutBack> not_put_back;
  /// A further diagnostic that says what to do, or "".
  std::string hint;
  /// `host_path` names the output's folder, "DOSNAME (HOSTPATH)", which is what failed,
  /// and `reason` what is wrong with it: the diagnostic is the two joined by a space.
  bool folder = false;
};

/// The run ran out of memory in the commit, which had removed what it made and, where
/// it had put outputs in place, put them back (`undone`), but for `not_put_back`:
/// thrown in place of the std::bad_alloc it met, and caught as one.
struct OutOfMemory : std::bad_alloc {
  explicit OutOfMemory(bool undone) : undone(undone) {}
  const char* what() const noexcept override { return "out of memory"; }
  bool undone;
  std::vector<IoError::NotPutBack> not_put_back;  ///< as for IoError
};

/// What listing a folder found.
enum class FolderListing {
  kListed,   ///< the folder was read to its end
  kMissing,  ///< there is no such folder
  kFailed,   ///< it is not a folder, or cannot be read
};

/// The outcome of opening or creating a file.
struct OpenResult {
  bool ok = false;
  std::string host_path;  ///< The host path tried.
  std::string reason;     ///< The system's reason when `ok` is false.
  /// There is no such file: its folder's complete listing lacks the name, or, where the
  /// folder could not be listed, the open found none.
  bool missing = false;
  /// The folder of the output, not the output, failed (IoError::folder).
  bool folder = false;
  /// No descriptor was left for the file (sys::is_out_of_descriptors): the same open may
  /// succeed once other files are closed.
  bool out_of_descriptors = false;
};

/// Throws the IoError of the failed open `result`, with the console message `message`.
[[noreturn]] void fail(std::string message, const OpenResult& result);

}  // namespace host

#endif  // FBCONVERT_HOST_IO_ERROR_H_
