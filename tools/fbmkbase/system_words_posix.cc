/*
 * Supplies the help's POSIX wording; the header's extern declarations give these constants
 * external linkage.
 */
#include "tools/fbmkbase/system_words.h"

namespace fbmkbase {

const char kFolderSeparator = '/';

const std::string_view kManualReference =
    "The manifest format is described in fbmkbase(1): man fbmkbase.\n";

}  // namespace fbmkbase
