// The disk window through the real program on the machine's own file
// systems, which are far larger than four digits of megabytes: every figure
// stays in its columns and inside the window's frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

const char* kCommandFile =
    "TAPESW   Demo Tape\r\n"
    "echo verify %d\r\necho unused\r\necho unused\r\necho check\r\n"
    "echo backup %s %d\r\necho append %s %d\r\necho modified %s %d\r\necho modified-append %s %d\r\n";

constexpr char kVertical = '\xB3';

class DiskWindowFigures : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("zob-figures");
    WriteFile(dir + "/ZOB.CMD", kCommandFile);
  }
  void TearDown() override { fs::remove_all(dir); }
  Options Opts(const std::string& map) {
    WriteFile(dir + "/drives.map", map);
    Options o;
    o.cwd = dir;
    o.env = {"ZOB_DRIVES=" + dir + "/drives.map"};
    return o;
  }
  void Start(Pty& pty) {
    ASSERT_TRUE(pty.WaitForText("Next to verify")) << pty.ScreenText();
    pty.Settle();
  }
  std::string dir;
};

// A figure of six places (blanks, digits, a point, ending in a digit) and a
// unit, Mb, Gb or Tb.
bool IsFigure(const std::string& text) {
  if (text.size() != 8 || text[7] != 'b' || std::string("MGT").find(text[6]) == std::string::npos)
    return false;
  for (size_t i = 0; i < 6; ++i)
    if (std::string(" 0123456789.-").find(text[i]) == std::string::npos) return false;
  return text[5] >= '0' && text[5] <= '9';
}

// Three figures in columns 12 to 37, a blank between.
bool AreRowFigures(const std::string& text) {
  return text.size() == 26 && IsFigure(text.substr(0, 8)) && text[8] == ' ' && IsFigure(text.substr(9, 8)) &&
         text[17] == ' ' && IsFigure(text.substr(18, 8));
}

TEST_F(DiskWindowFigures, TwelveLargeDrivesKeepToTheirColumns) {
  std::string map;
  for (char letter = 'C'; letter <= 'N'; ++letter) map += std::string(1, letter) + ": /\n";
  Pty pty(Opts(map));
  Start(pty);
  for (int row = 7; row <= 18; ++row) {
    const std::string text = pty.RowText(row);
    EXPECT_TRUE(AreRowFigures(text.substr(11, 26))) << row << ": " << text;
    EXPECT_EQ(text[36], 'b') << row;                        // the free figure ends in column 37
    EXPECT_EQ(text[37], kVertical) << row << ": " << text;  // the frame stands
    if (row <= 15) {
      EXPECT_EQ(text[41], kVertical) << row << ": " << text;  // and the tape window's
    }
  }
  const std::string total = pty.RowText(20);
  EXPECT_EQ(total.substr(4, 5), "TOTAL");
  EXPECT_TRUE(AreRowFigures(total.substr(11, 26))) << total;
  EXPECT_EQ(total[37], kVertical) << total;
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

}  // namespace
}  // namespace zobtest
