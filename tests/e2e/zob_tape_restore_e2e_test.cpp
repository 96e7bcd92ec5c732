// A file restored by name is read from its recorded place in the archive,
// alone: damage elsewhere in the archive does not stand in its way, damage
// in its own bytes fails the restore, and what cannot be read from its
// place is read from the whole archive instead, with a note saying why.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

// Bytes that do not compress, so that an archive's digest blocks lie where
// its tar stream does, compressed or not.
std::string Noise(size_t n) {
  std::string s(n, '\0');
  uint64_t x = 88172645463325252ull;
  for (auto& ch : s) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    ch = static_cast<char>(x);
  }
  return s;
}

std::string Patched(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

class ZobTapeRestore : public ZobTape {
 protected:
  void SetUp() override {
    ZobTape::SetUp();
    // Before the letters in the archive, and longer than two digest blocks.
    WriteFile(c + "/a-big.bin", Noise(9 << 20));
  }
  std::string Cartridge() { return tape + "/cartridges/set-1/"; }

  // Where a member's header is in an uncompressed archive, in blocks of
  // 512 bytes: the block that names it, with tar's magic.
  static uint64_t HeaderBlock(const std::string& archive, const std::string& name) {
    for (size_t at = 0; at + 512 <= archive.size(); at += 512)
      if (archive.compare(at, name.size() + 1, name + '\0') == 0 &&
          archive.compare(at + 257, 5, "ustar") == 0)
        return at / 512;
    ADD_FAILURE() << "no header in the archive: " << name;
    return 0;
  }
};

TEST_F(ZobTapeRestore, OneFileByNameIsReadFromItsPlaceAlone) {
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{"ZOB_TAPE_COMPRESSION=none"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(env.empty() ? "as new cartridges are written" : env.front());
    fs::remove_all(tape + "/cartridges/set-1");
    Tape({"insert", "set-1"});
    // Drive C in archives 1 and 3 (a letter changed in between), D in 2.
    WriteFile(c + "/letters/letter3.txt", "Letter 3\n");
    std::string out;
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, env), 0) << out;
    ASSERT_EQ(Tape({"backup", "D", "1"}, &out, env), 0) << out;
    WriteFile(c + "/letters/letter3.txt", "Letter 3, written again\n");
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, env), 0) << out;
    ASSERT_EQ(Archives("set-1"), (std::vector<std::string>{"0001.tar", "0002.tar", "0003.tar"}));
    const std::string archive = Cartridge() + "0003.tar", good = ReadFile(archive);
    ASSERT_EQ(good.starts_with("\x28\xb5\x2f\xfd"), env.empty()) << "zstd frames or tar";

    // The newest copy, from the latest archive of the drive.
    fs::remove_all(dir + "/r");
    ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r", "letters/letter3.txt"}, &out), 0) << out;
    EXPECT_EQ(ReadFile(dir + "/r/letters/letter3.txt"), "Letter 3, written again\n");
    EXPECT_FALSE(Has(out, "the whole archive is read")) << out;
    EXPECT_EQ(Tree(dir + "/r").size(), 2u) << "the letter and its folder only";

    // Damage before the letter, in the big file: the letter comes back
    // untouched, the archive as a whole does not.
    WriteFile(archive, Patched(good, 1 << 20, "damage"));
    fs::remove_all(dir + "/r");
    EXPECT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r", "letters/letter3.txt"}, &out), 0) << out;
    EXPECT_EQ(ReadFile(dir + "/r/letters/letter3.txt"), "Letter 3, written again\n");
    EXPECT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, "archive 3: damaged bytes in block 1 ")) << out;

    // Damage at the end of the archive, where the letter is: it fails.
    WriteFile(archive, Patched(good, good.size() - 100, "damage"));
    fs::remove_all(dir + "/r");
    EXPECT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r", "letters/letter3.txt"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, "archive 3: damaged bytes in block 3 ")) << out;
  }
}

