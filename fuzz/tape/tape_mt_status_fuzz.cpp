// mt's status report: any text gives a status whose file number is a
// position on the cartridge (0 or more) or -1 for not known.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tape/format/mt_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const zobtape::TapeStatus st = zobtape::ParseMtStatus(bytes);
  if (st.fileNumber < -1) std::abort();
  if (st.doorOpen && !st.NoMedium()) std::abort();
  return 0;
}
