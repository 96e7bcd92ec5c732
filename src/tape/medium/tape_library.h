// A tape library's changer, worked with mtx (which finds its changer
// device through CHANGER): the slots that hold a cartridge, and loading
// the cartridge of a set into the drive.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tape/medium/medium.h"

namespace zobtape {

struct LibrarySlots {
  int loadedFrom = 0;     // the slot of the cartridge in the drive; 0: none or not known
  std::vector<int> full;  // the storage slots that hold a cartridge
};
// From mtx status; nothing when the text is not a changer's status.
std::optional<LibrarySlots> ParseMtxStatus(std::string_view text);

// Loads the library's cartridges one after the other until the one
// labelled for set is in the drive. Returns "slot N" for the one loaded,
// or nothing when no cartridge of the library is of the set (the drive
// then holds the cartridge it held before, if it can).
std::optional<std::string> LoadSetFromLibrary(const DriveSpec& drive, int set);

}  // namespace zobtape
