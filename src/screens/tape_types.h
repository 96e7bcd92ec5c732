#pragma once
#include <string>

namespace zob {

struct TapeType {
  const char* name;
  int megabytes;
};
constexpr int kTapeTypeCount = 41;
// Entries 1 to 41 and the terminating entry 42 (index 0 unused). The
// configuration stores an index, so entries keep their place: new
// cartridges are added after the last one (up to 99).
const TapeType& TapeTypeEntry(int index);
std::string TapeTypeLabel(int index);

}  // namespace zob
