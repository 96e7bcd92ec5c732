#include "screens/tape_types.h"

#include <array>

namespace zob {
namespace {

// Index 0 is unused; index 28 ends the table.
constexpr std::array<TapeType, kTapeTypeCount + 2> kTapeTypes{{
    {"", 0},
    {"DC-1000", 10},
    {"DC-1000", 20},
    {"DC-2000", 20},
    {"DC-2000", 40},
    {"DC-2000", 60},
    {"DC-2000XL", 60},
    {"DC-2000XL", 90},
    {"DC-2040", 40},
    {"DC-2040", 60},
    {"DC-2080", 80},
    {"DC-2080", 120},
    {"DC-2120", 60},
    {"DC-2120", 120},
    {"DC-2120", 250},
    {"DC-300A", 15},
    {"DC-300A", 30},
    {"DC-300XLP", 45},
    {"DC-600A", 60},
    {"DC-600A", 120},
    {"DC-6150", 150},
    {"DC-6250", 250},
    {"DC-6525", 525},
    {"DC-6525", 700},
    {" 60m 4mm DAT", 1300},
    {" 90m 4mm DAT", 2000},
    {" 54m 8mm", 2500},
    {"112m 8mm", 5000},
    {"", 0},
}};

}  // namespace

const TapeType& TapeTypeEntry(int index) {
  // Below the table and past it: the terminating entry.
  if (index < 1 || index > kTapeTypeCount) return kTapeTypes[kTapeTypeCount + 1];
  return kTapeTypes[static_cast<size_t>(index)];
}

std::string TapeTypeLabel(int index) {
  const TapeType& t = TapeTypeEntry(index);
  return std::string(t.name) + " (" + std::to_string(t.megabytes) + " Mb)";
}

}  // namespace zob
