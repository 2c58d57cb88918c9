#include <cstdlib>

#include "host/console.h"
#include "host/disk.h"
#include "run/run.h"

// A run takes no arguments; any given are ignored.
int main() {
  host::Disk disk(host::process_environment());
  host::Console console;
  const char* ra_env = std::getenv("RA");
  return run::run_conversion(disk, console, ra_env != nullptr ? ra_env : "");
}
