// Names as tar quotes them, and text made safe for a terminal.
#include "tape/format/tar_names.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

TEST(TarNames, EscapesAreUndone) {
  EXPECT_EQ(UnquoteTarName("./plain"), "./plain");
  EXPECT_EQ(UnquoteTarName("./a\\\\b"), "./a\\b");
  EXPECT_EQ(UnquoteTarName("./new\\nline\\ttab"), "./new\nline\ttab");
  EXPECT_EQ(UnquoteTarName("./caf\\303\\251"), "./caf\xc3\xa9");
  EXPECT_EQ(UnquoteTarName("./end\\"), "./end\\");
}

TEST(TarNames, QuotingGivesOneLineThatUnquotesBack) {
  struct Case {
    const char* raw;
    const char* quoted;
  } cases[] = {{"/d/plain", "/d/plain"},
               {"/d/new\nline", "/d/new\\nline"},
               {"/d/back\\slash", "/d/back\\\\slash"},
               {"/d/bell\x07", "/d/bell\\a"},
               {"/d/esc\x1b", "/d/esc\\033"}};
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteTarName(c.raw), c.quoted) << c.raw;
    EXPECT_EQ(UnquoteTarName(QuoteTarName(c.raw)), c.raw) << c.raw;
  }
}

// What a cartridge says reaches a terminal: controls that would make it
// act (OSC 0, OSC 52, DECRQSS, CSI in 8 bits) are escaped as tar escapes
// them; letters of other scripts are not.
TEST(TerminalText, ControlsFromACartridgeAreEscaped) {
  struct Case {
    std::string in, escaped, replaced;
  } cases[] = {
      {"./notes.txt", "./notes.txt", "./notes.txt"},
      {"a\\b c", "a\\b c", "a\\b c"},  // tar's own escapes stay as they are
      {"\x1b]0;owned\x07", "\\033]0;owned\\007", "?]0;owned?"},
      {"\x1b]52;c;ZXZpbA==\x1b\\", "\\033]52;c;ZXZpbA==\\033\\", "?]52;c;ZXZpbA==?\\"},
      {"\x1bP$qm\x1b\\", "\\033P$qm\\033\\", "?P$qm?\\"},
      {"x\x7fy\n", "x\\177y\\012", "x?y?"},
      {"\x9b"
       "2J",
       "\\233"
       "2J",
       "?2J"},  // C1 as a byte of no character
      {"\xc2\x9d"
       "0;t",
       "\\302\\235"
       "0;t",
       "?0;t"},  // C1 in UTF-8
      {"caf\xc3\xa9 \xc4\x81 \xe2\x82\xac", "caf\xc3\xa9 \xc4\x81 \xe2\x82\xac",
       "caf\xc3\xa9 \xc4\x81 \xe2\x82\xac"},
      {"caf\xe9", "caf\xe9", "caf\xe9"},  // Latin-1: printable in 8 bits
      {"\xc2", "\xc2", "\xc2"},           // cut sequence: no control
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Printable(k.in), k.escaped) << k.in;
    EXPECT_EQ(Printable(k.in, '?'), k.replaced) << k.in;
  }
}

}  // namespace
}  // namespace zobtape
