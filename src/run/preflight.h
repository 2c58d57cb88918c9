#ifndef FBCONVERT_RUN_PREFLIGHT_H_
#define FBCONVERT_RUN_PREFLIGHT_H_

#include <string_view>

#include "host/disk.h"
#include "run/options.h"

namespace run {

/// Checks, before any file is opened, that the run's own text goes to no file of the
/// run, with the Remote Access folder `ra_env`: first the files standard output and
/// standard error write to (the console's text would damage such a file before the
/// commit, and a failed run would leave it so; every other refusal is written on
/// standard error), then the report file of `options` (on POSIX not written as a DOS
/// path, which would name a file with backslashes; a report over a file of the run would
/// destroy it before the run reads it, or be lost under its commit); then that the
/// current folder, where the run writes filemenu.sdl, allfiles.txt and its lock, is not
/// in the Remote Access installation, whose files a run never changes. Returns 0 when
/// the run may start. Otherwise returns the exit status 2 after writing the refusal on
/// standard error, or on standard output when standard error is what is refused, or
/// nowhere when both streams are.
int preflight(host::Disk& disk, std::string_view ra_env, const Options& options);

}  // namespace run

#endif  // FBCONVERT_RUN_PREFLIGHT_H_
