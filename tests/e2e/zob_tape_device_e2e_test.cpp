// zob-tape and zob on a tape device: the emulated drive (tests/tape_emulator)
// with a changer of three slots, written and read by GNU tar and positioned
// with mt as a real drive is.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/tape_drive.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

class ZobTapeDevice : public ZobTape {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TAPE_EMULATOR();
    ZobTape::SetUp();
    drive = std::make_unique<EmulatedDrive>(dir + "/emulated", 3);
    drive->Load(1);
  }
  // TAPE names the emulated device; the drive is preloaded into every
  // program zob-tape runs.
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
  // The tape files of the cartridge in slot: "file N: ..." lines.
  std::vector<std::string> TapeFiles(int slot) {
    std::vector<std::string> out;
    for (const auto& l : Lines(drive->Dump(slot)))
      if (l.starts_with("file ")) out.push_back(l);
    return out;
  }

  std::unique_ptr<EmulatedDrive> drive;
};

// An archive whose bytes went bad on the tape fails verify, and is named,
// even where the file they belong to also changed on disk since.
TEST_F(ZobTapeDevice, AnArchiveDamagedOnTapeFailsVerifyWhenTheDiskChangedToo) {
  std::string big(2u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
  WriteFile(c + "/big.bin", big);
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "C", "1"}, &out), 0) << out;
  big[0] ^= 1;
  WriteFile(c + "/big.bin", big);
  drive->Unload();
  drive->FlipMiddleRecord(1, 1);
  drive->Load(1);
  EXPECT_EQ(DeviceTape({"verify", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "archive 1 does not hold the bytes written")) << out;
}

// A whole restore of an archive whose bytes went bad on the tape places
// nothing: the good files on disk stay as they are, and the archive is
// named as not holding what was written.
TEST_F(ZobTapeDevice, AWholeRestoreOfAnArchiveDamagedOnTapeLeavesTheGoodFiles) {
  std::string big(2u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
  WriteFile(c + "/big.bin", big);
  const auto before = Tree(c);
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "C", "1"}, &out), 0) << out;
  drive->Unload();
  drive->FlipMiddleRecord(1, 1);
  drive->Load(1);
  EXPECT_EQ(DeviceTape({"restore", "--drive", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "archive 1 does not hold the bytes written")) << out;
  EXPECT_TRUE(Tree(c) == before) << out;
}

