// A child program fed its standard input piece by piece (tar reading an
// archive that zob-tape takes from the medium), its output collected as
// RunToEnd collects it. One thread: poll waits for whichever of the
// child's pipes is ready.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tape/io/process.h"

namespace zobtape {

// next gives the pieces, an empty one at the end. A child that stops
// reading before the end is no error of feeding: its exit status tells.
// What next throws ends the child and goes on to the caller.
Result RunFeeding(const std::vector<std::string>& argv, const std::function<std::string()>& next);

}  // namespace zobtape
