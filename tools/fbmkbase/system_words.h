#ifndef FBCONVERT_TOOLS_FBMKBASE_SYSTEM_WORDS_H_
#define FBCONVERT_TOOLS_FBMKBASE_SYSTEM_WORDS_H_

// The words of fbmkbase's help that differ between systems: system_words_posix.cc,
// system_words_win.cc.

#include <string_view>

namespace fbmkbase {

/// The separator of folders in this system's paths, as the help writes them.
extern const char kFolderSeparator;

/// The help's sentence that says where the manifest format is described.
extern const std::string_view kManualReference;

}  // namespace fbmkbase

#endif  // FBCONVERT_TOOLS_FBMKBASE_SYSTEM_WORDS_H_