TEST_F(ZobTapeDevice, LabelFullAppendAndModifiedBackUpsAreListedAndVerified) {
  std::string out;
  ASSERT_EQ(DeviceTape({"status"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "blank (no label)")) << out;
  ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"check"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "--append", "D", "1"}, &out), 0) << out;
  WriteFile(c + "/letters/letter5.txt", "changed after the full back-up\n");
  WriteFile(c + "/new.txt", "new after the full back-up\n");
  ASSERT_EQ(DeviceTape({"backup", "--modified", "--append", "C", "1"}, &out), 0) << out;
  // The label, then an archive and its index for each back-up.
  EXPECT_EQ(TapeFiles(1).size(), 7u) << drive->Dump(1);

  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Set #1")) << out;
  EXPECT_TRUE(Has(out, "\n  1  C:     full")) << out;
  EXPECT_TRUE(Has(out, "\n  2  D:     full")) << out;
  EXPECT_TRUE(Has(out, "\n  3  C:     modified")) << out;
  ASSERT_EQ(DeviceTape({"list", "3"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "new.txt")) << out;
  EXPECT_TRUE(Has(out, "letter5.txt")) << out;
  EXPECT_FALSE(Has(out, "letter6.txt")) << out;

  ASSERT_EQ(DeviceTape({"status"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Set #1")) << out;
  for (const char* drv : {"C", "D"}) {
    SCOPED_TRACE(drv);
    EXPECT_EQ(DeviceTape({"verify", drv}, &out), 0) << out;
  }

  // A full back-up from the start of a new run replaces what the
  // cartridge held.
  ASSERT_EQ(DeviceTape({"check"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "D", "1"}, &out), 0) << out;
  EXPECT_EQ(TapeFiles(1).size(), 3u) << drive->Dump(1);
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  1  D:     full")) << out;
  EXPECT_FALSE(Has(out, "\n  2  ")) << out;
}

TEST_F(ZobTapeDevice, WholeAndSingleFileRestoresBringBackTheSameBytes) {
  auto beforeC = Tree(c), beforeD = Tree(d);
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "--append", "D", "1"}, &out), 0) << out;

  ASSERT_EQ(DeviceTape({"restore", "--to", dir + "/whole"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/whole/C"), beforeC);
  EXPECT_EQ(Tree(dir + "/whole/D"), beforeD);

  // By name: each file found on the tape where its member list puts it.
  ASSERT_EQ(DeviceTape({"restore", "--drive", "D", "--to", dir + "/one", "photos/2026/picture.raw"}, &out), 0)
      << out;
  EXPECT_EQ(ReadFile(dir + "/one/photos/2026/picture.raw"), ReadFile(d + "/photos/2026/picture.raw"));
  ASSERT_EQ(DeviceTape({"restore", "--drive", "C", "--to", dir + "/two", "letters/letter19.txt",
                        "notes with blanks.txt"},
                       &out),
            0)
      << out;
  EXPECT_EQ(ReadFile(dir + "/two/letters/letter19.txt"), ReadFile(c + "/letters/letter19.txt"));
  EXPECT_EQ(ReadFile(dir + "/two/notes with blanks.txt"), ReadFile(c + "/notes with blanks.txt"));
  EXPECT_FALSE(fs::exists(dir + "/two/letters/letter1.txt"));

  // Into the drive itself.
  fs::remove(c + "/letters/letter3.txt");
  ASSERT_EQ(DeviceTape({"restore", "--drive", "C"}, &out), 0) << out;
  EXPECT_EQ(Tree(c), beforeC);
}

// The cartridge in the drive is not one that can take the back-up: nothing
// is written and the tape keeps what it held.
TEST_F(ZobTapeDevice, WrongWriteProtectedAndMissingCartridgesAreRefused) {
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "C", "1"}, &out), 0) << out;
  drive->Load(2);
  ASSERT_EQ(DeviceTape({"label", "2"}, &out), 0) << out;
  drive->Set(3, "protected", "1");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"another set", [&] { drive->Load(2); }, {"backup", "C", "1"}, "Refused: wrong cartridge."},
      {"write-protected", [&] { drive->Load(3); }, {"backup", "C", "1"}, "is write-protected"},
      {"no cartridge", [&] { drive->Unload(); }, {"backup", "C", "1"}, "no cartridge in"},
      {"no cartridge to check", [&] { drive->Unload(); }, {"check"}, "No tape: no cartridge in"},
      {"no cartridge to verify", [&] { drive->Unload(); }, {"verify", "C"}, "no cartridge in"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    k.arrange();
    const std::vector<std::string> before2 = TapeFiles(2), before3 = TapeFiles(3);
    EXPECT_EQ(DeviceTape(k.args, &out), 1) << out;
    EXPECT_TRUE(Has(out, k.says)) << out;
    EXPECT_EQ(TapeFiles(2), before2);
    EXPECT_EQ(TapeFiles(3), before3);
  }
  drive->Load(1);
  EXPECT_EQ(DeviceTape({"verify", "C"}, &out), 0) << out;
}

// A back-up killed in the middle leaves on the tape what tar had written,
// ended by the filemark the driver writes when the process dies. The
// back-ups before it stay listed and readable, and the next back-up
// writes over the remains.
TEST_F(ZobTapeDevice, AKilledBackUpLeavesTheEarlierOnesAndTheNextOneWritesOverIt) {
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "C", "1"}, &out), 0) << out;
  {
    Pty pty(TapeOptions({"backup", "--append", "D", "1"}, DeviceEnv({SlowTar()})));
    ASSERT_TRUE(pty.WaitForText("Esc cancels", 30000)) << pty.ScreenText();
    while (TapeFiles(1).size() < 4 && pty.Running()) pty.Pump(100);
    ::kill(-pty.Pid(), SIGKILL);
    pty.WaitExit(10000);
  }
  ASSERT_EQ(TapeFiles(1).size(), 4u) << "label, archive, index, remains\n" << drive->Dump(1);
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  1  C:     full")) << out;
  EXPECT_FALSE(Has(out, "\n  2  ")) << out;
  EXPECT_EQ(DeviceTape({"verify", "C"}, &out), 0) << out;

  ASSERT_EQ(DeviceTape({"backup", "--append", "D", "1"}, &out), 0) << out;
  EXPECT_EQ(TapeFiles(1).size(), 5u) << drive->Dump(1);
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  2  D:     full")) << out;
  EXPECT_EQ(DeviceTape({"verify", "D"}, &out), 0) << out;
}

