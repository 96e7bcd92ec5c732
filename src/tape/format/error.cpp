/*
 * Compares the step given with an environment variable and raises SIGKILL on a match; that signal
 * cannot be caught, so no destructor or flush runs.
 */
#include "tape/format/error.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace zobtape {

void CrashPoint(const char* step) {
  const char* at = std::getenv("ZOB_TAPE_CRASH_AT");
  if (at && std::strcmp(at, step) == 0) ::raise(SIGKILL);
}

void CrashPoint(const char* step, std::string_view file) {
  const char* at = std::getenv("ZOB_TAPE_CRASH_AT");
  if (!at) return;
  std::string_view wanted = at, name = step;
  if (!wanted.starts_with(name)) return;
  wanted.remove_prefix(name.size());
  // A longer step name that merely begins with this one leaves neither nothing nor a colon here,
  // so it does not match.
  if (wanted.empty() || (wanted.starts_with(':') && file.starts_with(wanted.substr(1)))) ::raise(SIGKILL);
}

}  // namespace zobtape
