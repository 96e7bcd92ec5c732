// A back-up bigger than a directory cartridge's capacity goes on on the
// next cartridges of its set: each label says its place and the back-up it
// continues, the first cartridge's list of members names every part, and
// what was there before stays until the new back-up is whole.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

class ZobTapeSpan : public ZobTape {
 protected:
  void SetUp() override {
    ZobTape::SetUp();
    // About three times a cartridge of 10 MB: two files of several parts and
    // the small ones between them.
    fs::create_directories(c + "/big");
    WriteFile(c + "/big/first.bin", Noise(17u << 20, 1));
    WriteFile(c + "/big/second.bin", Noise(12u << 20, 2));
    std::string out;
    EXPECT_EQ(Tape({"label", "1", "--capacity", "10M"}, &out), 0) << out;
  }

  std::string Cartridge(const std::string& name) { return tape + "/cartridges/" + name + "/"; }
  void Blank(const std::string& name) { fs::create_directories(Cartridge(name)); }
  std::string Label(const std::string& name) { return ReadFile(Cartridge(name) + "label"); }
  // The part lines of archive 1's list of members on set-1.
  std::vector<std::string> Parts() {
    std::vector<std::string> out;
    for (const auto& l : Lines(ReadFile(Cartridge("set-1") + "0001.idx")))
      if (l.starts_with("part ")) out.push_back(l);
    return out;
  }
  std::string LabelId(const std::string& name) {
    for (const auto& l : Lines(Label(name)))
      if (l.starts_with("id ")) return l.substr(3);
    return {};
  }
  int BackupWithChanger(std::string* out) { return Tape({"backup", "C", "1"}, out, {"ZOB_TAPE_CHANGER=1"}); }
  // A back-up of drive C on set-1 and the blank cartridges it went on on.
  void BackUpOnFourCartridges() {
    for (const char* n : {"blank-a", "blank-b", "blank-c"}) Blank(n);
    std::string out;
    ASSERT_EQ(BackupWithChanger(&out), 0) << out;
    ASSERT_EQ(Parts().size(), 4u);
  }
  int Restore(std::vector<std::string> names, std::string* out) {
    std::vector<std::string> args = {"restore", "--drive", "C", "--to", dir + "/r", "--"};
    args.insert(args.end(), names.begin(), names.end());
    return Tape(args, out);
  }
  // The cartridge holding all of a member, as its line in the list of the
  // back-up's members says ("./a  (on monday)"); empty when it spans two.
  std::string CartridgeOf(const std::string& member) {
    std::string out;
    EXPECT_EQ(Tape({"list", "1"}, &out), 0) << out;
    const std::string mark = "  " + member + "  (on ";
    const size_t at = out.find(mark);
    if (at == std::string::npos) return {};
    const size_t from = at + mark.size(), end = out.find(')', from);
    const std::string name = out.substr(from, end - from);
    return name.find(' ') == std::string::npos ? name : std::string();
  }
};

TEST_F(ZobTapeSpan, ABackUpThatFillsItsCartridgeGoesOnOnBlankOnesLabelledForTheSet) {
  for (const char* n : {"blank-a", "blank-b", "blank-c", "blank-d"}) Blank(n);
  std::string out;
  ASSERT_EQ(BackupWithChanger(&out), 0) << out;
  EXPECT_TRUE(Has(out, "Cartridges set-1, blank-a, blank-b")) << out;

  const std::vector<std::string> parts = Parts();
  ASSERT_EQ(parts.size(), 4u) << ReadFile(Cartridge("set-1") + "0001.idx");
  const std::string first = LabelId("set-1");
  const char* names[] = {"set-1", "blank-a", "blank-b", "blank-c"};
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    const std::string label = Label(names[i]);
    EXPECT_TRUE(Has(label, "set 1\n")) << label;
    EXPECT_TRUE(Has(label, "place " + std::to_string(i + 1) + "\n")) << label;
    EXPECT_TRUE(Has(label, "first " + first + "\n")) << label;
    EXPECT_TRUE(Has(label, "capacity 10485760\n")) << label;
    EXPECT_TRUE(Has(label, "continues ")) << label;
    EXPECT_TRUE(parts[i].ends_with(" " + LabelId(names[i]) + " " + names[i])) << parts[i];
    uint64_t bytes = 0;
    for (const auto& f : fs::directory_iterator(Cartridge(names[i]))) bytes += fs::file_size(f.path());
    EXPECT_LE(bytes, 10u << 20);
  }
  // The cartridge not needed stays blank, and the changer puts the first back.
  EXPECT_TRUE(fs::is_empty(Cartridge("blank-d")));
  EXPECT_EQ(Lines(ReadFile(tape + "/slot")), std::vector<std::string>{"set-1"});
}

