#include "base/word_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zob {
namespace {

TEST(WrapMessageTest, MoreThanAHundredLinesKeepTheRest) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "x~";
  std::string rest;
  for (int i = 0; i < 50; ++i) rest += "x~";
  const WrappedMessage wrapped = WrapMessage(text, 20);
  EXPECT_EQ(wrapped.lines.size(), 100u);
  EXPECT_EQ(wrapped.rest, rest);
}

TEST(WrapMessageTest, Cases) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"one~two", 20, {"one", "two"}},
      {"one~", 20, {"one"}},
      {"~~a", 20, {"", "", "a"}},
      {"", 20, {""}},
      {"a  b   c", 20, {"a b c"}},
      {std::string(19, 'a') + " b", 20, {std::string(19, 'a') + " ", "b"}},
      // A word longer than the line is broken at the width.
      {std::string(30, 'w'), 20, {std::string(20, 'w'), std::string(10, 'w')}},
      {"ab " + std::string(45, 'w') + " cd",
       20,
       {"ab ", std::string(20, 'w'), std::string(20, 'w'), std::string(5, 'w') + " cd"}},
      {"|" + std::string(25, 'w') + "|",
       20,
       {"|" + std::string(20, 'w') + "|", "|" + std::string(5, 'w') + "|"}},
      {"aaa |bbb| ccc", 20, {"aaa |bbb| ccc"}},
      {"aaaa |bbbbbbbb cccccccccc dd| eee", 20, {"aaaa |bbbbbbbb |", "|cccccccccc dd| eee"}},
      // A "~" that fits ends the piece even after several words.
      {"ab cd~ef", 20, {"ab cd", "ef"}},
      // A word followed by "~" that does not fit still breaks there.
      {std::string(15, 'a') + " bbbbbbbb~ccc", 20, {std::string(15, 'a') + " ", "bbbbbbbb", "ccc"}},
      // A highlight open at a "~" goes on on the next line.
      {"|aaa~bbb| c", 20, {"|aaa|", "|bbb| c"}},
  };
  for (const auto& c : cases) {
    const WrappedMessage wrapped = WrapMessage(c.text, c.width);
    EXPECT_EQ(wrapped.lines, c.lines) << c.text;
    EXPECT_EQ(wrapped.rest, "");
  }
}

}  // namespace
}  // namespace zob
