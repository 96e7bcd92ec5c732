/*
 * Checks the small helpers for day numbers, month lengths, integer limits, argument trimming and
 * file lookup along PATH. Most tests run a table of inputs through direct calls. The lookup tests
 * need real files, so their fixture builds a temporary tree and changes the process's working
 * directory and PATH, then puts both back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/small_utils.h"

namespace zob {
namespace {

// The expected numbers fit 365.25 days a year from 1992, rounded, plus the day of the year: 1995
// gives 1095.75, so 1096 + 1 = 1097. Through the rounding 12-31-1992 and 01-01-1993 share 366.
// Years out of range take its ends: 1980 counts as 1992 and 2100 as 2078.
TEST(DateToDaysTest, DayNumbers) {
  struct Case {
    const char* date;
    int days;
  };
  const Case cases[] = {
      {"01-01-1992", 1},
      {"12-31-1992", 366},
      {"01-01-1993", 366},
      {"01-01-1994", 731},
      {"12-31-1994", 1095},
      {"01-01-1995", 1097},
      {"02-29-1996", 1521},
      {"03-01-1996", 1522},
      {"02-28-1997", 1885},
      {"03-01-1997", 1886},
      {"01-01-1980", 1},
      {"12-31-2100", DateToDays("12-31-2078")},
      {"", 0},
      {"garbage!!", 0},
      {" 3- 4-2000", DateToDays("03-04-2000")},
      {"3-4-2000", 2980},  // month "3-" is 3, day "-2" is -2: 2922 + 31 + 29 - 2
  };
  for (const auto& c : cases) EXPECT_EQ(DateToDays(c.date), c.days) << c.date;
  // Later dates never get smaller numbers.
  EXPECT_LT(DateToDays("06-15-2024"), DateToDays("06-16-2024"));
  EXPECT_LT(DateToDays("12-31-2023"), DateToDays("01-02-2024"));
}

TEST(DateToDaysTest, MonthLengths) {
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(DaysInMonth(m, 1), lengths[m - 1]) << m;
  // The second argument fits years counted from 1992: 0 and 8 are leap years like 1992 and 2000,
  // 86 is none, like 2078.
  EXPECT_EQ(DaysInMonth(2, 0), 29);
  EXPECT_EQ(DaysInMonth(2, 8), 29);
  EXPECT_EQ(DaysInMonth(2, 86), 28);
}

TEST(MinMaxTest, LargerAndSmaller) {
  EXPECT_EQ(MaxInt(3, 3), 3);
  EXPECT_EQ(MinInt(3, 3), 3);
  EXPECT_EQ(MaxInt(-1, 2), 2);
  EXPECT_EQ(MinInt(-1, 2), -1);
}

// Blanks go from both ends, NULs only from the back, and a last 0xFF then becomes a NUL. The order
// shows in "C", 0xFF, NUL: the old NUL is cut first, so the one made from 0xFF stays.
TEST(TrimCommandArgTest, Cases) {
  using namespace std::string_literals;
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"   ", ""},     {"", ""},          {"\xFF", "\0"s},      {" \0\0"s, ""},   {"  C  ", "C"},
      {"C\0\0"s, "C"}, {"C\xFF", "C\0"s}, {"C\xFF\0"s, "C\0"s}, {"\0C"s, "\0C"s}, {"a b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimCommandArg(c.in), c.out) << testing::PrintToString(c.in);
}

class FindOnPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zob-path-XXXXXX";
    root = ::mkdtemp(tmpl);
    // The system reports the working directory with symbolic links resolved, so root is resolved
    // too; otherwise a linked /tmp would make the expected paths differ.
    root = std::filesystem::canonical(root).string();
    old = std::filesystem::current_path();
    if (const char* p = std::getenv("PATH")) oldPath = p;
    for (const char* d : {"cwd", "one", "two", "empty"}) std::filesystem::create_directory(root + "/" + d);
    std::filesystem::current_path(root + "/cwd");
  }
  void TearDown() override {
    // Leave the tree before it is removed, or the process would stand in a deleted directory.
    std::filesystem::current_path(old);
    if (oldPath)
      ::setenv("PATH", oldPath->c_str(), 1);
    else
      ::unsetenv("PATH");
    std::filesystem::remove_all(root);
  }
  void Touch(const std::string& dir, const std::string& name) {
    std::ofstream(root + "/" + dir + "/" + name) << "x";
  }

  std::string root;
  std::filesystem::path old;
  // Empty when PATH was not set at all, which TearDown must tell apart from a PATH set to "".
  std::optional<std::string> oldPath;
};

TEST_F(FindOnPathTest, SearchOrder) {
  Touch("cwd", "here");
  Touch("one", "both");
  Touch("two", "both");
  Touch("two", "second");
  std::filesystem::create_directory(root + "/one/adir");  // a directory is no file
  Touch("two", "adir");
  struct Case {
    std::string path, file, want;
  };
  const std::string one = root + "/one", two = root + "/two", cwd = root + "/cwd/";
  const Case cases[] = {
      {one + ":" + two, "here", cwd},  // the current directory first
      {one + ":" + two, "both", one + "/"},
      {one + "/:" + two, "both", one + "/"},  // no second "/"
      {one + ":" + two, "second", two + "/"},
      {one + ":" + two, "adir", two + "/"},
      {one + ":" + two, "nowhere", ""},
      {"", "here", cwd},
      {"", "both", ""},  // an empty search path: the current directory only
      {one + ":", "here", cwd},
      {one + ":", "nowhere", ""},
      {"::" + two, "second", two + "/"},  // empty entries are the current directory
      {root + "/missing:" + two, "second", two + "/"},
  };
  for (const auto& c : cases) {
    ::setenv("PATH", c.path.c_str(), 1);
    EXPECT_EQ(FindOnPath(c.file), c.want) << c.path << " / " << c.file;
  }
  ::unsetenv("PATH");
  // An unset PATH acts like an empty one: only the current directory is searched, so "both" in one
  // and two is not found.
  EXPECT_EQ(FindOnPath("here"), cwd);
  EXPECT_EQ(FindOnPath("both"), "");
}

}  // namespace
}  // namespace zob
