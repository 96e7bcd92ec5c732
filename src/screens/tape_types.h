#pragma once
#include <string>

namespace zob {

struct TapeType {
  const char* name;
  int megabytes;
};
constexpr int kTapeTypeCount = 27;
// Entries 1 to 27 and the terminating entry 28 (index 0 unused).
const TapeType& TapeTypeEntry(int index);
std::string TapeTypeLabel(int index);

}  // namespace zob
