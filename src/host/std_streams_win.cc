// The standard streams on Windows: the C runtime's descriptors 0, 1 and 2, which have no
// system handle when the process was started without them.

#include <fcntl.h>
#include <io.h>

#include "host/std_streams.h"

namespace host {

ClosedStreams fill_closed_std_streams() {
  bool closed[3] = {};
  for (int fd = 0; fd < 3; ++fd) {
    if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
    closed[fd] = true;
    const int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null >= 0 && null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
  return {closed[0], closed[1], closed[2]};
}

}  // namespace host
