// ZOB.CMD: any file gives names and a section, or the "File Error" box and
// exit code 0.
#include "app/tape_run.h"
#include "base/program_exit.h"
#include "fuzz_common.h"

// Feeds the input to the command-file readers through a file on disk: the first byte becomes run
// settings, the rest the file's contents. The names are read first, because the section is then
// chosen from the run state that holds them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zobfuzz::EnterScratchDir();
  auto backend = zobfuzz::FreshConsole();
  backend->Key(zob::keys::Enter).Key(zob::keys::Enter);
  zob::RunState rs;
  if (size > 0) {
    // For example, 0x35 (53) gives index 5 and sets both flags.
    rs.TapeSoftwareIndex = data[0] % 12;
    rs.AppendMode = data[0] & 0x10;
    rs.ModifiedOnly = data[0] & 0x20;
    ++data;
    --size;
  }
  zobfuzz::Put(zob::kCommandFile, std::string_view(reinterpret_cast<const char*>(data), size));
  rs.TapeSoftwareNames = zob::ReadTapeSoftwareNames();
  for (size_t i = 1; i < rs.TapeSoftwareNames.size(); ++i)
    if (rs.TapeSoftwareNames[i].find('\n') != std::string::npos) std::abort();
  try {
    zob::ReadCommandSection(zob::TestConsole(), zob::CommandChoiceOf(rs));
  } catch (const zob::ProgramExit& e) {
    if (e.code != zob::ExitCode::kNoSetWritten) std::abort();
  }
  return 0;
}
