#ifndef FBCONVERT_TESTING_SEAM_H_
#define FBCONVERT_TESTING_SEAM_H_

// The test build's side of host/seam.h. It is linked into every test program and into
// the test build of fbconvert that the suite runs, in place of the program's own seam,
// which does nothing. A test steers it in its own process through the calls below, and a
// run of the test build through its environment:
//
//   FBCONVERT_COLLAPSE_WAY=portable|sse2|avx2|avx512  the way descriptions are collapsed
//   FBCONVERT_TEST_INTERRUPT=sync|aside|rename|undo|entries
//                                              SIGINT before the staged files are
//                                              written to the disk, once the old
//                                              outputs have their way back, once the
//                                              first output is in place, when a
//                                              refused rename makes the commit undo,
//                                              or as the run's thread takes a stretch
//                                              of entries while the threads convert
//   FBCONVERT_TEST_FAIL=CALL:NAME[,...]        each call CALL on a file named NAME (or
//                                              any, for *) fails with seam_failure(CALL);
//                                              CALL: link, copy, rename, sync,
//                                              sync-folder, list, undo, thread (NAME *),
//                                              remove (a staged file of a run that stops,
//                                              or a second name after the commit)
//   FBCONVERT_TEST_OUT_OF_MEMORY=POINT[:N]     the Nth time (the first, without N) the
//                                              run reaches POINT, an allocation fails
//                                              there (std::bad_alloc); POINT: area (each
//                                              area number), thread (each thread that
//                                              converts entries, as it starts), entries
//                                              (an area's, or a stretch of them on a
//                                              thread of its own), report (its outputs),
//                                              sync, aside, rename, undo (as for the
//                                              interrupt), second (as each old output
//                                              gets its second name)
//   FBCONVERT_TEST_REPLACE_FOLDER=POINT:N:FOLDER  the Nth time the run reaches POINT (as
//                                              for the out of memory), the host folder
//                                              FOLDER is renamed FOLDER.moved and a new
//                                              one made in its place
//   FBCONVERT_TEST_UNITS=serial|N              the entries converted on the run's thread
//                                              alone, or by the threads that convert
//                                              them in stretches of N entries

#include <functional>
#include <string>
#include <vector>

#include "host/io_error.h"
#include "host/seam.h"

namespace testing_support {

inline constexpr char kCollapseWayVariable[] = "FBCONVERT_COLLAPSE_WAY";
inline constexpr char kInterruptVariable[] = "FBCONVERT_TEST_INTERRUPT";
inline constexpr char kFailVariable[] = "FBCONVERT_TEST_FAIL";
inline constexpr char kOutOfMemoryVariable[] = "FBCONVERT_TEST_OUT_OF_MEMORY";
inline constexpr char kUnitsVariable[] = "FBCONVERT_TEST_UNITS";
inline constexpr char kReplaceFolderVariable[] = "FBCONVERT_TEST_REPLACE_FOLDER";

/// One call the host put to the seam.
struct SeamCall {
  host::seam::Call call;
  std::string path;
  bool operator==(const SeamCall&) const = default;
};

/// Returns the error a call `call` that a test makes fail fails with: for the hard link
/// too many links, for the copy a full disk, for the rename, the undo's and the listing
/// a refused right, for a sync an input/output error.
host::SystemError seam_failure(host::seam::Call call);

/// Makes every later call `call` on a file named `name` ("*": any) fail with
/// seam_failure(call), in this process.
void fail_call(host::seam::Call call, const std::string& name);

/// Makes the commit call `then` when it reaches `point`, in this process, until
/// clear_seam(): what another process does to the commit's files there.
void at_point(host::seam::Point point, std::function<void()> then);

/// Returns the calls put to the seam in this process since the last clear_seam(), in
/// their order, failed ones too.
std::vector<SeamCall> seam_calls();

/// Returns how many of seam_calls() are `call`.
size_t seam_calls(host::seam::Call call);

/// Forgets the calls made, the calls to fail and what is done at a point.
void clear_seam();

}  // namespace testing_support

#endif  // FBCONVERT_TESTING_SEAM_H_
