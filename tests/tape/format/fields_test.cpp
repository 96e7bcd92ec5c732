// The operands of a command: drive letters and set numbers.
#include "tape/format/fields.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

TEST(Operands, DriveLettersAndSetNumbers) {
  EXPECT_EQ(ParseDriveLetter("C"), 'C');
  EXPECT_EQ(ParseDriveLetter("d"), 'D');
  EXPECT_EQ(ParseDriveLetter("E:"), 'E');
  for (const char* bad : {"", "CD", "1", ":", "C:\\", "é"}) EXPECT_FALSE(ParseDriveLetter(bad)) << bad;
  EXPECT_EQ(ParseSetNumber("1"), 1);
  EXPECT_EQ(ParseSetNumber("8"), 8);
  for (const char* bad : {"0", "9", "", "10", "-1", "x"}) EXPECT_FALSE(ParseSetNumber(bad)) << bad;
}

}  // namespace
}  // namespace zobtape
