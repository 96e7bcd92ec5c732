// The outcome read from a screen of arbitrary cells.
#include "app/tape_run.h"
#include "console/console.h"
#include "fuzz_common.h"

// Overwrites the characters of a fresh console's cells with the input, as far as it reaches, and
// accepts only 0, 1 and 3 as outcomes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zobfuzz::EnterScratchDir();
  zobfuzz::FreshConsole();
  auto& cells = zob::TestConsole().screen().cells;
  for (size_t i = 0; i < cells.size() && i < size; ++i) cells[i].ch = data[i];
  zob::RunState rs;
  rs.SkipListName = "";
  // The same byte is also the first cell's character.
  const bool checkNoFiles = size > 0 && (data[0] & 1);
  const int outcome = zob::ReadOutcome(zob::TestConsole(), {rs.Drives, rs.SkipListName}, "D", checkNoFiles);
  if (outcome != 0 && outcome != 1 && outcome != 3) std::abort();
  return 0;
}
