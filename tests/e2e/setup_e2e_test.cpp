// The set-up walk through the real program, against a copy of the built zob
// in a scratch directory that comes first on PATH: the copy's configuration
// block is what a save changes and what the next start of the copy reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

const std::string kDown = "\x1b[B";
const std::string kDel = "\x1b[3~";

std::string CommandFile(int sections) {
  const char* names[] = {"Alpha Tape", "Beta Backup", "Gamma", "Delta", "Epsilon",
                         "Zeta",       "Eta",         "Theta", "Iota",  "Kappa Ten"};
  std::string text;
  for (int i = 0; i < sections; ++i) {
    text += std::string("TAPESW   ") + names[i] + "\r\n";
    for (int line = 1; line <= 8; ++line) text += "echo line " + std::to_string(line) + "\r\n";
  }
  return text;
}

// The 43 bytes of the block, found by its marker.
std::string Block(const std::string& path) {
  const std::string bytes = ReadFile(path);
  const size_t at = bytes.find("~zobCfg~");
  if (at == std::string::npos || at + 43 > bytes.size()) return {};
  EXPECT_EQ(bytes.find("~zobCfg~", at + 1), std::string::npos) << "the block is stored once";
  return bytes.substr(at, 43);
}
std::string Values(const std::string& path) { return Block(path).substr(38); }

class SetupWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeTempDir("zob-setup");
    bin = root + "/bin";
    work = root + "/work";
    fs::create_directories(bin);
    fs::create_directories(work + "/c");
    copy = bin + "/zob";
    fs::copy_file(ZOB_BINARY, copy);
    ::chmod(copy.c_str(), 0755);
    original = ReadFile(copy);
    WriteFile(work + "/ZOB.CMD", CommandFile(3));
    WriteFile(work + "/drives.map", "C: c\n");
    const char* path = std::getenv("PATH");
    pathEnv = "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin");
  }
  void TearDown() override { fs::remove_all(root); }
  Options Opts(const std::string& binary) {
    Options o;
    o.binary = binary;
    o.cwd = work;
    o.env = {pathEnv, "ZOB_DRIVES=" + work + "/drives.map"};
    return o;
  }
  void Start(Pty& pty) {
    ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel")) << pty.ScreenText();
    ASSERT_TRUE(pty.WaitForText("Tape Window")) << pty.ScreenText();
    pty.Settle();
  }
  // Sends keys and waits until the screen has taken them.
  void Keys(Pty& pty, const std::string& keys) {
    pty.Send(keys);
    pty.Settle();
  }
  void OpenSetup(Pty& pty) {
    pty.Send("s");
    ASSERT_TRUE(pty.WaitForText("ZOB Set-up")) << pty.ScreenText();
    pty.Settle();
  }
  // The walk with the given keys for each item; waits for each dialog.
  void Walk(Pty& pty, const std::string& software, const std::string& type, const std::string& sets,
            const std::string& schedule) {
    OpenSetup(pty);
    Keys(pty, software);
    ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
    Keys(pty, type);
    Keys(pty, sets);
    ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
    Keys(pty, schedule);
  }
  std::string root, bin, work, copy, original, pathEnv;
};

TEST_F(SetupWalk, EnterThroughEveryItemSavesAllFourValues) {
  ASSERT_EQ(Values(copy), "61901");
  {
    Pty pty(Opts(copy));
    Start(pty);
    // the lists open on the current values (tape type 19)
    Walk(pty, kDown + "\r", kDown + kDown + "\r", "5\r", kDown + "\r");
    // the back-up window shows the new values at once
    ASSERT_TRUE(pty.WaitForTextAt(20, 66, "Beta Backup")) << pty.ScreenText();
    EXPECT_EQ(pty.RowText(21).substr(76 - 16, 16), "DC-6250 (250 Mb)");
    EXPECT_EQ(pty.RowText(10).find("ZOB Set-up"), std::string::npos);
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99);
  }
  EXPECT_EQ(Values(copy), "42112");
  // the patched copy differs in those bytes only
  const std::string patched = ReadFile(copy);
  ASSERT_EQ(patched.size(), original.size());
  size_t differ = 0;
  for (size_t i = 0; i < patched.size(); ++i) differ += patched[i] != original[i];
  EXPECT_LE(differ, 5u);
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // a new start of the copy begins with them
  Pty again(Opts(copy));
  Start(again);
  EXPECT_EQ(again.RowText(20).substr(76 - 11, 11), "Beta Backup");
  EXPECT_EQ(again.RowText(11).substr(46, 1), "5");  // five sets
  EXPECT_EQ(again.RowText(12).substr(42, 34), std::string(34, '\xC4'));
  OpenSetup(again);
  EXPECT_EQ(again.RowText(12).substr(67, 1), "5");
  EXPECT_EQ(again.RowText(14).substr(68 - 12, 12), "Every Monday");
  again.Send("\x1b");
  again.Settle();
  again.Send("\x1b");
  EXPECT_EQ(again.WaitExit(), 99);
}

