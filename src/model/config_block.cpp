// The set-up values in their marked block of 43 characters: marker, 30
// characters of filler, then the number of tape sets minus one, the tape
// type (two digits), the schedule and the tape software.
#include "model/config_block.h"

#include <string>

#include "base/text.h"
#include "model/run_state.h"

namespace zob {

void ApplyConfigBlock(RunState& rs, const std::string& block) {
  rs.ConfigText = block;
  rs.rotation.highestSet = LeadingNumber(rs.ConfigText.substr(38, 1));
  rs.TapeTypeIndex = LeadingNumber(rs.ConfigText.substr(39, 2));
  rs.ScheduleIndex = LeadingNumber(rs.ConfigText.substr(41, 1));
  rs.TapeSoftwareIndex = LeadingNumber(rs.ConfigText.substr(42, 1));
  rs.MaxHighestSet = 6;
  rs.ModifiedOnly = false;
  rs.AppendMode = false;
  rs.WindowTop = 5;
  if (rs.TapeSoftwareIndex == 1) rs.SkipListName = ":\\SkipList.txt";
  if (rs.TapeSoftwareIndex == 2) rs.SkipListName = ":\\Tape.err";
}

std::string ConfigBlockOf(const RunState& rs) {
  std::string type = std::to_string(rs.TapeTypeIndex);
  if (type.size() == 1) type = "0" + type;
  std::string filler;
  for (int i = 0; i < 15; ++i) filler += "$%";
  const std::string fields = filler + std::to_string(rs.rotation.highestSet) + type +
                             std::to_string(rs.ScheduleIndex) + std::to_string(rs.TapeSoftwareIndex);
  return rs.ConfigText.substr(0, 8) + fields;
}

}  // namespace zob
