// A tape library's changer, worked with mtx (which finds its changer
// device through CHANGER): the slots that hold a cartridge, and loading
// the cartridge of a set into the drive.
#pragma once
#include <functional>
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

// Whether the cartridge the changer put into the drive is the one looked
// for: its label (nothing for none that can be read) and the medium.
using CartridgeWanted = std::function<bool(const std::optional<Label>& label, Medium& medium)>;
// The library's cartridges, the drive's own among them, looked at one
// after the other in the order of their slots (firstSlot's first, when it
// holds one), each loaded into the drive, until wanted takes one: "slot N"
// for it; nothing when none is, the drive then holding the cartridge it
// held before when giveBack (else the last one tried).
std::optional<std::string> LoadFromLibrary(const DriveSpec& drive, const CartridgeWanted& wanted,
                                           bool giveBack = true, int firstSlot = 0);
// The slot a tape's name gives ("tape-2-slot-3": 3), 0 for none.
int SlotInName(std::string_view name);
// The slot the drive's cartridge came from, "slot N"; nothing when the
// changer does not say.
std::optional<std::string> LoadedSlot();

}  // namespace zobtape
