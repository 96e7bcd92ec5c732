// fkey.lst: any file draws inside rows 23 and 24 and consumes only letters.
#include "console/console.h"
#include "fuzz_common.h"
#include "ui/key_bar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zobfuzz::EnterScratchDir();
  zobfuzz::FreshConsole();
  zobfuzz::Put("fkey.lst", std::string_view(reinterpret_cast<const char*>(data), size));
  zob::TestConsole().FastPrint("above", 22, 1, 0x1E);
  const std::string asked = "AaCFNoPQSsTtynXZ[";
  const size_t before = asked.size();
  const std::string keys = zob::ShowKeyBar(zob::TestConsole(), asked);
  // expansions may grow the letters, but the rows above the bar stay
  if (zob::TestConsole().ReadCell(22, 1, false) != 'a' || zob::TestConsole().ReadCell(22, 1, true) != 0x1E)
    std::abort();
  if (keys.size() > before + size) std::abort();
  return 0;
}
