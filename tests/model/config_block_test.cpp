// The set-up block's text: the values read from it and the block made from
// them again, so that a save writes what the next start reads.
#include "model/config_block.h"

#include <gtest/gtest.h>

#include <string>

#include "model/config_fixture.h"
#include "model/run_state.h"

namespace zob {
namespace {

using testing::Block;

TEST(ConfigBlockText, ValuesReadAndWrittenBack) {
  const struct {
    const char* values;
    int highestSet, tapeType, schedule, software;
    const char* skipList;
  } cases[] = {
      {"61901", 6, 19, 0, 1, ":\\SkipList.txt"},
      {"30724", 3, 7, 2, 4, ""},
      {"00012", 0, 0, 1, 2, ":\\Tape.err"},
      {"99999", 9, 99, 9, 9, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    RunState rs;
    ApplyConfigBlock(rs, Block(c.values));
    EXPECT_EQ(rs.ConfigText, Block(c.values));
    EXPECT_EQ(rs.rotation.highestSet, c.highestSet);
    EXPECT_EQ(rs.TapeTypeIndex, c.tapeType);
    EXPECT_EQ(rs.ScheduleIndex, c.schedule);
    EXPECT_EQ(rs.TapeSoftwareIndex, c.software);
    EXPECT_EQ(rs.SkipListName, c.skipList);
    EXPECT_EQ(ConfigBlockOf(rs), Block(c.values));
  }
}

// The marker is kept from the block in force; a value that needs more
// digits than its place makes a longer block, which the save refuses.
TEST(ConfigBlockText, MarkerKeptAndAValueOutOfRangeMakesItLonger) {
  RunState rs;
  ApplyConfigBlock(rs, "~zobCfg~" + std::string(30, '#') + "61901");
  EXPECT_EQ(ConfigBlockOf(rs).substr(0, 8), "~zobCfg~");
  EXPECT_EQ(ConfigBlockOf(rs).size(), static_cast<size_t>(kConfigLength));
  rs.TapeSoftwareIndex = 10;
  EXPECT_EQ(ConfigBlockOf(rs), Block("619010"));
  rs.TapeSoftwareIndex = 1;
  rs.TapeTypeIndex = 3;
  EXPECT_EQ(ConfigBlockOf(rs), Block("60301"));  // the type in two digits
}

}  // namespace
}  // namespace zob
