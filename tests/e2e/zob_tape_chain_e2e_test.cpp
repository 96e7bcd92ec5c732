// A file restored by name comes from the newest back-up of its drive as
// the chain of back-ups makes it: the modified back-up when it holds the
// file, else the full back-up it builds on (on this cartridge or another),
// and nothing when the file was deleted before the newest back-up.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

class ZobTapeChain : public ZobTape {
 protected:
  // Two full back-ups of a drive on one cartridge are told apart by their
  // dates, which are kept to the second.
  static void NextSecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

  int RestoreName(const std::string& name, std::string& out, std::vector<std::string> extra = {},
                  std::vector<std::string> env = {}) {
    std::vector<std::string> args = {"restore", "--drive", "C", "--to", dir + "/r"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--");
    args.push_back(name);
    return Tape(args, &out, env);
  }
  // The archive list --all gives a name (as list shows it) in its line;
  // -1 when no line shows the name.
  static int ArchiveOf(const std::string& listing, const std::string& name) {
    for (std::string l : Lines(listing)) {
      while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
      if (!l.ends_with("  " + name)) continue;
      const size_t digit = l.find_first_not_of(' ');
      if (digit == std::string::npos || !std::isdigit(static_cast<unsigned char>(l[digit]))) continue;
      return std::stoi(l.substr(digit));
    }
    return -1;
  }
  std::string Restored(const std::string& rel) {
    const std::string p = dir + "/r/" + rel;
    return fs::exists(p) ? ReadFile(p) : "(not restored)";
  }
};

TEST_F(ZobTapeChain, AFileUnchangedSinceTheFullBackUpIsRestoredFromIt) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  WriteFile(c + "/letters/letter5.txt", "changed\n");
  ASSERT_EQ(Tape({"backup", "--modified", "--append", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(Archives("set-1").size(), 2u);

  EXPECT_EQ(RestoreName("./letters/letter9.txt", out), 0) << out;
  EXPECT_EQ(Restored("letters/letter9.txt"), ReadFile(c + "/letters/letter9.txt"));
  EXPECT_TRUE(Has(out, "./letters/letter9.txt from archive 1, full back-up of ")) << out;

  EXPECT_EQ(RestoreName("./letters/letter5.txt", out), 0) << out;
  EXPECT_EQ(Restored("letters/letter5.txt"), "changed\n");
  EXPECT_TRUE(Has(out, "./letters/letter5.txt from archive 2, modified files back-up of ")) << out;
}

// Set 1 holds the full back-up; the Modified Files cartridge holds two
// modified back-ups made after it, each of everything changed since it.
class ZobTapeChainOfTwoCartridges : public ZobTapeChain {
 protected:
  void SetUp() override {
    ZobTapeChain::SetUp();
    std::string out;
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
    WriteFile(c + "/letters/letter1.txt", "first change\n");
    WriteFile(c + "/letters/letter3.txt", "changed before the first modified back-up\n");
    WriteFile(c + "/new.txt", "new before the first modified back-up\n");
    fs::remove(c + "/letters/letter2.txt");
    Tape({"insert", "modified"});
    ASSERT_EQ(Tape({"backup", "--modified", "C", "8"}, &out), 0) << out;
    WriteFile(c + "/letters/letter1.txt", "second change\n");
    WriteFile(c + "/letters/letter6.txt", "changed after the first modified back-up\n");
    fs::remove(c + "/letters/letter3.txt");
    fs::remove(c + "/letters/letter4.txt");
    ASSERT_EQ(Tape({"backup", "--modified", "--append", "C", "8"}, &out), 0) << out;
    ASSERT_EQ(Archives("modified").size(), 2u);
  }
};

TEST_F(ZobTapeChainOfTwoCartridges, EachNameComesFromTheBackUpThatHoldsItsNewestCopy) {
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    const char* from;
  } cases[] = {
      {"changed twice", "letters/letter1.txt", "second change\n",
       "from archive 2, modified files back-up of "},
      {"changed once", "letters/letter6.txt", "changed after the first modified back-up\n",
       "from archive 2, modified files back-up of "},
      {"new", "new.txt", "new before the first modified back-up\n",
       "from archive 2, modified files back-up of "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::string out;
    EXPECT_EQ(RestoreName(std::string("./") + k.file, out), 0) << out;
    EXPECT_EQ(Restored(k.file), k.content);
    EXPECT_TRUE(Has(out, std::string("./") + k.file + " " + k.from)) << out;
  }
}

TEST_F(ZobTapeChainOfTwoCartridges, ADeletedNameIsNotRestoredAndAnOlderCopyIsNamed) {
  struct Case {
    const char* why;
    const char* file;
    const char* olderCopy;
  } cases[] = {
      {"deleted after the first modified back-up held it", "letters/letter3.txt",
       "an older copy is in archive 1 (modified files back-up of "},
      {"deleted after the first modified back-up", "letters/letter4.txt",
       "an older copy may be in the full back-up of "},
      {"deleted before the first modified back-up", "letters/letter2.txt",
       "an older copy may be in the full back-up of "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.why);
    std::string out;
    EXPECT_EQ(RestoreName(std::string("./") + k.file, out), 1) << out;
    EXPECT_EQ(Restored(k.file), "(not restored)");
    EXPECT_TRUE(Has(out, std::string("./") + k.file + " was deleted before archive 2")) << out;
    EXPECT_TRUE(Has(out, k.olderCopy)) << out;
  }

  // Asked for from the back-up that still held it.
  std::string out;
  EXPECT_EQ(RestoreName("./letters/letter3.txt", out, {"--archive", "1"}), 0) << out;
  EXPECT_EQ(Restored("letters/letter3.txt"), "changed before the first modified back-up\n");
  EXPECT_TRUE(Has(out, "./letters/letter3.txt from archive 1, modified files back-up of ")) << out;
}

TEST_F(ZobTapeChainOfTwoCartridges, AnUnchangedFileNamesTheCartridgeToInsertOrTheChangerLoadsIt) {
  const std::string original = "Letter 7\n" + std::string(7 * 300, 'x');
  std::string out;
  EXPECT_EQ(RestoreName("./letters/letter7.txt", out), 1) << out;
  EXPECT_EQ(Restored("letters/letter7.txt"), "(not restored)");
  EXPECT_TRUE(Has(out, "insert cartridge set-1")) << out;
  EXPECT_EQ(Lines(ReadFile(tape + "/slot")), std::vector<std::string>{"modified"});

  EXPECT_EQ(RestoreName("./letters/letter7.txt", out, {}, {"ZOB_TAPE_CHANGER=1"}), 0) << out;
  EXPECT_EQ(Restored("letters/letter7.txt"), original);
  EXPECT_TRUE(Has(out, "Cartridge set-1 loaded by the changer")) << out;
  EXPECT_TRUE(Has(out, "./letters/letter7.txt from archive 1, full back-up of ")) << out;
}

// Without --drive a name is looked for in the chain of every drive the
// cartridge holds: found in one of them, it is restored from there and the
// restore succeeds; found in none, each place looked in is named.
TEST_F(ZobTapeChain, WithoutADriveEachNameIsLookedForInEveryDrivesChain) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(Tape({"backup", "--append", "D", "1"}, &out), 0) << out;
  WriteFile(c + "/letters/letter5.txt", "changed\n");
  WriteFile(d + "/photos/2026/second.raw", "another picture\n");
  ASSERT_EQ(Tape({"backup", "--modified", "--append", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(Tape({"backup", "--modified", "--append", "D", "1"}, &out), 0) << out;
  ASSERT_EQ(Archives("set-1").size(), 4u);

  struct Case {
    const char* name;
    const char* file;  // under --to, in the folder of its drive
    const char* from;
  } cases[] = {
      {"./letters/letter3.txt", "C/letters/letter3.txt", "from archive 1, full back-up of "},
      {"./photos/2026/picture.raw", "D/photos/2026/picture.raw", "from archive 2, full back-up of "},
      {"./photos/2026/second.raw", "D/photos/2026/second.raw", "from archive 4, modified files back-up of "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove_all(dir + "/r");
    EXPECT_EQ(Tape({"restore", "--to", dir + "/r", "--", k.name}, &out), 0) << out;
    EXPECT_TRUE(fs::exists(dir + "/r/" + k.file)) << out;
    EXPECT_TRUE(Has(out, std::string(k.name) + " " + k.from)) << out;
    EXPECT_FALSE(Has(out, "not in archive")) << out;
  }

  EXPECT_EQ(Tape({"restore", "--to", dir + "/r", "--", "./letters/letter3.txt", "./nowhere.txt"}, &out), 1)
      << out;
  EXPECT_TRUE(Has(out, "not in archives 3 and 1 (drive C:), 4 and 2 (drive D:): ./nowhere.txt")) << out;
  EXPECT_TRUE(fs::exists(dir + "/r/C/letters/letter3.txt")) << out;
}

TEST_F(ZobTapeChain, ListAllShowsTheTreeTheChainMakesEachFileWithItsArchive) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  WriteFile(c + "/letters/letter5.txt", "changed\n");
  WriteFile(c + "/new.txt", "new\n");
  fs::remove(c + "/letters/letter6.txt");
  ASSERT_EQ(Tape({"backup", "--modified", "--append", "C", "1"}, &out), 0) << out;

  ASSERT_EQ(Tape({"list", "--drive", "C", "--all"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Drive C: as archive 2, modified files back-up of ")) << out;
  struct Case {
    const char* name;
    int archive;  // -1: not in the tree
  } cases[] = {
      {"./letters/letter5.txt", 2},   {"./new.txt", 2},  {"./letters/letter9.txt", 1},
      {"./notes with blanks.txt", 1}, {"./letters/", 2}, {"./letters/letter6.txt", -1},
  };
  for (const auto& k : cases) EXPECT_EQ(ArchiveOf(out, k.name), k.archive) << k.name << "\n" << out;
}

TEST_F(ZobTapeChainOfTwoCartridges, ListAllNamesTheCartridgeOfTheUnchangedFiles) {
  std::string out;
  EXPECT_EQ(Tape({"list", "--all"}, &out), 1) << out;
  EXPECT_EQ(ArchiveOf(out, "./letters/letter1.txt"), 2) << out;
  EXPECT_EQ(ArchiveOf(out, "./letters/letter7.txt"), -1) << out;
  EXPECT_TRUE(Has(out, "are on cartridge set-1, which is not in the drive: they are not shown")) << out;
}

// A folder restored into once, then emptied: what was restored there is
// gone, so a modified back-up restored into it first needs its full one
// first, whatever the record of that earlier restore says.
TEST_F(ZobTapeChain, AModifiedBackUpRestoredFirstIntoAnEmptyFolderSaysToRestoreItsFullOneFirst) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  fs::remove_all(dir + "/r");
  NextSecond();
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;  // another full back-up, after the first
  WriteFile(c + "/letters/letter5.txt", "changed\n");
  ASSERT_EQ(Tape({"backup", "--modified", "--append", "C", "1"}, &out), 0) << out;

  EXPECT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "restore that into " + dir + "/r first")) << out;
  EXPECT_TRUE(Has(out, "(Set #1, cartridge set-1, archive 2)")) << out;
  EXPECT_FALSE(Has(out, "--force to lay it over")) << out;
  EXPECT_TRUE(fs::is_empty(dir + "/r"));
}

// A folder asked for by name is the folder of the newest back-up: what
// the modified back-up holds of it, the files it keeps unchanged from the
// full back-up, and none of those deleted before it.
TEST_F(ZobTapeChain, AFolderComesWithItsUnchangedFilesAndWithoutItsDeletedOnes) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  WriteFile(c + "/letters/letter5.txt", "changed\n");
  fs::remove(c + "/letters/letter6.txt");
  ASSERT_EQ(Tape({"backup", "--modified", "--append", "C", "1"}, &out), 0) << out;

  EXPECT_EQ(RestoreName("./letters", out), 0) << out;
  auto want = Tree(c + "/letters");
  EXPECT_EQ(Tree(dir + "/r/letters"), want) << out;
  EXPECT_TRUE(Has(out, "18 unchanged files of the folders asked for from archive 1, full back-up of "))
      << out;
}

TEST_F(ZobTapeChainOfTwoCartridges, AFolderTakesItsUnchangedFilesFromTheCartridgeTheChangerLoads) {
  std::string out;
  EXPECT_EQ(RestoreName("./letters", out), 1) << out;
  EXPECT_TRUE(Has(out, "insert cartridge set-1")) << out;
  EXPECT_EQ(Restored("letters/letter1.txt"), "second change\n");

  fs::remove_all(dir + "/r");
  EXPECT_EQ(RestoreName("./letters", out, {}, {"ZOB_TAPE_CHANGER=1"}), 0) << out;
  EXPECT_EQ(Tree(dir + "/r/letters"), Tree(c + "/letters")) << out;
}

}  // namespace
}  // namespace zobtest
