#include "screens/tape_types.h"

#include <array>

namespace zob {
namespace {

// Index 0 is unused; the empty entry after the last one ends the table.
// Capacities are native (uncompressed) ones, in megabytes of 1048576 bytes,
// rounded down: the makers' gigabytes and terabytes are decimal.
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
    {"DDS-3", 11444},     // 12 GB
    {"DDS-4", 19073},     // 20 GB
    {"DAT 72", 34332},    // 36 GB
    {"DAT 160", 76293},   // 80 GB
    {"DAT 320", 152587},  // 160 GB
    {"LTO-1", 95367},     // 100 GB
    {"LTO-2", 190734},    // 200 GB
    {"LTO-3", 381469},    // 400 GB
    {"LTO-4", 762939},    // 800 GB
    {"LTO-5", 1430511},   // 1.5 TB
    {"LTO-6", 2384185},   // 2.5 TB
    {"LTO-7", 5722045},   // 6 TB
    {"LTO-8", 11444091},  // 12 TB
    {"LTO-9", 17166137},  // 18 TB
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