TEST_F(SetupWalk, EscInTheTapeTypeListKeepsTheSoftwareAndSavesNothing) {
  Pty pty(Opts(copy));
  Start(pty);
  OpenSetup(pty);
  Keys(pty, kDown + kDown + "\r");
  ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
  pty.Send("\x1b");
  ASSERT_TRUE(pty.WaitForTextAt(20, 72, "Gamma")) << pty.ScreenText();
  pty.Settle();
  EXPECT_EQ(pty.RowText(21).substr(76 - 16, 16), "DC-600A (120 Mb)");
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
  EXPECT_TRUE(ReadFile(copy) == original);
}

TEST_F(SetupWalk, TheNumberFieldRefusesZeroEightNineAndEmpty) {
  Pty pty(Opts(copy));
  Start(pty);
  OpenSetup(pty);
  Keys(pty, "\r");
  ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
  Keys(pty, "\r");
  for (const std::string& refused :
       {std::string("0\r"), std::string("8\r"), std::string("9\r"), kDel + "\r"}) {
    SCOPED_TRACE(refused);
    Keys(pty, refused);
    EXPECT_EQ(pty.ScreenText().find("Back-up Schedule"), std::string::npos);
    EXPECT_EQ(pty.RowText(12).substr(67, 1), "7");  // opened again with the old value
  }
  Keys(pty, "2\r");
  ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
  Keys(pty, "\r");
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
  EXPECT_EQ(Values(copy), "11901");
}

// A terminal has no speaker: the refused keys of the number field ring its
// bell, and the windows' clicks stay silent.
TEST_F(SetupWalk, RefusedKeysInTheNumberFieldRingTheBell) {
  auto bells = [](const Pty& p) { return std::count(p.Output().begin(), p.Output().end(), '\a'); };
  // Waits for the bells (a loaded machine may take its time), then a while
  // longer for any that should not come.
  auto waitForBells = [&](Pty& p, long n) {
    for (int waited = 0; bells(p) < n && waited < 5000; waited += 20) p.Pump(20);
    p.Settle();
    return bells(p);
  };
  Pty pty(Opts(copy));
  Start(pty);
  const auto atStart = bells(pty);
  OpenSetup(pty);
  Keys(pty, "\r");
  ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
  Keys(pty, "\r");
  EXPECT_EQ(bells(pty), atStart);  // windows and menus opened without a sound
  pty.Send("x");                   // not a digit
  EXPECT_EQ(waitForBells(pty, atStart + 1), atStart + 1);
  pty.Send("56");  // the field holds one character
  EXPECT_EQ(waitForBells(pty, atStart + 2), atStart + 2);
  Keys(pty, "\r");
  ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
  Keys(pty, "\x1b");
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

// Alt with a key the PC has no code for (here "!") ends the number field
// like any Alt combination: the number is taken and the schedule follows.
TEST_F(SetupWalk, AnAltCombinationEndsTheNumberField) {
  Pty pty(Opts(copy));
  Start(pty);
  OpenSetup(pty);
  Keys(pty, "\r");
  ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
  Keys(pty, "\r");
  Keys(pty, "3");
  pty.Send("\x1b!");
  ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
  pty.Settle();
  Keys(pty, "\r");
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
  EXPECT_EQ(Values(copy).substr(0, 1), "2");  // three sets: the highest set index is 2
}

TEST_F(SetupWalk, TwoSavesInOneRun) {
  {
    Pty pty(Opts(copy));
    Start(pty);
    Walk(pty, "\r", "\r", "3\r", "\r");
    ASSERT_TRUE(pty.WaitForTextAt(11, 47, "M")) << pty.ScreenText();  // three sets in the window
    Walk(pty, kDown + "\r", kDown + "\r", "6\r", kDown + kDown + "\r");
    ASSERT_TRUE(pty.WaitForTextAt(21, 61, "DC-6150 (150 Mb)")) << pty.ScreenText();
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99);
  }
  EXPECT_EQ(Values(copy), "52022");
  Pty again(Opts(copy));
  Start(again);
  EXPECT_EQ(again.RowText(20).substr(76 - 11, 11), "Beta Backup");
  again.Send("\x1b");
  EXPECT_EQ(again.WaitExit(), 99);
}

