// LastArc.dt: any file gives a rotation inside its bounds, and what is
// written back reads back the same.
#include "fuzz_common.h"
#include "run/history.h"
#include "util/program_exit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zobfuzz::EnterScratchDir();
  zobfuzz::FreshConsole();
  auto& rs = zob::RS();
  rs.MaxHighestSet = 6;
  rs.HighestSet = size > 0 ? data[0] % 8 : 2;
  rs.ModifiedOnly = size > 1 && (data[1] & 1);
  zobfuzz::Put(zob::kHistoryFile, std::string_view(reinterpret_cast<const char*>(data), size));
  zob::ReadHistory();
  if (rs.HighestSet < 0 || rs.HighestSet > 6) std::abort();
  if (rs.LastVerifiedSet < -1 || rs.LastVerifiedSet > rs.HighestSet) std::abort();
  zob::ChooseCurrentSet();
  if (!(rs.CurrentSet == 7 || (rs.CurrentSet >= 0 && rs.CurrentSet <= rs.HighestSet))) std::abort();
  zob::WriteHistory();
  auto written = rs.History;
  const bool modified = rs.ModifiedOnly;
  const int sets = rs.HighestSet;
  zob::ResetRunState();
  rs.MaxHighestSet = 6;
  rs.HighestSet = sets;
  rs.ModifiedOnly = modified;
  zob::ReadHistory();
  for (size_t i = 0; i < written.size(); ++i) {
    // blanks at the end of a record may be lost on the way; nothing else
    std::string a = written[i], b = rs.History[i];
    while (!a.empty() && a.back() == ' ') a.pop_back();
    while (!b.empty() && b.back() == ' ') b.pop_back();
    if (a != b) std::abort();
  }
  return 0;
}
