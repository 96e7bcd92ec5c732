// Counts and durations as the screens show them.
#include "tape/format/figures.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

TEST(Figures, CommasGroupThousands) {
  struct Case {
    uint64_t n;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {123456, "123,456"},
               {1234567, "1,234,567"},
               {18446744073709551615ull, "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) EXPECT_EQ(WithCommas(c.n), c.text) << c.n;
}

// The minutes are padded to two digits just where an hour stands before them: 65 is 60 + 5, shown
// as 1:05, while 3723 is 3600 + 2 * 60 + 3, shown as 1:02:03.
TEST(Figures, Durations) {
  EXPECT_EQ(Duration(0), "0:00");
  EXPECT_EQ(Duration(65), "1:05");
  EXPECT_EQ(Duration(3723), "1:02:03");
  EXPECT_EQ(Duration(-1), "--:--");
}

}  // namespace
}  // namespace zobtape
