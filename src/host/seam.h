#ifndef FBCONVERT_HOST_SEAM_H_
#define FBCONVERT_HOST_SEAM_H_

// Where a test build of the program reaches into the host: the commit's system calls it
// may make fail or count, the points of the run it may interrupt at or run out of memory
// at, and the way of
// collapsing descriptions it may name. The program itself links seam.cc, which does
// nothing; a test build links an object of its own that defines these functions
// (src/testing/seam.cc), so the program reads no test setting at all.

#include "host/io_error.h"

namespace host::seam {

/// The system calls a test may make fail or count, each named by the file it is made on.
enum class Call {
  kLinkAside,     ///< the second name an output keeps during the commit (a hard link)
  kCopyAside,     ///< the copy made instead where the system gives no second name
  kPutInPlace,    ///< the commit's rename of a staged file over its output, or of a file
                  ///< it removes to its second name
  kPutBack,       ///< the undo's rename of an old output's second name back over it, or its
                  ///< removal of a new output
  kSyncFiles,     ///< writing a staged file to the disk, before the first rename
                  ///< (on a thread of its own)
  kSyncFolder,    ///< writing a folder's entries to the disk, after the renames
  kListFolder,    ///< reading a folder's listing, to find a name in any case
  kStartThread,   ///< starting a thread that converts entries (no file: the path is "")
  kRemoveStaged,  ///< removing a staged file of a run that stops, or an old output's
                  ///< second name once the commit is done or undone
};

/// Called before the call `call` on the host path `path`, from any thread: returns the
/// error that the call is to fail with instead of being made, or none. The program's own:
/// always none.
SystemError before(Call call, const char* path);

/// The points of a run a test may interrupt it at (those of the commit) or make an
/// allocation fail at (every one).
enum class Point {
  kAreaStarted,        ///< the area phase takes the next area number
  kThreadStarted,      ///< a thread that converts entries starts, before it makes its readers
  kStretchAwaited,     ///< the run's thread takes the next stretch of entries the threads
                       ///< convert, while they convert those after it
  kEntriesStarted,     ///< entries are converted: an area's, or a stretch of them on a
                       ///< thread of its own
  kReportOutputs,      ///< the report's summary is written, before its outputs
  kBeforeReopen,       ///< before a staged file is opened again to be written (a group
                       ///< list a later area adds to)
  kBeforeSync,         ///< before the staged files are written to the disk
  kSecondNameMade,     ///< an old output has its second name, not yet known by its identity
  kBeforeFirstRename,  ///< once every old output has its way back, before any rename
  kAfterFirstRename,   ///< once the first output is in place
  kBeforeUndo,         ///< when a refused rename makes the commit put back what it did
};

/// Called when the run reaches `point`. The program's own does nothing; a test build
/// may interrupt the run there, or throw std::bad_alloc as an allocation that fails.
void reached(Point point);

/// Returns how a test build was told to convert the entries of the areas: 0 on the run's
/// own thread alone, N > 0 by the threads that convert them, in stretches of N entries;
/// -1 as the program does. The program's own: -1.
long entry_units();

/// Returns the name of the way of collapsing descriptions a test build was told to take
/// ("portable", "sse2", "avx2", "avx512"), or null. The program's own: null, the widest way.
const char* collapse_way();

}  // namespace host::seam

#endif  // FBCONVERT_HOST_SEAM_H_