// Without a changer (and nobody at the terminal) the back-up ends where the
// first cartridge does: it fails, saying what it needs, and the cartridge
// keeps the back-up it held.
TEST_F(ZobTapeSpan, WithNoWayToLoadTheNextCartridgeTheBackUpFailsAndKeepsThePreviousOne) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "D", "1"}, &out), 0) << out;
  const std::string catalogue = ReadFile(Cartridge("set-1") + "catalogue");
  Blank("blank-a");

  EXPECT_NE(Tape({"backup", "C", "1"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "cartridge set-1 is full")) << out;
  EXPECT_TRUE(Has(out, "ZOB_TAPE_CHANGER=1")) << out;
  EXPECT_EQ(ReadFile(Cartridge("set-1") + "catalogue"), catalogue);
  EXPECT_TRUE(fs::is_empty(Cartridge("blank-a")));
  ASSERT_EQ(Tape({"verify", "D"}, &out), 0) << out;
}

// The changer takes only a blank cartridge or the set's own cartridge of
// that place: one of another set, or one holding files without a label, is
// never written over.
TEST_F(ZobTapeSpan, TheChangerTakesNoCartridgeOfAnotherSetAsTheNext) {
  std::string out;
  ASSERT_EQ(Tape({"insert", "other-set"}, &out), 0) << out;
  ASSERT_EQ(Tape({"label", "2"}, &out), 0) << out;
  ASSERT_EQ(Tape({"insert", "set-1"}, &out), 0) << out;
  Blank("not-blank");
  WriteFile(Cartridge("not-blank") + "someone's file", "keep me\n");
  const std::string otherLabel = Label("other-set");

  EXPECT_NE(BackupWithChanger(&out), 0) << out;
  EXPECT_TRUE(Has(out, "holds neither it nor a")) << out;
  EXPECT_EQ(Label("other-set"), otherLabel);
  EXPECT_EQ(ReadFile(Cartridge("not-blank") + "someone's file"), "keep me\n");
  EXPECT_FALSE(fs::exists(Cartridge("set-1") + "0001.tar"));
}

// With a person at the terminal and no changer, zob-tape asks for each
// next cartridge in a box of its own screen and waits; a cartridge that is
// not there is refused in the box, and Esc ends the back-up keeping what the
// cartridge held.
TEST_F(ZobTapeSpan, APersonIsAskedToInsertEachNextCartridge) {
  Pty pty(TapeOptions({"backup", "C", "1"}, {}, true));
  ASSERT_TRUE(pty.WaitForText("Insert Tape #2", 60000)) << pty.ScreenText();
  EXPECT_TRUE(pty.WaitForText("Cartridge set-1 is full.")) << pty.ScreenText();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("Refused:", 20000)) << pty.ScreenText();
  for (const char* n : {"blank-a", "blank-b", "blank-c"}) Blank(n);
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("Insert Tape #3", 60000)) << pty.ScreenText();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("Insert Tape #4", 60000)) << pty.ScreenText();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(60000), 0) << pty.ScreenText();
  EXPECT_EQ(Parts().size(), 4u);
  std::string out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
}

TEST_F(ZobTapeSpan, EscAtTheChangeOfCartridgeEndsTheBackUpAndKeepsWhatWasThere) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "D", "1"}, &out), 0) << out;
  const std::string catalogue = ReadFile(Cartridge("set-1") + "catalogue");
  Blank("blank-a");
  Pty pty(TapeOptions({"backup", "C", "1"}, {}, true));
  ASSERT_TRUE(pty.WaitForText("Insert Tape #2", 60000)) << pty.ScreenText();
  pty.Send("\x1b");
  ASSERT_TRUE(pty.WaitForText(kHeld, 60000)) << pty.ScreenText();
  EXPECT_TRUE(pty.WaitForText("ended at the change of cartridge")) << pty.ScreenText();
  pty.Send("\r");
  EXPECT_NE(pty.WaitExit(20000), 0);
  EXPECT_EQ(ReadFile(Cartridge("set-1") + "catalogue"), catalogue);
  EXPECT_TRUE(fs::is_empty(Cartridge("blank-a")));
  EXPECT_EQ(Tape({"verify", "D"}, &out), 0) << out;
}

