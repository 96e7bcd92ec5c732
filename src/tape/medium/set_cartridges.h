// The cartridges of a set in a drive directory, found by their labels.
#pragma once
#include <string>

#include "tape/format/label.h"

namespace zobtape {

// The first cartridge of a drive directory labelled for set; "" for none.
std::string CartridgeOfSet(const std::string& driveDir, int set);
// The cartridge a back-up that reached the end of the one before takes
// next: the set's cartridge of that place (labelled as following first),
// else a blank one; "" for none.
std::string NextCartridgeOfSet(const std::string& driveDir, const Label& first, int place);

}  // namespace zobtape
