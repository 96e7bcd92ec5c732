#include "tape/format/archive_part.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

// The parts of a back-up that spans cartridges, as its list of members
// names them, and those that hold a stretch of its tar stream.
TEST(ArchiveParts, RoundTripAndTheOnesHoldingAStretch) {
  ArchivePart p{2, 3, "tuesday", "00ff00ff00ff00ff", 8388608, 4194304, 4194560, std::string(64, 'a')};
  EXPECT_EQ(FormatArchivePart(p),
            "2 3 8388608 4194304 4194560 " + std::string(64, 'a') + " 00ff00ff00ff00ff tuesday");
  EXPECT_EQ(ParseArchivePart(FormatArchivePart(p)), p);
  p.digest.clear();
  EXPECT_EQ(ParseArchivePart(FormatArchivePart(p)), p);
  for (const char* bad : {"", "2 3 1 2 3 - id", "0 3 1 2 3 - id name", "2 3 x 2 3 - id name",
                          "2 3 1 2 3 abc id name", "2 3 1 2 3 - id two names"})
    EXPECT_FALSE(ParseArchivePart(bad)) << bad;

  const std::vector<ArchivePart> parts = {
      {1, 1, "a", "1", 0, 100, 0, ""}, {2, 2, "b", "2", 100, 100, 0, ""}, {3, 3, "c", "3", 200, 50, 0, ""}};
  auto numbers = [&](uint64_t from, uint64_t to) {
    std::vector<int> n;
    for (const ArchivePart& q : PartsHolding(parts, from, to)) n.push_back(q.number);
    return n;
  };
  EXPECT_EQ(numbers(0, 10), std::vector<int>{1});
  EXPECT_EQ(numbers(99, 101), (std::vector<int>{1, 2}));
  EXPECT_EQ(numbers(100, 200), std::vector<int>{2});
  EXPECT_EQ(numbers(150, 250), (std::vector<int>{2, 3}));
  EXPECT_EQ(numbers(0, 250), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace zobtape
