// ZOB.DRV: any text gives a map of letters A to Z only.
#include "base/drive_map.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zob::DriveMap m = zob::ParseDriveMap(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [letter, dir] : m.dirs) {
    if (letter < 'A' || letter > 'Z') std::abort();
    if (dir.empty()) std::abort();
  }
  return 0;
}
