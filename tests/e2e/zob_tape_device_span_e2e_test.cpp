// A back-up bigger than a tape cartridge, on the emulated drive: where the
// drive refuses a record for want of room the part ends, the next
// cartridge of the set (loaded by the library's changer through mtx, or put
// in by the person at the terminal) takes the rest, and the whole list of
// members goes back on the first cartridge. Verification and restores
// load each cartridge they need in turn.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/tape_drive.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

// Whether the screen comes to say text, its rows read as one line (a long
// line of a restore wraps).
bool WaitForWrapped(Pty& pty, const std::string& text, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    std::string all = pty.ScreenText();
    std::erase(all, '\n');
    if (Has(all, text)) return true;
    pty.Pump(20);
  }
  return false;
}

// Cartridges of 4 MB, the last 512 KB of each its early warning zone,
// in a library of six slots; drive C about three times a cartridge.
constexpr uint64_t kCapacity = 4u << 20;
constexpr uint64_t kWarning = 512u << 10;

class ZobTapeDeviceSpan : public ZobTape {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TAPE_EMULATOR();
    ZobTape::SetUp();
    drive = std::make_unique<EmulatedDrive>(dir + "/emulated", 6, kCapacity, kWarning);
    fs::create_directories(c + "/big");
    WriteFile(c + "/big/first.bin", Noise(7u << 20, 1));
    WriteFile(c + "/big/second.bin", Noise(5u << 20, 2));
    const std::string bin = dir + "/library-bin";
    fs::create_directories(bin);
    // mtx over the emulated changer, noting each cartridge it loads.
    WriteFile(bin + "/mtx",
              "#!/bin/sh\n[ \"$1\" = load ] && echo \"$2\" >> '" + LoadLog() + "'\nexec " + TAPE_EMU_BINARY +
                  " mtx " + drive->dir() + " \"$@\"\n",
              0755);
    const char* path = std::getenv("PATH");
    library = {"ZOB_TAPE_CHANGER=1", "PATH=" + bin + ":" + TapeDir() + ":" + (path ? path : "/usr/bin:/bin")};
    drive->Load(1);
    std::string out;
    ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  }
  std::vector<std::string> DeviceEnv(std::vector<std::string> more = {}) {
    std::vector<std::string> env = drive->Env();
    env.push_back("TAPE=" + drive->Device());
    env.push_back("ZOB_TAPE_STATE=" + dir + "/state");
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  int DeviceTape(std::vector<std::string> args, std::string* out, std::vector<std::string> more = {}) {
    return Tape(std::move(args), out, DeviceEnv(std::move(more)));
  }
  int WithLibrary(std::vector<std::string> args, std::string* out, std::vector<std::string> more = {}) {
    more.insert(more.begin(), library.begin(), library.end());
    return DeviceTape(std::move(args), out, std::move(more));
  }
  int Restore(std::vector<std::string> names, std::string* out) {
    std::vector<std::string> args = {"restore", "--drive", "C", "--to", dir + "/r", "--"};
    args.insert(args.end(), names.begin(), names.end());
    return WithLibrary(args, out);
  }
  // The tape files of the cartridge in slot: "file N: ..." lines.
  std::vector<std::string> TapeFiles(int slot) {
    std::vector<std::string> out;
    for (const auto& l : Lines(drive->Dump(slot)))
      if (l.starts_with("file ")) out.push_back(l);
    return out;
  }
  std::string LoadLog() const { return dir + "/loads"; }
  // The slots mtx loaded since the last call.
  std::vector<std::string> Loads() {
    std::vector<std::string> slots = Lines(ReadFile(LoadLog()));
    fs::remove(LoadLog());
    return slots;
  }
  // The cartridge holding all of a member, as its line in the list of the
  // back-up's members says ("./a  (on tape-2-slot-2)"); empty when it
  // spans two.
  std::string CartridgeOf(const std::string& member) {
    std::string out;
    EXPECT_EQ(WithLibrary({"list", "1"}, &out), 0) << out;
    const std::string mark = "  " + member + "  (on ";
    const size_t at = out.find(mark);
    if (at == std::string::npos) return {};
    const size_t from = at + mark.size(), end = out.find(')', from);
    const std::string name = out.substr(from, end - from);
    return name.find(' ') == std::string::npos ? name : std::string();
  }
  std::string Mtx(const std::string& args) {
    return drive->Sh(std::string(TAPE_EMU_BINARY) + " mtx " + drive->dir() + " " + args, dir).output;
  }
  // The tape file `file` of the cartridge of slot (not in the drive) cut
  // short by its last record, the filemark after it kept.
  void CutLastRecord(int slot, int file) {
    const std::string path = drive->dir() + "/slots/" + std::to_string(slot) + "/tape";
    std::string frames = ReadFile(path);
    size_t at = 0, last = std::string::npos;
    for (int f = 0; at + 8 <= frames.size();) {
      uint32_t h = 0;
      for (int i = 0; i < 4; ++i)
        h |= static_cast<uint32_t>(static_cast<unsigned char>(frames[at + i])) << (8 * i);
      const bool filemark = (h & 0x80000000u) != 0;
      if (filemark && f == file && last != std::string::npos) {
        frames.erase(last, at - last);
        WriteFile(path, frames);
        return;
      }
      if (filemark) ++f;
      if (!filemark && f == file) last = at;
      at += 8 + (filemark ? 0 : h);
    }
    ADD_FAILURE() << "no record to cut in file " << file << " of slot " << slot;
  }
  // A back-up of drive C on cartridge 1 and the blank ones of slots 2 to 4.
  void BackUpOnFourCartridges() {
    std::string out;
    ASSERT_EQ(WithLibrary({"backup", "C", "1"}, &out), 0) << out;
    ASSERT_TRUE(Has(out, "tape-4-slot-4")) << out;
  }

  std::unique_ptr<EmulatedDrive> drive;
  std::vector<std::string> library;
};

