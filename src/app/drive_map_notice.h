#pragma once

#include "base/drive_map.h"
#include "console/console.h"

namespace zob {

// Tells the user once, at start, which lines of the drive map were not
// understood; the program goes on with the lines that were.
// `mouse`: a mouse answered the reset.
void ShowDriveMapProblems(Console& con, const DriveMap& map, bool mouse);

}  // namespace zob
