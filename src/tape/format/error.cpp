#include "tape/format/error.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace zobtape {

void CrashPoint(const char* step) {
  const char* at = std::getenv("ZOB_TAPE_CRASH_AT");
  if (at && std::strcmp(at, step) == 0) ::raise(SIGKILL);
}

}  // namespace zobtape
