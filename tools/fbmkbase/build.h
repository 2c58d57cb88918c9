#ifndef FBCONVERT_TOOLS_FBMKBASE_BUILD_H_
#define FBCONVERT_TOOLS_FBMKBASE_BUILD_H_

#include <string>

#include "tools/fbmkbase/manifest.h"

namespace fbmkbase {

/// What went wrong while writing an installation.
struct BuildError {
  std::string path;    ///< the host path that failed
  std::string reason;  ///< the system's reason
};

/// Writes the Remote Access installation of `manifest` into the folder `target`, created
/// with its parents when missing: config.ra, files.ra, FGROUPS.RA and, for each area with
/// a file base, filebase/hdr/fdbN.hdr and filebase/txt/fdbN.txt. Files of those names are
/// replaced. Returns false with `error` set when a folder or file cannot be written.
bool build_installation(const Manifest& manifest, const std::string& target, BuildError& error);

}  // namespace fbmkbase

#endif  // FBCONVERT_TOOLS_FBMKBASE_BUILD_H_
