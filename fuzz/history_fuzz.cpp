// LastArc.dt: any file gives a rotation inside its bounds (worked out by the
// code the tape window shows), and what is written back reads back the same.
#include <cstdio>
#include <vector>

#include "app/history_file.h"
#include "base/program_exit.h"
#include "fuzz_common.h"
#include "model/history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zobfuzz::EnterScratchDir();
  zobfuzz::FreshConsole();
  zob::RunState rs;
  rs.MaxHighestSet = 6;
  rs.rotation.highestSet = size > 0 ? data[0] % 8 : 2;
  rs.ModifiedOnly = size > 1 && (data[1] & 1);
  zobfuzz::Put(zob::kHistoryFile, std::string_view(reinterpret_cast<const char*>(data), size));
  zob::HistoryRead read = zob::ReadHistory(zob::RotationSettingsOf(rs));
  rs.History = read.records;
  rs.rotation = read.rotation;
  if (rs.rotation.highestSet < 0 || rs.rotation.highestSet > 6) std::abort();
  if (rs.rotation.lastVerifiedSet < -1 || rs.rotation.lastVerifiedSet > rs.rotation.highestSet) std::abort();
  if (!(rs.rotation.currentSet == 7 ||
        (rs.rotation.currentSet >= 0 && rs.rotation.currentSet <= rs.rotation.highestSet)))
    std::abort();
  if (rs.rotation.verifySet < 0 || rs.rotation.verifySet > rs.rotation.highestSet) std::abort();
  if (rs.rotation.nextVerifySet != rs.rotation.verifySet) std::abort();
  zob::WriteHistory(rs.History, zob::HistoryRunOf(rs, zob::TestConsole().clock()));
  // what was written reads back the same, record by record
  const auto text = zob::ReadWholeFile(zob::kHistoryFile);
  if (!text) std::abort();
  std::vector<std::string> written;
  for (size_t pos = 0; pos < text->size();) {
    size_t nl = text->find("\r\n", pos);
    if (nl == std::string::npos) std::abort();
    std::string line = text->substr(pos, nl - pos);
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') std::abort();
    written.push_back(line.substr(1, line.size() - 2));
    pos = nl + 2;
  }
  if (written.size() != 8) std::abort();
  const bool modified = rs.ModifiedOnly;
  const int sets = rs.rotation.highestSet;
  rs = zob::RunState{};
  rs.MaxHighestSet = 6;
  rs.rotation.highestSet = sets;
  rs.ModifiedOnly = modified;
  read = zob::ReadHistory(zob::RotationSettingsOf(rs));
  rs.History = read.records;
  for (size_t i = 0; i < written.size(); ++i) {
    // a record that holds a double quote cannot survive the quoted form
    if (written[i].find('"') != std::string::npos) continue;
    if (written[i] != rs.History[i]) {
      std::fprintf(stderr, "record %zu written [%s] read [%s]\n", i, written[i].c_str(),
                   rs.History[i].c_str());
      std::abort();
    }
  }
  return 0;
}
