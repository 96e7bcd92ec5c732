// The tape program's last screen, as zob reads it back: zob-tape writes its
// screen to this layout, and zob decides a run's outcome from the same rows
// and columns. Both programs include this header, so the two cannot drift.
// Rows and columns are 1-based on the 80 x 25 screen.
#pragma once
#include <string_view>

namespace tapescreen {

// Why a run ended early, from column 3; a blank column 3 (the reason written
// from column 4) says there was nothing to back up.
inline constexpr int kStatusRow = 3;
inline constexpr int kNothingToDoColumn = 3;

// The tape check: "No tape" from column 1 when the drive cannot be used.
inline constexpr int kNoTapeRow = 4;
inline constexpr std::string_view kNoTape = "No tape";

// The bytes written: digits with commas from this column, up to a blank.
inline constexpr int kByteCountRow = 5;
inline constexpr int kByteCountColumn = 40;

// A run that did not complete: "terminated" from column 10.
inline constexpr int kEndRow = 9;
inline constexpr int kEndColumn = 10;
inline constexpr std::string_view kTerminated = "terminated";

// Why a run that did not complete stopped, in a few words zob can show in
// its results ("wrong cartridge (set 1 in the drive, set 3 wanted)"): on
// the end row from this column to the end of the row. Blank when the
// operator cancelled or there was nothing to do, and left blank by a tape
// program that does not know this cell.
inline constexpr int kReasonRow = kEndRow;
inline constexpr int kReasonColumn = 22;

// The cartridges a back-up wrote on: the cartridge row from its column,
// "Cartridge NAME" for one, "Cartridges A, B, C" for a back-up that went on
// on later cartridges of its set; the names end at two blanks.
inline constexpr int kCartridgeRow = 2;
inline constexpr int kCartridgeColumn = 2;
inline constexpr std::string_view kOneCartridge = "Cartridge ";
inline constexpr std::string_view kCartridges = "Cartridges ";

}  // namespace tapescreen