// A back-up that starts the tape afresh writes over the archives at once:
// killed while tar writes, it leaves no record of drive C's full back-up
// it wrote over, so a modified back-up of C does not build on it.
TEST_F(ZobTapeDevice, AnOverwriteKilledWhileTarWritesLeavesNoRecordOfTheBackUpItWroteOver) {
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"check"}, &out), 0) << out;  // a new run: the next back-up starts afresh
  {
    Pty pty(TapeOptions({"backup", "D", "1"}, DeviceEnv({SlowTar()})));
    ASSERT_TRUE(pty.WaitForText("Esc cancels", 30000)) << pty.ScreenText();
    while (TapeFiles(1).size() > 2 && pty.Running()) pty.Pump(100);
    ::kill(-pty.Pid(), SIGKILL);
    pty.WaitExit(10000);
  }
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  ASSERT_FALSE(Has(out, "\n  1  C:")) << out;
  drive->Load(2);
  ASSERT_EQ(DeviceTape({"label", "8"}, &out), 0) << out;
  EXPECT_EQ(DeviceTape({"backup", "--modified", "C", "8"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "no record of the last full back-up of drive C")) << out;
}

// The medium ends in the middle of a back-up: the back-up fails, naming
// the cartridge that is full, and what the cartridge held before stays;
// the next back-up writes over the archive cut short.
TEST_F(ZobTapeDevice, TheEndOfTheMediumInTheMiddleOfABackUpFailsItAndKeepsTheRest) {
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"backup", "C", "1"}, &out), 0) << out;
  const std::string used = std::to_string(fs::file_size(drive->dir() + "/slots/1/tape"));
  drive->Set(1, "capacity", std::to_string(std::stoull(used) + 150000));
  drive->Set(1, "early_warning", "20000");
  drive->Load(1);
  EXPECT_EQ(DeviceTape({"backup", "--append", "D", "1"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "The cartridge is full.")) << out;
  EXPECT_TRUE(Has(out, "Cartridge 1 of Set #1 (labelled")) << out;
  EXPECT_TRUE(Has(out, "needs cartridge 2 of Set #1:")) << out;
  EXPECT_TRUE(Has(out, "held before are kept")) << out;
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  1  C:     full")) << out;
  EXPECT_FALSE(Has(out, "\n  2  ")) << out;
  EXPECT_EQ(DeviceTape({"verify", "C"}, &out), 0) << out;

  drive->Set(1, "capacity", "0");
  drive->Load(1);
  ASSERT_EQ(DeviceTape({"backup", "--append", "D", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  2  D:     full")) << out;
  EXPECT_EQ(DeviceTape({"verify", "D"}, &out), 0) << out;
}

// A back-up that starts the tape afresh has written over what it held
// when the tape ends: the message does not say those back-ups are kept.
TEST_F(ZobTapeDevice, TheEndOfTheMediumInABackUpFromTheStartSaysTheEarlierOnesAreGone) {
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  const uint64_t labelled = fs::file_size(drive->dir() + "/slots/1/tape");
  ASSERT_EQ(DeviceTape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(DeviceTape({"check"}, &out), 0) << out;  // a new run: the next back-up starts afresh
  drive->Set(1, "capacity", std::to_string(labelled + 150000));
  drive->Set(1, "early_warning", "20000");
  drive->Load(1);
  EXPECT_EQ(DeviceTape({"backup", "D", "1"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "The cartridge is full.")) << out;
  EXPECT_TRUE(Has(out, "written from its start, over the back-ups it held")) << out;
  EXPECT_FALSE(Has(out, "held before are kept")) << out;
  EXPECT_FALSE(Has(out, "unchanged")) << out;
  ASSERT_EQ(DeviceTape({"list"}, &out), 0) << out;
  EXPECT_FALSE(Has(out, "\n  1  C:")) << out;
}

}  // namespace
}  // namespace zobtest

namespace zobtest {
namespace {

// Through zob: Go backs both drives up onto the tape device and, with the
// verification handed to this set, verifies them there; a tape damaged
// between the back-up and the verification fails it.
TEST_F(ZobTapeDevice, GoBacksUpAndVerifiesOnTheTapeDevice) {
  std::string out;
  ASSERT_EQ(DeviceTape({"label", "1"}, &out), 0) << out;
  Run run = Backup({"2", "/DCD"}, "v", {}, DeviceEnv());
  EXPECT_TRUE(Has(run.results, "Back-up Complete")) << run.results;
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Lines(ReadFile(dir + "/LastArc.dt"))[0].substr(11, 1), "+");
  EXPECT_EQ(TapeFiles(1).size(), 5u) << drive->Dump(1);

  // Bytes of the first archive overwritten on the tape before the
  // verification reads it back.
  const std::string cartridge = drive->dir() + "/slots/1/tape";
  std::string cmd = kCommandFile;
  const std::string verify = "zob-tape verify %d\n";
  cmd.replace(cmd.find(verify), verify.size(),
              "printf XXXXXXXXXXXXXXXX | dd of='" + cartridge +
                  "' bs=1 seek=70000 conv=notrunc 2>/dev/null; zob-tape verify %d\n");
  WriteFile(dir + "/ZOB.CMD", cmd);
  WriteFile(dir + "/LastArc.dt", kFreshHistory);
  run = Backup({"2", "/DCD"}, "v", {{kHeld, "\r"}}, DeviceEnv());
  EXPECT_TRUE(Has(run.results, "Verification failed:")) << run.results;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir + "/LastArc.dt"), kFreshHistory);
}

}  // namespace
}  // namespace zobtest

