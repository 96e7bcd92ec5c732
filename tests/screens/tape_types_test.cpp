#include "screens/tape_types.h"

#include <gtest/gtest.h>

namespace zob {
namespace {

TEST(TapeTypes, Labels) {
  struct Case {
    int index;
    const char* label;
  } cases[] = {
      {1, "DC-1000 (10 Mb)"},
      {2, "DC-1000 (20 Mb)"},
      {19, "DC-600A (120 Mb)"},
      {24, " 60m 4mm DAT (1300 Mb)"},
      {26, " 54m 8mm (2500 Mb)"},
      {27, "112m 8mm (5000 Mb)"},
      {28, "DDS-3 (11444 Mb)"},
      {32, "DAT 320 (152587 Mb)"},
      {33, "LTO-1 (95367 Mb)"},
      {41, "LTO-9 (17166137 Mb)"},
      {42, " (0 Mb)"},
      {0, " (0 Mb)"},
      {-5, " (0 Mb)"},
      {99, " (0 Mb)"},
  };
  for (const Case& c : cases) EXPECT_EQ(TapeTypeLabel(c.index), c.label) << c.index;
}

TEST(TapeTypes, TableEndsWithAnEmptyEntryAfterTheLast) {
  for (int i = 1; i <= kTapeTypeCount; ++i) {
    EXPECT_STRNE(TapeTypeEntry(i).name, "") << i;
    EXPECT_GT(TapeTypeEntry(i).megabytes, 0) << i;
  }
  EXPECT_STREQ(TapeTypeEntry(kTapeTypeCount + 1).name, "");
  EXPECT_EQ(TapeTypeEntry(kTapeTypeCount + 1).megabytes, 0);
  EXPECT_EQ(TapeTypeEntry(23).megabytes, 700);
  EXPECT_STREQ(TapeTypeEntry(17).name, "DC-300XLP");
  // the configuration stores two digits
  EXPECT_LE(kTapeTypeCount, 99);
}

// Later cartridges hold more than earlier ones of their family, and every
// label fits the set-up's list (24 columns inside its frame).
TEST(TapeTypes, LaterFamiliesGrowAndFitTheList) {
  for (int i = 29; i <= kTapeTypeCount; ++i) {
    if (i == 33) continue;  // LTO-1 starts a new family
    EXPECT_GT(TapeTypeEntry(i).megabytes, TapeTypeEntry(i - 1).megabytes) << i;
  }
  for (int i = 1; i <= kTapeTypeCount; ++i) EXPECT_LE(TapeTypeLabel(i).size(), 24u) << i;
}

}  // namespace
}  // namespace zob
