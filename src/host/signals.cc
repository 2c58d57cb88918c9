#include "host/signals.h"

#include <csignal>

namespace host {

void ignore_broken_pipe() {
#ifndef _WIN32  // Windows has no such signal: the write fails with an error there
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace host