// zob-tape killed at the change to the next cartridge: the back-up the set
// held before is whole on every cartridge of it, and the next back-up
// writes over what the killed one left.
TEST_F(ZobTapeSpan, AKillAtTheChangeOfCartridgeLeavesThePreviousBackUpWhole) {
  BackUpOnFourCartridges();
  const auto before = Tree(c);
  WriteFile(c + "/letters/letter3.txt", "changed after the back-up\n");
  std::string out;
  ASSERT_EQ(Tape({"check"}, &out), 0) << out;  // a new run: the set is written from its start
  EXPECT_EQ(Tape({"backup", "C", "1"}, &out, {"ZOB_TAPE_CHANGER=1", "ZOB_TAPE_CRASH_AT=next-cartridge"}),
            128 + SIGKILL)
      << out;
  ASSERT_EQ(Tape({"insert", "set-1"}, &out), 0) << out;
  EXPECT_EQ(Restore({}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), before) << out;

  ASSERT_EQ(Tape({"check"}, &out), 0) << out;
  ASSERT_EQ(BackupWithChanger(&out), 0) << out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  fs::remove_all(dir + "/r");
  EXPECT_EQ(Restore({}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), Tree(c)) << out;
  for (const char* n : {"blank-a", "blank-b", "blank-c"}) {
    size_t parts = 0;
    for (const auto& f : fs::directory_iterator(Cartridge(n))) parts += f.path().extension() == ".tar";
    EXPECT_EQ(parts, 1u) << n;
  }
}

// Through zob: the back-up window's "Number of tapes" and the results
// say how many cartridges the run wrote on and which; the tree comes back
// bit for bit.
TEST_F(ZobTapeSpan, ThroughZobTheResultsNameTheCartridgesTheRunUsed) {
  for (const char* n : {"blank-a", "blank-b", "blank-c"}) Blank(n);
  const auto before = Tree(c);
  // Nobody needs to be asked: the box of zob-tape's screen takes Enter for
  // each next cartridge, found blank in the drive directory.
  Run run = Backup({"2", "/NCC"}, "",
                   {{"Insert Tape #2", "\r"}, {"Insert Tape #3", "\r"}, {"Insert Tape #4", "\r"}});
  EXPECT_TRUE(Has(run.results, "Back-up Complete")) << run.results;
  EXPECT_TRUE(Has(run.results, "Tapes used:  4 (set-1, blank-a,")) << run.results;
  std::string tapesRow;
  for (const auto& l : Lines(run.results))
    if (Has(l, "Number of tapes")) tapesRow = l;
  EXPECT_TRUE(Has(tapesRow, "  4")) << run.results;
  EXPECT_EQ(run.exitCode, 1);
  std::string out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  EXPECT_EQ(Restore({}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), before) << out;
}

// Unattended, the folder changer loads each next cartridge and the report
// names them.
TEST_F(ZobTapeSpan, UnattendedTheChangerLoadsEachCartridgeAndTheReportNamesThem) {
  for (const char* n : {"blank-a", "blank-b", "blank-c"}) Blank(n);
  const auto before = Tree(c);
  Options o;
  o.binary = ZOB_BINARY;
  o.args = {"--unattended", "2", "/NCC"};
  o.cwd = dir;
  o.env = Env();
  o.env.push_back("ZOB_TAPE_CHANGER=1");
  Pty pty(o);
  EXPECT_EQ(pty.WaitExit(120000), 1) << pty.Output();
  EXPECT_TRUE(Has(pty.Output(), "on cartridges set-1, blank-a, blank-b, blank-c")) << pty.Output();
  std::string out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  EXPECT_EQ(Restore({}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), before) << out;
}

// A modified back-up appended to a set whose first cartridge is full
// begins there with nothing and goes on on the next cartridge: both
// back-ups verify, and restored in turn give the tree as it is now.
TEST_F(ZobTapeSpan, AModifiedBackUpAppendedToAFullCartridgeGoesOnOnTheNext) {
  for (const char* n : {"blank-a", "blank-b", "blank-c", "blank-d"}) Blank(n);
  std::string out;
  ASSERT_EQ(BackupWithChanger(&out), 0) << out;
  WriteFile(c + "/big/third.bin", Noise(3u << 20, 3));
  ASSERT_EQ(Tape({"backup", "--modified", "--append", "C", "1"}, &out, {"ZOB_TAPE_CHANGER=1"}), 0) << out;
  ASSERT_EQ(Tape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "goes on on other cartridges: 2 parts, on set-1, blank-d")) << out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Verified 2 archives")) << out;
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--archive", "1", "--to", dir + "/r"}, &out), 0) << out;
  ASSERT_EQ(Restore({}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), Tree(c)) << out;

  // Names from the chain: the new file from the modified back-up, the others
  // from the full one, read at their places across the cartridges they span.
  fs::remove_all(dir + "/r");
  ASSERT_EQ(Restore({"./big/third.bin", "./big/first.bin", "./letters/letter7.txt"}, &out), 0) << out;
  for (const char* f : {"big/third.bin", "big/first.bin", "letters/letter7.txt"})
    EXPECT_EQ(ReadFile(dir + "/r/" + f), ReadFile(c + "/" + f)) << f;
  EXPECT_FALSE(Has(out, "whole archive is read")) << out;
}