TEST_F(SetupWalk, NoZobOnThePath) {
  // The running copy is gone, so the save looks along the path.
  fs::create_directories(root + "/empty");
  Options o = Opts(copy);
  o.env[0] = "PATH=" + root + "/empty";
  Pty pty(o);
  Start(pty);
  fs::remove(copy);
  Walk(pty, "\r", kDown + "\r", "4\r", "\r");
  ASSERT_TRUE(pty.WaitForText("Couldn't find zob in your path!")) << pty.ScreenText();
  pty.Settle();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForTextAt(21, 61, "DC-6150 (150 Mb)")) << pty.ScreenText();
  pty.Settle();
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
  EXPECT_TRUE(fs::is_empty(root + "/empty"));
}

TEST_F(SetupWalk, ADifferentZobInTheCurrentDirectoryIsFoundFirst) {
  std::string other = original;
  const size_t at = other.find("~zobCfg~");
  ASSERT_NE(at, std::string::npos);
  other.replace(at + 38, 5, "21902");
  WriteFile(work + "/zob", other, 0755);
  Pty pty(Opts(copy));
  Start(pty);
  // The running copy is gone, so the save looks along the path.
  fs::remove(copy);
  Walk(pty, "\r", "\r", "4\r", "\r");
  EXPECT_EQ(pty.WaitExit(), 0);
  // printed where the cursor stood, so it may run over the end of a row
  std::string joined;
  for (int row = 1; row <= 25; ++row) joined += pty.RowText(row);
  EXPECT_NE(joined.find("Couldn't find configuration in EXE file!"), std::string::npos) << pty.ScreenText();
  EXPECT_TRUE(ReadFile(work + "/zob") == other);
}

// The block keeps the tape software in one digit: the list offers the nine
// programs it can save, and the ninth is saved.
TEST_F(SetupWalk, OnlyTheTapeSoftwareTheBlockCanStoreIsOffered) {
  WriteFile(work + "/ZOB.CMD", CommandFile(10));
  {
    Pty pty(Opts(copy));
    Start(pty);
    OpenSetup(pty);
    EXPECT_TRUE(pty.WaitForText("Iota")) << pty.ScreenText();
    EXPECT_EQ(pty.ScreenText().find("Kappa Ten"), std::string::npos) << pty.ScreenText();
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += kDown;  // past the ninth: it stays there
    Keys(pty, nine + "\r");
    ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
    Keys(pty, "\r");
    Keys(pty, "4\r");
    ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
    Keys(pty, "\r");
    ASSERT_TRUE(pty.WaitForTextAt(20, 73, "Iota")) << pty.ScreenText();
    EXPECT_EQ(pty.ScreenText().find("Error matching lengths"), std::string::npos) << pty.ScreenText();
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99);
  }
  EXPECT_EQ(Values(copy).substr(4, 1), "9");
}

// Only an item's own cells choose it: a click on the menu's right frame or
// on its shadow beside the "Weekly" row chooses nothing.
TEST_F(SetupWalk, AClickBesideThePopUpMenuChoosesNothing) {
  Pty pty(Opts(copy));
  Start(pty);
  Walk(pty, "\r", "\r", "4\r", "");
  ASSERT_TRUE(pty.WaitForTextAt(10, 16, "Weekly full back-up")) << pty.ScreenText();
  for (int col : {36, 37}) {
    pty.Click(10, col);
    pty.Settle();
    EXPECT_TRUE(pty.WaitForText("Back-up Schedule", 200)) << col << "\n" << pty.ScreenText();
  }
  pty.Send("\x1b");
  pty.Settle();
  EXPECT_EQ(pty.ScreenText().find("Back-up Schedule"), std::string::npos) << pty.ScreenText();
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
  EXPECT_EQ(Values(copy), "61901") << "nothing was chosen, nothing saved";
}

// The cartridges of later years stand after the old list's last entry and
// keep their two-digit index through a save and a new start.
TEST_F(SetupWalk, TheLastCartridgeOfTheListIsSavedByItsIndex) {
  {
    Pty pty(Opts(copy));
    Start(pty);
    OpenSetup(pty);
    Keys(pty, "\r");
    ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
    Keys(pty, "\x1b[F");  // End
    ASSERT_TRUE(pty.WaitForText("LTO-9 (17166137 Mb)")) << pty.ScreenText();
    EXPECT_NE(pty.ScreenText().find("LTO-8 (11444091 Mb)"), std::string::npos) << pty.ScreenText();
    Keys(pty, "\r");
    Keys(pty, "5\r");
    ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
    Keys(pty, "\r");
    ASSERT_TRUE(pty.WaitForTextAt(21, 58, "LTO-9 (17166137 Mb)")) << pty.ScreenText();
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99);
  }
  EXPECT_EQ(Values(copy), "44101");
  Pty again(Opts(copy));
  Start(again);
  EXPECT_EQ(again.RowText(21).substr(76 - 19, 19), "LTO-9 (17166137 Mb)");
  again.Send("\x1b");
  EXPECT_EQ(again.WaitExit(), 99);
}

}  // namespace
}  // namespace zobtest
