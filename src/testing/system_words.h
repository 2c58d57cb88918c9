#ifndef FBCONVERT_TESTING_SYSTEM_WORDS_H_
#define FBCONVERT_TESTING_SYSTEM_WORDS_H_

#include <string>

namespace testing_support {

/// The failures the tests bring about.
enum class Failure {
  kNoFile,       ///< opening a missing file in an existing folder
  kNoFolder,     ///< opening a file in a missing folder
  kDiskFull,     ///< writing to a full disk
  kFolderWrite,  ///< creating a file where a folder of that name is
  kFolderRead,   ///< reading a folder as a file
  kNoReader,     ///< writing to a pipe whose reader has gone
  kReadOnly,     ///< opening a read-only file for writing
};

/// Returns the reason the programs give for `failure`: the host system's own words.
std::string system_words(Failure failure);

/// Returns the host path of a file at the root of the current drive, as the programs
/// name it when RA is unset: /NAME, or \NAME on Windows.
std::string root_path(const std::string& name);

}  // namespace testing_support

#endif  // FBCONVERT_TESTING_SYSTEM_WORDS_H_