// Verification and a whole restore read every cartridge of the back-up,
// each part checked against the record its own cartridge keeps.
TEST_F(ZobTapeSpan, VerifyAndRestoreReadEveryCartridgeBitForBit) {
  BackUpOnFourCartridges();
  std::string out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Verified 1 archive of drive C:")) << out;
  EXPECT_EQ(Restore({}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), Tree(c)) << out;
}

// The list says which cartridges the back-up and each member are on; a
// later cartridge says whose part it holds and is not restored on its own.
TEST_F(ZobTapeSpan, TheListsNameTheCartridgesOfTheBackUpAndOfEachMember) {
  BackUpOnFourCartridges();
  std::string out;
  ASSERT_EQ(Tape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "goes on on other cartridges: 4 parts, on set-1, blank-a, blank-b, blank-c")) << out;
  ASSERT_EQ(Tape({"list", "1"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "./letters/letter7.txt  (on ")) << out;
  EXPECT_TRUE(Has(out, "./big/first.bin  (on set-1 to ")) << out;
  ASSERT_EQ(Tape({"status"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "cartridge 3 of the set, capacity 10 MB")) << out;

  ASSERT_EQ(Tape({"insert", "blank-a"}, &out), 0) << out;
  ASSERT_EQ(Tape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "part 2 of a back-up that begins on another cartridge")) << out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "begins on this cartridge")) << out;
  EXPECT_NE(Restore({}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "insert the set's first cartridge")) << out;
}

// A file restored on its own is read from the cartridge holding it alone:
// the others may be away.
TEST_F(ZobTapeSpan, AFileIsRestoredFromTheOneCartridgeHoldingIt) {
  BackUpOnFourCartridges();
  const std::string holder = CartridgeOf("./letters/letter7.txt");
  ASSERT_FALSE(holder.empty());
  for (const char* n : {"blank-a", "blank-b", "blank-c"})
    if (holder != n) fs::rename(Cartridge(n), dir + "/away-" + n);
  std::string out;
  EXPECT_EQ(Restore({"./letters/letter7.txt"}, &out), 0) << out;
  EXPECT_EQ(ReadFile(dir + "/r/letters/letter7.txt"), ReadFile(c + "/letters/letter7.txt"));
  EXPECT_FALSE(Has(out, "whole archive is read")) << out;
}

// A cartridge that is missing is named, by verify and by a restore that
// needs it; a part whose bytes are damaged fails verification, and the
// restore leaves out what the damage touches.
TEST_F(ZobTapeSpan, AMissingOrDamagedPartIsNamed) {
  BackUpOnFourCartridges();
  fs::rename(Cartridge("blank-b"), dir + "/away");
  std::string out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "cartridge blank-b (part 3")) << out;
  EXPECT_NE(Restore({}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "cartridge blank-b (part 3")) << out;
  EXPECT_FALSE(fs::exists(dir + "/r/big/first.bin"));
  fs::rename(dir + "/away", Cartridge("blank-b"));

  // The third part's file holds the first file's last bytes and the start
  // of the second: a changed byte in its first frame touches the first.
  std::string part;
  for (const auto& f : fs::directory_iterator(Cartridge("blank-b")))
    if (f.path().extension() == ".tar") part = f.path().string();
  std::string bytes = ReadFile(part);
  bytes[1000] = static_cast<char>(bytes[1000] ^ 0x55);
  WriteFile(part, bytes);
  EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "archive 1, part 3 (cartridge blank-b): damaged bytes")) << out;
  fs::remove_all(dir + "/r");
  EXPECT_NE(Restore({}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "./big/first.bin: damaged in the archive, not restored")) << out;
  EXPECT_FALSE(fs::exists(dir + "/r/big/first.bin"));
  EXPECT_EQ(ReadFile(dir + "/r/letters/letter3.txt"), ReadFile(c + "/letters/letter3.txt"));
  // Read at its place across the cartridges it spans, the file is refused
  // at the damage too.
  fs::remove_all(dir + "/r");
  EXPECT_NE(Restore({"./big/first.bin"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "damaged")) << out;
  EXPECT_FALSE(fs::exists(dir + "/r/big/first.bin"));
}

}  // namespace
}  // namespace zobtest
