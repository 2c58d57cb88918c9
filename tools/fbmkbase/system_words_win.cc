#include "tools/fbmkbase/system_words.h"

namespace fbmkbase {

const char kFolderSeparator = '\\';

// Windows has no manual reader: the zip holds the manual page as plain text.
const std::string_view kManualReference =
    "The manifest format is described in fbmkbase.txt, beside fbmkbase.exe.\n";

}  // namespace fbmkbase