TEST_F(ZobTapeDeviceSpan, TheChangerLoadsEachNextCartridgeAndTheFirstTakesTheList) {
  const auto before = Tree(c);
  std::string out;
  ASSERT_EQ(WithLibrary({"backup", "C", "1"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Cartridges tape-1-slot-1, tape-2-slot-2, tape-3-slot-3, tape-4-slot-4")) << out;
  // Cartridge 1: label, archive, index; the later ones: label, part, record.
  for (int slot : {1, 2, 3, 4}) EXPECT_EQ(TapeFiles(slot).size(), 3u) << slot << "\n" << drive->Dump(slot);
  for (int slot : {5, 6}) EXPECT_TRUE(TapeFiles(slot).empty()) << drive->Dump(slot);
  EXPECT_TRUE(Has(Mtx("status"), "(Storage Element 1 Loaded)")) << Mtx("status");

  ASSERT_EQ(WithLibrary({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "goes on on other cartridges: 4 parts")) << out;
  EXPECT_EQ(WithLibrary({"verify", "C"}, &out), 0) << out;
  EXPECT_EQ(Restore({}, &out), 0) << out;
  EXPECT_TRUE(Tree(dir + "/r") == before) << out;
}

// A file restored on its own is read from the one cartridge holding it,
// positioned there; the set's first cartridge goes back into the drive.
TEST_F(ZobTapeDeviceSpan, AFileIsRestoredFromTheOneCartridgeHoldingIt) {
  BackUpOnFourCartridges();
  const std::string holder = CartridgeOf("./letters/letter7.txt");
  ASSERT_TRUE(holder.starts_with("tape-") && holder != "tape-1-slot-1") << holder;
  const std::string slot = holder.substr(holder.rfind('-') + 1);
  (void)Loads();
  std::string out;
  EXPECT_EQ(Restore({"./letters/letter7.txt"}, &out), 0) << out;
  EXPECT_EQ(ReadFile(dir + "/r/letters/letter7.txt"), ReadFile(c + "/letters/letter7.txt"));
  EXPECT_FALSE(Has(out, "whole archive is read")) << out;
  EXPECT_EQ(Loads(), (std::vector<std::string>{slot, "1"}));

  // A file that goes on from one cartridge to the next is read across
  // those it is on, loaded in turn, and no other.
  ASSERT_EQ(WithLibrary({"list", "1"}, &out), 0) << out;
  const std::string mark = "./big/first.bin  (on tape-1-slot-1 to tape-",
                    last = out.substr(out.find(mark) + mark.size(), 1);
  ASSERT_TRUE(Has(out, mark)) << out;
  fs::remove_all(dir + "/r");
  (void)Loads();
  EXPECT_EQ(Restore({"./big/first.bin"}, &out), 0) << out;
  EXPECT_TRUE(ReadFile(dir + "/r/big/first.bin") == ReadFile(c + "/big/first.bin"));
  EXPECT_FALSE(Has(out, "whole archive is read")) << out;
  std::vector<std::string> wanted;
  for (int i = 2; i <= std::stoi(last); ++i) wanted.push_back(std::to_string(i));
  wanted.push_back("1");
  EXPECT_EQ(Loads(), wanted);
}

// A later cartridge on its own says whose part it holds, and is neither
// verified nor restored as if it were a back-up of its own.
TEST_F(ZobTapeDeviceSpan, ALaterCartridgeSaysWhosePartItHolds) {
  BackUpOnFourCartridges();
  drive->Unload();
  drive->Load(2);
  std::string out;
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "part 2 of a back-up that begins on another cartridge")) << out;
  EXPECT_EQ(DeviceTape({"verify", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "begins on this cartridge")) << out;
  EXPECT_NE(DeviceTape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "insert the set's first cartridge")) << out;
}

// A cartridge of the back-up that the library no longer holds is named by
// verify and by a restore; one that the changer finds labelled for another
// set is never taken as the next.
TEST_F(ZobTapeDeviceSpan, AMissingCartridgeIsNamedAndOneOfAnotherSetIsNeverTaken) {
  drive->Load(2);
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "2"}, &out), 0) << out;
  const std::vector<std::string> otherSet = TapeFiles(2);
  drive->Load(1);
  ASSERT_EQ(WithLibrary({"backup", "C", "1"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "tape-1-slot-1, tape-2-slot-3, tape-3-slot-4, tape-4-slot-5")) << out;
  EXPECT_EQ(TapeFiles(2), otherSet);

  // The third cartridge relabelled for another set: it is gone from this one.
  drive->Load(4);
  ASSERT_EQ(DeviceTape({"label", "3"}, &out), 0) << out;
  drive->Load(1);
  EXPECT_EQ(WithLibrary({"verify", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "archive 1: cartridge 3 of Set #1 (tape-3-slot-4), which holds part 3 of")) << out;
  EXPECT_TRUE(Has(out, "is not in the library")) << out;
  EXPECT_NE(Restore({}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "cartridge 3 of Set #1 (tape-3-slot-4)")) << out;
  EXPECT_FALSE(fs::exists(dir + "/r/big/second.bin"));
}

// A later cartridge whose part lost its last record fails verify and a
// whole restore, which name it; the restore writes nothing of the part.
// The last part as well as one in the middle.
TEST_F(ZobTapeDeviceSpan, APartCutShortIsNamedByVerifyAndRestore) {
  BackUpOnFourCartridges();
  drive->Unload();
  for (int slot : {3, 4}) {
    SCOPED_TRACE(slot);
    CutLastRecord(slot, 1);
    drive->Load(1);
    const std::string named = "part " + std::to_string(slot) + " (cartridge " + std::to_string(slot) +
                              " of Set #1 (tape-" + std::to_string(slot) + "-slot-" + std::to_string(slot) +
                              "))";
    std::string out;
    EXPECT_EQ(WithLibrary({"verify", "C"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, named)) << out;
    EXPECT_NE(Restore({}, &out), 0) << out;
    EXPECT_TRUE(Has(out, named)) << out;
    drive->Unload();
  }
}

// A part whose bytes went bad on the tape fails verify, and is named, even
// where the files it holds also changed on disk since.
TEST_F(ZobTapeDeviceSpan, APartDamagedOnTapeFailsVerifyWhenTheDiskChangedToo) {
  BackUpOnFourCartridges();
  WriteFile(c + "/big/first.bin", Noise(7u << 20, 3));
  WriteFile(c + "/big/second.bin", Noise(5u << 20, 4));
  drive->Unload();
  drive->FlipMiddleRecord(3, 1);
  drive->Load(1);
  std::string out;
  EXPECT_EQ(WithLibrary({"verify", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "part 3 (cartridge 3 of Set #1 (tape-3-slot-3))")) << out;
}

// zob-tape killed at the change to the next cartridge: the back-ups the
// first cartridge held before are whole, and the next back-up goes on
// after what the killed one left.
TEST_F(ZobTapeDeviceSpan, AKillAtTheChangeOfCartridgeLeavesThePreviousBackUpWhole) {
  std::string out;
  ASSERT_EQ(DeviceTape({"backup", "D", "1"}, &out), 0) << out;
  const auto before = Tree(d);
  EXPECT_EQ(WithLibrary({"backup", "--append", "C", "1"}, &out, {"ZOB_TAPE_CRASH_AT=next-cartridge"}),
            128 + SIGKILL)
      << out;
  drive->Load(1);
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  1  D:     full")) << out;
  EXPECT_EQ(DeviceTape({"verify", "D"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"restore", "--drive", "D", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_TRUE(Tree(dir + "/r") == before) << out;

  ASSERT_EQ(WithLibrary({"backup", "--append", "C", "1"}, &out), 0) << out;
  EXPECT_EQ(WithLibrary({"verify", "C"}, &out), 0) << out;
  EXPECT_EQ(WithLibrary({"verify", "D"}, &out), 0) << out;
}

// A list of members too long for the room left at the end of the first
// cartridge fails the back-up, and the cartridge is left as a stopped
// back-up leaves it: the back-ups it held before, then the one that failed,
// marked unfinished, which the next appended back-up writes after.
TEST_F(ZobTapeDeviceSpan, AListThatDoesNotFitOnTheFirstCartridgeLeavesItAsAStoppedBackUpDoes) {
  std::string out;
  ASSERT_EQ(DeviceTape({"backup", "D", "1"}, &out), 0) << out;
  // Room for the mark of an unfinished back-up after the first part, not
  // for a list of a thousand long names.
  drive->Set(1, "early_warning", std::to_string(192u << 10));
  fs::create_directories(c + "/many");
  for (int i = 0; i < 1000; ++i) WriteFile(c + "/many/" + std::string(180, 'n') + std::to_string(i), "");
  EXPECT_NE(WithLibrary({"backup", "--append", "C", "1"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "no room left for the list")) << out;
  drive->Load(1);
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  1  D:     full")) << out;
  EXPECT_TRUE(Has(out, "(ended early)")) << out;
  EXPECT_EQ(DeviceTape({"verify", "D"}, &out), 0) << out;
}

// zob-tape killed while the whole list of members goes over the one that
// says the back-up is unfinished: the torn list hides no later back-up.
TEST_F(ZobTapeDeviceSpan, AKillWhileTheListGoesOnTheFirstCartridgeHidesNoLaterBackUp) {
  std::string out;
  ASSERT_EQ(DeviceTape({"backup", "D", "1"}, &out), 0) << out;
  fs::create_directories(c + "/many");
  for (int i = 0; i < 1000; ++i) WriteFile(c + "/many/" + std::string(180, 'n') + std::to_string(i), "");
  EXPECT_EQ(
      WithLibrary({"backup", "--append", "C", "1"}, &out, {"ZOB_TAPE_CRASH_AT=list-on-first-cartridge"}),
      128 + SIGKILL)
      << out;
  drive->Load(1);
  ASSERT_EQ(WithLibrary({"backup", "--append", "D", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  1  D:     full")) << out;
  EXPECT_TRUE(Has(out, "\n  2  (no readable list of members)")) << out;
  EXPECT_TRUE(Has(out, "\n  3  D:     full")) << out;
  // The torn list is named, and the back-up after it restored.
  EXPECT_EQ(WithLibrary({"verify", "D"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "archive 2 has no readable list of members")) << out;
  ASSERT_EQ(WithLibrary({"restore", "--drive", "D", "--archive", "3", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_TRUE(Tree(dir + "/r") == Tree(d)) << out;
}

// With a person at the terminal and no changer, zob-tape asks in a box of
// its own screen for each next cartridge, refusing an empty drive and a
// cartridge of another set, and at the end for the first one again, where
// the list of members goes.
TEST_F(ZobTapeDeviceSpan, APersonIsAskedForEachCartridgeAndAWrongOneIsRefused) {
  drive->Load(5);
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "2"}, &out), 0) << out;
  drive->Load(1);
  Pty pty(TapeOptions({"backup", "C", "1"}, DeviceEnv(), true));
  ASSERT_TRUE(pty.WaitForText("Insert Tape #2", 60000)) << pty.ScreenText();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("Refused: no cartridge", 20000)) << pty.ScreenText();
  drive->Load(5);
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("Refused: wrong cartridge", 20000)) << pty.ScreenText();
  drive->Unload();
  drive->Load(2);
  pty.Send("\r");
  for (int slot : {3, 4}) {
    ASSERT_TRUE(pty.WaitForText("Insert Tape #" + std::to_string(slot), 60000)) << pty.ScreenText();
    drive->Unload();
    drive->Load(slot);
    pty.Send("\r");
  }
  ASSERT_TRUE(pty.WaitForText("Insert Tape #1", 60000)) << pty.ScreenText();
  drive->Unload();
  drive->Load(1);
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(60000), 0) << pty.ScreenText();
  EXPECT_EQ(WithLibrary({"verify", "C"}, &out), 0) << out;
}

// A write-protected cartridge offered as the next is refused, and nothing
// is written on it; the same one, writable, is taken.
TEST_F(ZobTapeDeviceSpan, AWriteProtectedCartridgeOfferedAsTheNextIsRefused) {
  drive->Set(2, "protected", "1");
  Pty pty(TapeOptions({"backup", "C", "1"}, DeviceEnv(), true));
  ASSERT_TRUE(pty.WaitForText("Insert Tape #2", 60000)) << pty.ScreenText();
  drive->Load(2);
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("write-protected: it cannot be written", 20000)) << pty.ScreenText();
  drive->Unload();
  EXPECT_TRUE(TapeFiles(2).empty()) << drive->Dump(2);
  drive->Set(2, "protected", "0");
  drive->Load(2);
  pty.Send("\r");
  for (int slot : {3, 4}) {
    ASSERT_TRUE(pty.WaitForText("Insert Tape #" + std::to_string(slot), 60000)) << pty.ScreenText();
    drive->Unload();
    drive->Load(slot);
    pty.Send("\r");
  }
  ASSERT_TRUE(pty.WaitForText("Insert Tape #1", 60000)) << pty.ScreenText();
  drive->Unload();
  drive->Load(1);
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(60000), 0) << pty.ScreenText();
}

// Without a changer, verify and restore ask the person at the terminal for
// each cartridge in turn, and for the first one back at the end; the tree
// comes back bit for bit.
TEST_F(ZobTapeDeviceSpan, APersonIsAskedForEachCartridgeTheReadingNeeds) {
  const auto before = Tree(c);
  BackUpOnFourCartridges();
  const std::vector<std::vector<std::string>> commands = {{"verify", "C"},
                                                          {"restore", "--drive", "C", "--to", dir + "/r"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    Pty pty(TapeOptions(args, DeviceEnv(), true));
    for (int slot : {2, 3, 4, 1}) {
      ASSERT_TRUE(pty.WaitForText("Please insert cartridge " + std::to_string(slot) + " of Set #1", 60000))
          << pty.ScreenText();
      drive->Load(slot);
    }
    EXPECT_EQ(pty.WaitExit(60000), 0) << pty.ScreenText();
  }
  EXPECT_TRUE(Tree(dir + "/r") == before);
}

// A cartridge offered again, or out of turn, is refused until the one
// asked for is in the drive.
TEST_F(ZobTapeDeviceSpan, ACartridgeOfferedTwiceOrOutOfTurnIsRefused) {
  BackUpOnFourCartridges();
  const std::vector<std::vector<std::string>> commands = {{"verify", "C"},
                                                          {"restore", "--drive", "C", "--to", dir + "/r"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    Pty pty(TapeOptions(args, DeviceEnv(), true));
    ASSERT_TRUE(pty.WaitForText("Please insert cartridge 2 of Set #1", 60000)) << pty.ScreenText();
    drive->Load(3);
    ASSERT_TRUE(WaitForWrapped(pty, "is not cartridge 2 of Set #1", 20000)) << pty.ScreenText();
    drive->Unload();
    drive->Load(2);
    ASSERT_TRUE(pty.WaitForText("Please insert cartridge 3 of Set #1", 60000)) << pty.ScreenText();
    drive->Load(2);
    ASSERT_TRUE(WaitForWrapped(pty, "is not cartridge 3 of Set #1", 20000)) << pty.ScreenText();
    for (int slot : {3, 4, 1}) {
      drive->Unload();
      drive->Load(slot);
      if (slot == 1) continue;
      const std::string next = std::to_string(slot % 4 + 1);
      ASSERT_TRUE(pty.WaitForText("Please insert cartridge " + next + " of Set #1", 60000))
          << pty.ScreenText();
    }
    EXPECT_EQ(pty.WaitExit(60000), 0) << pty.ScreenText();
  }
}

// Esc in the box ends the back-up: the cartridge keeps the back-ups it
// held, the one ended is marked unfinished.
TEST_F(ZobTapeDeviceSpan, EscAtTheChangeOfCartridgeEndsTheBackUpAndKeepsWhatWasThere) {
  std::string out;
  ASSERT_EQ(DeviceTape({"backup", "D", "1"}, &out), 0) << out;
  Pty pty(TapeOptions({"backup", "--append", "C", "1"}, DeviceEnv(), true));
  ASSERT_TRUE(pty.WaitForText("Insert Tape #2", 60000)) << pty.ScreenText();
  pty.Send("\x1b");
  ASSERT_TRUE(pty.WaitForText(kHeld, 60000)) << pty.ScreenText();
  EXPECT_TRUE(pty.WaitForText("ended at the change of cartridge")) << pty.ScreenText();
  pty.Send("\r");
  EXPECT_NE(pty.WaitExit(20000), 0);
  drive->Load(1);
  EXPECT_EQ(DeviceTape({"verify", "D"}, &out), 0) << out;
  for (int slot : {2, 3}) EXPECT_TRUE(TapeFiles(slot).empty()) << drive->Dump(slot);
}

// Through zob, unattended: the changer loads each cartridge, the report
// names them, and the tree comes back bit for bit.
TEST_F(ZobTapeDeviceSpan, UnattendedTheChangerLoadsEachCartridgeAndTheReportNamesThem) {
  const auto before = Tree(c);
  std::string env;
  for (const auto& e : DeviceEnv(library)) env += " '" + e + "'";
  ShellRun r = drive->Sh(
      "env" + env + " ZOB_DRIVES='" + dir + "/drives.map' ZOB_QUIET=1 " + ZOB_BINARY + " --unattended 2 /NCC",
      dir);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(Has(r.output, "on cartridges tape-1-slot-1, tape-2-slot-2, tape-3-slot-3, tape-4-slot-4"))
      << r.output;
  std::string out;
  EXPECT_EQ(WithLibrary({"verify", "C"}, &out), 0) << out;
  EXPECT_EQ(Restore({}, &out), 0) << out;
  EXPECT_TRUE(Tree(dir + "/r") == before) << out;
}

// A modified back-up appended to a set whose first cartridge is full
// begins there with little or nothing and goes on on a fresh cartridge
// after those the full back-up took: both verify, and restored in turn
// they give the tree as it is now.
TEST_F(ZobTapeDeviceSpan, AModifiedBackUpAppendedToAFullCartridgeGoesOnOnTheNext) {
  BackUpOnFourCartridges();
  WriteFile(c + "/big/third.bin", Noise(1u << 20, 3));
  std::string out;
  ASSERT_EQ(WithLibrary({"backup", "--modified", "--append", "C", "1"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "tape-5-slot-5")) << out;
  EXPECT_EQ(WithLibrary({"verify", "C"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Verified 2 archives")) << out;
  ASSERT_EQ(WithLibrary({"restore", "--drive", "C", "--archive", "1", "--to", dir + "/r"}, &out), 0) << out;
  ASSERT_EQ(Restore({}, &out), 0) << out;
  EXPECT_TRUE(Tree(dir + "/r") == Tree(c)) << out;
}

// Through zob at the keyboard, with the library: Go backs the drive up
// across the cartridges, verifies it in rotation, and the results name the
// cartridges the run used.
TEST_F(ZobTapeDeviceSpan, ThroughZobGoBacksUpVerifiesAndNamesTheCartridges) {
  const auto before = Tree(c);
  Run run = Backup({"2", "/NCC"}, "v", {}, DeviceEnv(library));
  EXPECT_TRUE(Has(run.results, "Back-up Complete")) << run.results;
  EXPECT_TRUE(Has(run.results, "Tapes used:  4 (tape-1-slot-1, tape-2")) << run.results;
  std::string tapesRow;
  for (const auto& l : Lines(run.results))
    if (Has(l, "Number of tapes")) tapesRow = l;
  EXPECT_TRUE(Has(tapesRow, "  4")) << run.results;
  EXPECT_FALSE(Has(run.results, "Verification failed")) << run.results;
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Lines(ReadFile(dir + "/LastArc.dt"))[0].substr(11, 1), "+");
  std::string out;
  EXPECT_EQ(Restore({}, &out), 0) << out;
  EXPECT_TRUE(Tree(dir + "/r") == before) << out;
}

}  // namespace
}  // namespace zobtest
