// What zob-tape's screen makes of notes and of the keys typed at it.
#include "tape/cmd/report.h"
#include "tape/cmd/screen.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

TEST(Notes, LongNotesAreWrappedAtBlanks) {
  EXPECT_EQ(WrapNote("short", 10), std::vector<std::string>{"short"});
  // Later rows are indented by four blanks, which count towards the width: "one two three" would
  // need 13 columns, and "    three four" 14.
  EXPECT_EQ(WrapNote("one two three four", 10),
            (std::vector<std::string>{"one two", "    three", "    four"}));
  // A word too long for a row is cut: five letters fit first, then one beside each indent.
  EXPECT_EQ(WrapNote("abcdefghijkl", 5), (std::vector<std::string>{"abcde", "    f", "    g", "    h",
                                                                   "    i", "    j", "    k", "    l"}));
}

TEST(CancelKeysTest, EscOnItsOwnOrCtrlC) {
  // Esc followed by another byte starts a key sequence and does not cancel, unless a later Esc
  // stands last.
  struct Case {
    const char* bytes;
    bool cancel;
  } cases[] = {
      {"\x1b", true},       {"\x03", true},    {"abc\x1b", true},    {"\x1b\x1b", true},
      {"\x1b[A", false},    {"\x1bOP", false}, {"\x1b[1;5C", false}, {"x", false},
      {"\x1b[A\x1b", true}, {"\x1bx", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsCancel(c.bytes), c.cancel) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace zobtape
