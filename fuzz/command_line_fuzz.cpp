// The command-line tail: any text is read into the run state or ends the
// program in order.
#include "base/program_exit.h"
#include "fuzz_common.h"
#include "app/command_line_step.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zobfuzz::EnterScratchDir();
  zobfuzz::FreshConsole();
  zob::RunState rs;
  rs.MaxHighestSet = 6;
  rs.rotation.highestSet = 2;
  rs.CommandTail.assign(reinterpret_cast<const char*>(data), size);
  try {
    zob::ParseCommandLine(zob::TestConsole(), rs);
  } catch (const zob::ProgramExit& e) {
    if (e.code != zob::ExitCode::kNothingRun) std::abort();
    return 0;
  }
  if (rs.rotation.highestSet < 0 || rs.rotation.highestSet > 6) std::abort();
  if (rs.FirstDrive.size() != 1) std::abort();
  if (rs.LastDrive.size() > 1) std::abort();
  return 0;
}
