#ifndef FBCONVERT_TESTING_ANOTHER_USER_H_
#define FBCONVERT_TESTING_ANOTHER_USER_H_

// Runs of the program as a user who may not write what the test's user may: the tests
// running as root start the program as nobody (uid and gid 65534, through setpriv); run
// by anyone else, the tests are that user already. Such a user can start the program
// and read its installation only in folders they may enter, which the test's own
// temporary folder and the build need not be (TMPDIR and the checkout in a folder only
// root may enter): the installation is made below folder_for_another_user(), and the
// program started from a copy there.

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

/// The user id (and group id) the tests running as root start the program as: nobody.
inline constexpr int kAnotherUserId = 65534;
/// Returns a user id that no process runs as but a test that limits that user's
/// processes: one for each way the conversion tests run (FBCONVERT_TEST_UNITS unset,
/// serial, or stretches), whose copies of the test CTest may run at the same time and
/// whose limits would otherwise count each other's processes.
int limited_user_id();

/// Returns why the tests cannot start the program as another user here (as root without
/// setpriv; on Windows; no temporary folder that user may enter), or none when they can.
std::optional<std::string> why_no_other_user();

/// Returns a folder to make temporary folders under that the other user may enter: the
/// system's temporary folder when every folder above it lets others pass, else /tmp,
/// /var/tmp or /dev/shm; empty when none does. Only where why_no_other_user() is none.
const std::string& folder_for_another_user();

/// Returns the words that start the built program `binary` as the other user: setpriv's
/// and a copy of `binary` in a folder that user may enter (made once per process), after
/// the emulator's words when cross-built; just the program's words when the tests do not
/// run as root. Only where why_no_other_user() is none. `uid` is the other user's id:
/// a test that limits that user's processes takes one no other test runs as.
std::vector<std::string> another_user_command(const std::string& binary, int uid = kAnotherUserId);

}  // namespace testing_support

#endif  // FBCONVERT_TESTING_ANOTHER_USER_H_