TEST_F(ZobTapeRestore, WhatCannotBeReadFromItsPlaceIsReadWhole) {
  fs::create_hard_link(c + "/letters/letter4.txt", c + "/letters/twin.txt");
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, {"ZOB_TAPE_COMPRESSION=none"}), 0) << out;
  const std::string archive = Cartridge() + "0001.tar", good = ReadFile(archive);
  ASSERT_EQ(Tape({"list", "1"}, &out), 0) << out;
  ASSERT_TRUE(Has(out, "./letters/twin.txt link to ./letters/letter4.txt")) << out;
  struct Case {
    const char* what;
    std::vector<std::string> names;
    const char* note;  // "": none
    std::vector<std::string> restored;
  } cases[] = {
      {"a folder", {"letters"}, "", {"letters/letter0.txt", "letters/letter19.txt"}},
      {"two files",
       {"letters/letter1.txt", "letters/letter2.txt"},
       "",
       {"letters/letter1.txt", "letters/letter2.txt"}},
      // (alone, it could not be made: its data is in the other member)
      {"a hard link with what it links to",
       {"letters/letter4.txt", "letters/twin.txt"},
       "it is a hard link",
       {"letters/twin.txt", "letters/letter4.txt"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(dir + "/r");
    std::vector<std::string> args = {"restore", "--to", dir + "/r"};
    args.insert(args.end(), k.names.begin(), k.names.end());
    ASSERT_EQ(Tape(args, &out), 0) << out;
    EXPECT_EQ(Has(out, "the whole archive is read"), *k.note != '\0') << out;
    EXPECT_TRUE(Has(out, k.note)) << out;
    for (const auto& f : k.restored) EXPECT_EQ(ReadFile(dir + "/r/" + f), ReadFile(c + "/" + f)) << f;
  }

  // A header that is not what the member list says is there: the whole
  // archive is read, and its damage named.
  WriteFile(archive, Patched(good, HeaderBlock(good, "./letters/letter5.txt") * 512, std::string(512, '\0')));
  fs::remove_all(dir + "/r");
  EXPECT_EQ(Tape({"restore", "--to", dir + "/r", "letters/letter5.txt"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "the whole archive is read")) << out;
  EXPECT_TRUE(Has(out, "archive 1: damaged bytes in block")) << out;
  EXPECT_TRUE(Has(out, "./letters/letter5.txt: damaged in the archive, not restored")) << out;
}

// Names whose member lines are hard to read back: a link whose target
// holds the listing's own " -> ", names with a backslash before n or t (as
// list shows them and as they are), and a second hard link alone, whose
// data is in the member it links to. Each restores by name, and the whole
// archive restores clean.
TEST_F(ZobTape, NamesThatTheirMemberLinesMakeHardToReadRestore) {
  fs::create_symlink("a -> b", c + "/arrow");
  WriteFile(c + "/back\\nslash", "a backslash and an n\n");
  WriteFile(c + "/letters/tab\\tname", "a backslash and a t\n");
  fs::create_hard_link(c + "/letters/letter4.txt", c + "/letters/twin.txt");
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(Tape({"list", "1"}, &out), 0) << out;
  ASSERT_TRUE(Has(out, "./arrow -> a -> b")) << out;
  ASSERT_TRUE(Has(out, "./back\\\\nslash")) << out;
  struct Case {
    const char* asked;
    const char* restored;  // beneath the target
  } cases[] = {
      {"arrow", "arrow"},
      {"./arrow -> a -> b", "arrow"},
      {"back\\\\nslash", "back\\nslash"},  // as list shows it
      {"back\\nslash", "back\\nslash"},    // as it is on disk
      {"letters/tab\\\\tname", "letters/tab\\tname"},
      {"letters/twin.txt", "letters/twin.txt"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.asked);
    fs::remove_all(dir + "/r");
    EXPECT_EQ(Tape({"restore", "--to", dir + "/r", "--", k.asked}, &out), 0) << out;
    EXPECT_EQ(Tree(dir + "/r")[k.restored], Tree(c)[k.restored]) << out;
  }
  // The member a hard link takes its data from is not laid over the
  // target's own copy.
  fs::remove_all(dir + "/r");
  fs::create_directories(dir + "/r/letters");
  WriteFile(dir + "/r/letters/letter4.txt", "the copy on disk\n");
  EXPECT_EQ(Tape({"restore", "--to", dir + "/r", "letters/twin.txt"}, &out), 0) << out;
  EXPECT_EQ(ReadFile(dir + "/r/letters/twin.txt"), ReadFile(c + "/letters/twin.txt"));
  EXPECT_EQ(ReadFile(dir + "/r/letters/letter4.txt"), "the copy on disk\n");

  fs::remove_all(dir + "/r");
  EXPECT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), Tree(c)) << out;
}

