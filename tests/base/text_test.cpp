/*
 * Checks three text helpers, for reading a number, grouping digits and splitting lines, each
 * against literal inputs.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zob {
namespace {

// Digits count only from the very first character, so a blank or a sign gives 0.
TEST(Text, LeadingNumber) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"", 0}, {"x1", 0}, {"7", 7}, {"042", 42}, {"12ab3", 12}, {" 5", 0}, {"-3", 0}};
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

TEST(Text, WithCommas) {
  const struct {
    uint64_t n;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"}};
  for (const auto& c : cases) EXPECT_EQ(WithCommas(c.n), c.text) << c.n;
}

// A final newline opens no extra line, inner empty lines stay, and "\r" is kept.
TEST(Text, SplitLines) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(SplitLines(""), Lines{});
  EXPECT_EQ(SplitLines("a"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\n"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\r\n\nb"), (Lines{"a\r", "", "b"}));
}

}  // namespace
}  // namespace zob
