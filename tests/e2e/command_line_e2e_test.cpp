// The command line through the real program: the two early ends (help and
// missing drive letters) with their screens and exit codes, --help and
// --version, and the configuration block in the built executable.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/harness.h"

namespace zobtest {
namespace {

std::string Line(int n) { return std::string(static_cast<size_t>(n), static_cast<char>(196)); }

class EarlyEnd : public ::testing::Test {
 protected:
  Options Opts(std::vector<std::string> args) {
    Options o;
    o.args = std::move(args);
    o.cwd = dir;
    return o;
  }
  std::string dir = MakeTempDir("zob-cmdline");
};

TEST_F(EarlyEnd, HelpScreenStaysUnderTheTitleBarAndExits99) {
  Pty pty(Opts({"/?"}));
  ASSERT_TRUE(pty.WaitForText("Command   Meaning")) << pty.ScreenText();
  EXPECT_EQ(pty.WaitExit(), 99);
  // After the end the terminal shows its normal screen: the texts are still there.
  pty.Pump(100);
  const std::string lines[] = {
      "Command   Meaning",
      Line(8) + "  " + Line(58),
      "#         Number of tapes (must be first item on command line)",
      std::string(13, ' ') + Line(2) + " Defaults to 3 or previous number used",
      "/? or /H  Help (this screen)",
      "/A        Append to end of tape (tapes are normally over-written)",
      "/Dxy      Back-up drives x through y only",
      "/M        Modified files only",
      "/Nxy      No disk statistics; Back-up drives x through y only",
  };
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pty.RowText(4 + i).substr(0, lines[i].size()), lines[i]) << pty.ScreenText();
  }
  EXPECT_NE(pty.RowText(1).find("Spoolwise"), std::string::npos) << pty.ScreenText();
  EXPECT_EQ(pty.CellAt(4, 1).attr, 0x30);  // black on cyan
  // Nothing was read or written in the current directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(EarlyEnd, MissingDriveLettersExit99) {
  for (const char* sw : {"/D", "/n"}) {
    SCOPED_TRACE(sw);
    Pty pty(Opts({"5", sw}));
    std::string upper = std::string(sw) == "/n" ? "/N" : sw;
    std::string msg = upper + " switch was used, but no hard disk drives were specified.";
    ASSERT_TRUE(pty.WaitForText(msg)) << pty.ScreenText();
    EXPECT_EQ(pty.WaitExit(), 99);
    pty.Pump(100);
    EXPECT_EQ(pty.RowText(5).substr(0, msg.size()), msg) << pty.ScreenText();
    EXPECT_NE(pty.RowText(1).find("Spoolwise"), std::string::npos);
    EXPECT_EQ(pty.CellAt(5, 1).attr & 0x0F, 15);
  }
}

// Runs the binary with one argument outside a terminal; its standard output
// and exit code.
std::pair<std::string, int> RunPlain(const std::string& arg) {
  std::string cmd = std::string(ZOB_BINARY) + " " + arg + " </dev/null 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(PlainTexts, HelpAndVersionPrintOnStandardOutput) {
  auto [help, helpCode] = RunPlain("--help");
  EXPECT_EQ(helpCode, 0);
  for (const char* part : {"/Dxy", "/Nxy", "/T", "ZOB.CMD", "LastArc.dt", "fkey.lst", "ZOB.DRV", "D: /home",
                           "ZOB_DRIVES", "ZOB_QUIET", "ZOB_NO_MOUSE", "NO_COLOR", "99", "128"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  EXPECT_EQ(help.find('\x1b'), std::string::npos);  // no screen taken over

  auto [version, versionCode] = RunPlain("--version");
  EXPECT_EQ(versionCode, 0);
  EXPECT_EQ(version, "Spoolwise 1.4\n");
}

TEST(PlainTexts, HelpAndVersionInsideATerminalToo) {
  Options o;
  o.args = {"--version"};
  Pty pty(o);
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_NE(pty.Output().find("Spoolwise 1.4"), std::string::npos);
  EXPECT_EQ(pty.Output().find("\x1b[?1049h"), std::string::npos);  // no alternate screen
}

size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

TEST(ConfigurationBlock, StoredWholeExactlyOnceInTheExecutable) {
  std::string binary = ReadFile(ZOB_BINARY);
  ASSERT_GT(binary.size(), 10000u);
  std::string marker = std::string("~zob") + "Cfg~";
  std::string filler;
  for (int i = 0; i < 15; ++i) filler += "$%";
  EXPECT_EQ(Count(binary, marker), 1u);
  size_t at = binary.find(marker);
  ASSERT_NE(at, std::string::npos);
  std::string block = binary.substr(at, 43);
  EXPECT_EQ(block.substr(0, 38), marker + filler);
  for (size_t i = 38; i < 43; ++i) EXPECT_TRUE(block[i] >= '0' && block[i] <= '9') << block;
}

}  // namespace
}  // namespace zobtest