// A tape device without a tape drive: /dev/null stands for the device,
// whose index (from a stand-in tar) puts a file in the fourth record of
// the archive's tape file; a stand-in mt notes how it is called.
TEST_F(ZobTapeRestore, OnATapeTheRecordHoldingTheFileIsFoundWithMt) {
  const std::string bin = dir + "/bin";
  fs::create_directories(bin);
  WriteFile(dir + "/index", "zob-tape archive\nformat 2\ndrive C\ndir " + c +
                                "\nkind full\nset 1\ndate 2026-12-23 10:00:00\n"
                                "bytes 1048576\nfiles 1\nmembers "
                                "1\n-\t8\t400\t-rw-r--r--\troot/root\t2026-12-23 10:00:00\t./far.txt\n"
                                "end\n");
  WriteFile(bin + "/tar",
            "#!/bin/sh\n"
            "case \"$*\" in\n"
            "  *'-x '*ZOBTAPE.IDX*) [ \"$(tail -n 1 '" +
                dir +
                "/mt.log')\" = '-f /dev/null asf 2' ] || exit 2\n"
                "    exec cat '" +
                dir +
                "/index' ;;\n"
                "  *'-x '*ZOBTAPE.LBL*) exit 2 ;;\n"
                "esac\n"
                "exec /usr/bin/tar \"$@\"\n",
            0755);
  WriteFile(bin + "/mt",
            "#!/bin/sh\n"
            "echo \"$*\" >> '" +
                dir +
                "/mt.log'\n"
                "[ \"$3\" = status ] || exit 0\n"
                "echo 'File number=0, block number=0, partition=0.'\n"
                "echo 'General status bits on (41010000):'\n"
                "echo ' BOT ONLINE IM_REP_EN'\n",
            0755);
  const char* path = std::getenv("PATH");
  std::string out;
  EXPECT_EQ(Tape({"restore", "--to", dir + "/r", "far.txt"}, &out,
                 {"TAPE=/dev/null", "ZOB_TAPE_STATE=" + dir + "/state",
                  "PATH=" + bin + ":" + TapeDir() + ":" + (path ? path : "/usr/bin:/bin")}),
            1)
      << out;
  const std::vector<std::string> calls = Lines(ReadFile(dir + "/mt.log"));
  // Block 400 is in record 3 (128 blocks to the record): the archive's
  // file, then three records forward.
  const auto fsr = std::find(calls.begin(), calls.end(), "-f /dev/null fsr 3");
  ASSERT_NE(fsr, calls.end()) << out;
  ASSERT_NE(fsr, calls.begin());
  EXPECT_EQ(*(fsr - 1), "-f /dev/null asf 1");
  // The stand-in tape holds nothing there: the archive is read whole, from
  // the start of its file again, and the file is not in it.
  EXPECT_TRUE(Has(out, "the whole archive is read")) << out;
  EXPECT_EQ(calls.back(), "-f /dev/null asf 1");
  EXPECT_TRUE(Has(out, "not restored from archive 1: ./far.txt")) << out;
}

}  // namespace
}  // namespace zobtest