namespace zobtest {
namespace {

// A tape library: mtx (here over the emulated changer) swaps the cartridges
// of its slots until the one of the back-up's set is in the drive.
class ZobTapeLibrary : public ZobTapeDevice {
 protected:
  void SetUp() override {
    ZobTapeDevice::SetUp();
    if (IsSkipped()) return;
    const std::string bin = dir + "/library-bin";
    fs::create_directories(bin);
    WriteFile(bin + "/mtx",
              std::string("#!/bin/sh\nexec ") + TAPE_EMU_BINARY + " mtx " + drive->dir() + " \"$@\"\n", 0755);
    const char* path = std::getenv("PATH");
    library = {"ZOB_TAPE_CHANGER=1", "PATH=" + bin + ":" + TapeDir() + ":" + (path ? path : "/usr/bin:/bin")};
    std::string out;
    for (int slot : {1, 2}) {
      drive->Load(slot);
      ASSERT_EQ(DeviceTape({"label", std::to_string(slot)}, &out), 0) << out;
    }
  }
  std::vector<std::string> library;
};

TEST_F(ZobTapeLibrary, TheChangerLoadsTheCartridgeOfTheSet) {
  std::string out;
  drive->Load(1);
  EXPECT_EQ(DeviceTape({"backup", "C", "2"}, &out), 1) << "without the changer: refused\n" << out;
  ASSERT_EQ(DeviceTape({"backup", "C", "2"}, &out, library), 0) << out;
  EXPECT_TRUE(Has(out, "loaded by the changer")) << out;
  EXPECT_EQ(TapeFiles(2).size(), 3u) << drive->Dump(2);
  EXPECT_EQ(TapeFiles(1).size(), 1u) << drive->Dump(1);

  // No cartridge of set 3: refused, with the cartridge it had back in the
  // drive.
  EXPECT_EQ(DeviceTape({"backup", "C", "3"}, &out, library), 1) << out;
  EXPECT_TRUE(Has(out, "Refused: wrong cartridge.")) << out;
  EXPECT_TRUE(Has(drive->Sh("mt status", dir).output, "ONLINE"));
  EXPECT_TRUE(Has(drive->Sh(std::string(TAPE_EMU_BINARY) + " mtx " + drive->dir() + " status", dir).output,
                  "(Storage Element 2 Loaded)"));
}

// A cartridge the changer loaded that comes to its end is named with its
// slot.
TEST_F(ZobTapeLibrary, AFullCartridgeIsNamedWithItsSlot) {
  std::string out;
  drive->Set(2, "capacity", std::to_string(fs::file_size(drive->dir() + "/slots/2/tape") + 150000));
  drive->Set(2, "early_warning", "20000");
  drive->Load(1);
  EXPECT_EQ(DeviceTape({"backup", "D", "2"}, &out, library), 1) << out;
  EXPECT_TRUE(Has(out, "Cartridge 1 of Set #2 (slot 2 of the library, labelled")) << out;
}

// Unattended runs of zob: each night's set is loaded by the changer.
TEST_F(ZobTapeLibrary, UnattendedRunsTakeEachSetFromTheLibrary) {
  drive->Load(2);
  std::string env;
  for (const auto& e : DeviceEnv(library)) env += " '" + e + "'";
  for (int set : {1, 2, 1}) {
    SCOPED_TRACE(set);
    ShellRun r = drive->Sh("env" + env + " ZOB_DRIVES='" + dir + "/drives.map' ZOB_QUIET=1 " + ZOB_BINARY +
                               " --unattended 2 /NCD",
                           dir);
    EXPECT_EQ(r.status, set) << r.output;
    EXPECT_TRUE(Has(r.output, "Set " + std::to_string(set) + ", ")) << r.output;
    EXPECT_EQ(TapeFiles(set).size(), 5u) << drive->Dump(set);
  }
}

}  // namespace
}  // namespace zobtest

