// The slot file of a drive directory: any bytes name a valid cartridge,
// an empty drive, or are damaged; a name written as insert writes it reads
// back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tape/medium/medium.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto name = zobtape::ParseSlot(bytes);
  if (name && !name->empty() && !zobtape::ValidCartridgeName(*name)) std::abort();
  const std::string raw(bytes);
  if (zobtape::ValidCartridgeName(raw)) {
    auto back = zobtape::ParseSlot(raw + "\n");
    if (!back || *back != raw) std::abort();
  }
  return 0;
}
