#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace zob {
namespace {

TEST(Cp437, EveryCodeIsAGlyphAndComesBack) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(code));
    // No control characters are sent to the terminal.
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0));
    // 0 is shown as a blank, like 32.
    if (code != 0) {
      EXPECT_TRUE(seen.insert(u).second) << "shown twice";
      EXPECT_EQ(UnicodeToCp437(u), code);
    }
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
}

TEST(Cp437, KnownGlyphs) {
  struct {
    uint8_t code;
    char32_t u;
  } cases[] = {{1, U'\u263A'},    {7, U'\u2022'},    {16, U'\u25BA'},   {127, U'\u2302'},  {0xB3, U'\u2502'},
               {0xC4, U'\u2500'}, {0xDA, U'\u250C'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
               {0xE6, U'\u00B5'}, {0xFF, U'\u00A0'}, {0x9C, U'\u00A3'}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.u) << int(c.code);
}

TEST(Cp437, Utf8Encoding) {
  EXPECT_EQ(Cp437ToUtf8('A'), "A");
  EXPECT_EQ(Cp437ToUtf8(0xC4), "\xe2\x94\x80");
  EXPECT_EQ(Cp437ToUtf8(0x82), "\xc3\xa9");
  EXPECT_EQ(Cp437ToUtf8(0), " ");
}

TEST(Cp437, LookAlikes) {
  struct {
    char32_t u;
    uint8_t code;
  } cases[] = {
      {U'\u03B2', 0xE1},                                          // Greek beta: sharp s
      {U'\u03BC', 0xE6},                                          // Greek mu: micro sign
      {U'\u2126', 0xEA},                                          // ohm sign: omega
      {U'\u2501', 0xC4},                                          // heavy lines fold into single ones
      {U'\u2503', 0xB3},    {U'\u256D', 0xDA},                    // rounded corner
      {U'\u2523', 0xC3},    {U'\u25C6', 4},                       // DEC diamond
      {U'\u23BA', 0xC4},                                          // DEC scan line
      {U'\u00C0', 'A'},                                           // accented capitals
      {U'\u0161', 's'},     {U'\u2019', '\''}, {U'\u4E00', '?'},  // nothing like it
      {U'\U0001F600', '?'},
  };
  for (const auto& c : cases) EXPECT_EQ(UnicodeToCp437(c.u), c.code) << std::hex << uint32_t(c.u);
}

}  // namespace
}  // namespace zob