namespace zobtest {
namespace {

// The records of a tape file in a dump line: "file 1: 3 records, 196608 bytes".
struct FileRecords {
  long records = 0;
  long long bytes = 0;
};
FileRecords RecordsOf(const std::string& dumpLine) {
  FileRecords f;
  const size_t colon = dumpLine.find(": ");
  if (colon == std::string::npos) return f;
  f.records = std::stol(dumpLine.substr(colon + 2));
  const size_t comma = dumpLine.find(", ", colon);
  if (comma != std::string::npos) f.bytes = std::stoll(dumpLine.substr(comma + 2));
  return f;
}

// The drive's own features: its block size set by zob-tape and recorded in
// the label, compression left to it, its error count reported.
TEST_F(ZobTapeDevice, TheDriveIsSetToVariableRecordsItsOwnCompressionAndErrorCount) {
  std::string out;
  // Another program left the drive in fixed blocks of 512 bytes, and zstd
  // is asked for.
  ASSERT_EQ(drive->Sh("mt setblk 512", dir).status, 0);
  ASSERT_EQ(DeviceTape({"label", "1"}, &out, {"ZOB_TAPE_COMPRESSION=zstd"}), 0) << out;
  EXPECT_TRUE(Has(out, "uncompressed")) << out;
  ASSERT_EQ(DeviceTape({"backup", "D", "1"}, &out), 0) << out;
  const std::vector<std::string> files = TapeFiles(1);
  ASSERT_EQ(files.size(), 3u) << drive->Dump(1);
  const FileRecords archive = RecordsOf(files[1]);
  ASSERT_GT(archive.records, 0) << files[1];
  EXPECT_EQ(archive.bytes, archive.records * 65536LL) << "records as tar writes them: " << files[1];

  // The archive is a plain tar archive on the tape.
  ShellRun r = drive->Sh("mt asf 1 && tar -b 128 -tf $TAPE", dir);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "photos/2026/picture.raw")) << r.output;

  // One file is found with mt fsr in the records it was written in.
  ASSERT_EQ(drive->Sh("mt setblk 512", dir).status, 0);
  ASSERT_EQ(DeviceTape({"restore", "--drive", "D", "--to", dir + "/one", "photos/2026/picture.raw"}, &out), 0)
      << out;
  EXPECT_FALSE(Has(out, "the whole archive is read")) << out;
  EXPECT_EQ(ReadFile(dir + "/one/photos/2026/picture.raw"), ReadFile(d + "/photos/2026/picture.raw"));

  drive->Set(1, "soft_errors", "3");
  drive->Load(1);
  ASSERT_EQ(DeviceTape({"status"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Block size: variable (records of 64 KiB)")) << out;
  EXPECT_TRUE(Has(out, "Errors the drive recovered from since its last report: 3")) << out;
}

}  // namespace
}  // namespace zobtest
