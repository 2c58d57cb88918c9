// Makes a program's own syncs no-ops, for the page-cache figures of scripts/bench.sh:
//
//   LD_PRELOAD=build/release/bench/fbbench-nosync.so fbconvert ...
//
// fsync, fdatasync, syncfs, sync and sync_file_range return at once, as if done; the
// program's data stays in the page cache, as the floor's does with --no-sync. What the
// run does besides (its stats, renames, threads, writes) is timed as it is.
//
// The functions are declared here, not through the C library's headers (whose
// declarations of some carry exception specifications a definition must repeat): what
// the loader matches is the name alone.

#include <sys/types.h>

extern "C" {

int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
int syncfs(int) { return 0; }
void sync() {}
int sync_file_range(int, off_t, off_t, unsigned int) { return 0; }

}  // extern "C"
