// The standard streams on POSIX systems: descriptors 0, 1 and 2.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/std_streams.h"

namespace host {

ClosedStreams fill_closed_std_streams() {
  bool closed[3] = {};
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[fd] = true;
    // The lowest free descriptor: this one, as those below it are open by now.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  return {closed[0], closed[1], closed[2]};
}

}  // namespace host
