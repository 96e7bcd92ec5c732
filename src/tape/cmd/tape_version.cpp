/*
 * Gives the tape program the version shared through the base code.
 */
#include "tape/cmd/app.h"

#include "base/version.h"

namespace zobtape {
const char* Version() { return zob::kVersion; }
}  // namespace zobtape
