#include "tape/app.h"

namespace zobtape {
const char* Version() { return "1.4"; }
}  // namespace zobtape
