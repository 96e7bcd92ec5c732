// The two kinds of tape drive behind Medium.
#pragma once
#include <memory>

#include "tape/medium/medium.h"

namespace zobtape {

std::unique_ptr<Medium> OpenDirectoryMedium(const DriveSpec& drive);
std::unique_ptr<Medium> OpenDeviceMedium(const DriveSpec& drive);

}  // namespace zobtape
