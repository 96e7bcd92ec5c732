// The emulated tape drive behaves for mt, dd and tar as the st driver
// does: a write is a record and a read returns one, filemarks end the tape
// files, a read at a filemark returns nothing once, the end of data and of
// the medium are told as the driver tells them, and the changer's slots
// take a multi-volume archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/tape_drive.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TapeEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TAPE_EMULATOR();
    dir = MakeTempDir("tape-emu-e2e");
    fs::create_directories(dir + "/src/sub");
    WriteFile(dir + "/src/a.txt", "first file\n");
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 131) % 253);
    WriteFile(dir + "/src/sub/b.bin", bytes);
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  ShellRun Sh(const EmulatedDrive& drive, const std::string& script) { return drive.Sh(script, dir); }

  std::string dir;
};

// The position and the status bits mt reports, after each way of moving.
TEST_F(TapeEmulator, MtStatusFollowsThePositionAndTheCartridge) {
  struct Case {
    const char* name;
    const char* script;  // after two archives and a rewind
    const char* position;
    const char* bits;
  } cases[] = {
      {"rewound", "", "File number=0, block number=0,", " BOT ONLINE IM_REP_EN"},
      {"fsf", "mt fsf 1", "File number=1, block number=0,", " EOF ONLINE IM_REP_EN"},
      {"fsr", "mt fsr 3", "File number=0, block number=3,", " ONLINE IM_REP_EN"},
      {"fsr then bsr", "mt fsr 3; mt bsr 1", "File number=0, block number=2,", " ONLINE IM_REP_EN"},
      {"fsr over a filemark", "mt fsr 1000", "File number=1, block number=0,", " EOF ONLINE IM_REP_EN"},
      {"bsf", "mt fsf 2; mt bsf 1", "File number=1, block number=-1,", " ONLINE IM_REP_EN"},
      {"eod", "mt eod", "File number=2, block number=0,", " EOD ONLINE IM_REP_EN"},
      {"asf", "mt eod; mt asf 1", "File number=1, block number=0,", " EOF ONLINE IM_REP_EN"},
      {"offline", "mt offline", "File number=-1, block number=-1,", " DR_OPEN IM_REP_EN"},
      {"offline and load", "mt offline; mt load", "File number=0, block number=0,", " BOT ONLINE IM_REP_EN"},
  };
  EmulatedDrive drive(dir + "/drive", 2);
  drive.Load(1);
  ASSERT_EQ(Sh(drive, "tar -cf $TAPE src && tar -cf $TAPE src/a.txt").status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellRun r = Sh(drive, std::string("mt rewind; ") + c.script + "\nmt status");
    EXPECT_TRUE(Has(r.output, c.position)) << r.output;
    EXPECT_TRUE(Has(r.output, std::string(c.bits) + "\n")) << r.output;
  }
  // MTIOCPOS counts every record and filemark from the beginning.
  ShellRun r = Sh(drive, "mt rewind; mt tell; mt fsf 1; mt tell");
  EXPECT_TRUE(Has(r.output, "At block 0.\n")) << r.output;
  const std::string dump = drive.Dump(1);
  const std::string records = dump.substr(8, dump.find(' ', 8) - 8);
  EXPECT_TRUE(Has(r.output, "At block " + std::to_string(std::stoi(records) + 1) + ".\n"))
      << r.output << dump;
}

// dd shows the records: one per write, one per read however large the
// buffer, a filemark read as nothing once, the end of data as nothing and
// then an error, and a record longer than the buffer as ENOMEM.
TEST_F(TapeEmulator, EachWriteIsARecordAndEachReadReturnsOne) {
  EmulatedDrive drive(dir + "/drive", 1);
  drive.Load(1);
  ASSERT_EQ(Sh(drive,
               "head -c 3000 /dev/zero | dd of=$TAPE bs=1000 2>/dev/null\n"
               "head -c 500 /dev/zero | dd of=$TAPE bs=500 2>/dev/null")
                .status,
            0);
  EXPECT_EQ(drive.Dump(1), "file 0: 3 records, 3000 bytes\nfile 1: 1 records, 500 bytes\nend of data\n");

  ShellRun r = Sh(drive,
                  "mt rewind\n"
                  "dd if=$TAPE of=/dev/null bs=64k; echo \"first $?\"\n"
                  "dd if=$TAPE of=/dev/null bs=64k; echo \"second $?\"\n"
                  "dd if=$TAPE of=/dev/null bs=64k; echo \"at the end $?\"\n"
                  "dd if=$TAPE of=/dev/null bs=64k; echo \"past the end $?\"\n"
                  "mt rewind; dd if=$TAPE of=/dev/null bs=100 count=1; echo \"short buffer $?\"\n");
  EXPECT_TRUE(Has(r.output, "0+3 records in\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "first 0\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "0+1 records in\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "second 0\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "0+0 records in\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "at the end 0\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "Input/output error")) << r.output;
  EXPECT_TRUE(Has(r.output, "past the end 1\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "Cannot allocate memory")) << r.output;
  EXPECT_TRUE(Has(r.output, "short buffer 1\n")) << r.output;

  // Writing in the middle erases what followed.
  r = Sh(drive, "mt rewind; mt fsr 1; head -c 10 /dev/zero | dd of=$TAPE bs=10 2>/dev/null");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(drive.Dump(1), "file 0: 2 records, 1010 bytes\nend of data\n");
}

// tar writes a tape file per archive and reads it back from where mt put
// the tape; the non-rewinding device stays where tar left it, the
// rewinding one goes back to the beginning.
TEST_F(TapeEmulator, TarWritesListsAndExtractsTapeFilesPositionedWithMt) {
  EmulatedDrive drive(dir + "/drive", 1);
  drive.Load(1);
  ShellRun r = Sh(drive, "tar -cf $TAPE src/a.txt && tar -cf $TAPE src && mt status");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "File number=2, block number=0,")) << r.output;

  r = Sh(drive, "mt rewind && tar -tf $TAPE && echo -- && mt fsf 1 && tar -tf $TAPE");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "src/a.txt\n--\nsrc/\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "src/sub/b.bin\n")) << r.output;

  fs::create_directories(dir + "/out");
  r = Sh(drive, "mt rewind && mt fsf 1 && cd out && tar -xf $TAPE");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir + "/out/src/sub/b.bin"), ReadFile(dir + "/src/sub/b.bin"));

  r = Sh(drive, "mt rewind && mt fsf 1 && tar -tf " + drive.Rewinding() + " >/dev/null && mt status");
  EXPECT_TRUE(Has(r.output, "File number=0, block number=0,")) << r.output;
  EXPECT_TRUE(Has(r.output, " BOT ONLINE")) << r.output;

  // Appended at the end of the data, as after mt eod.
  r = Sh(drive, "mt eod && tar -cf $TAPE src/a.txt && mt rewind && mt fsf 2 && tar -tf $TAPE");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "src/a.txt\n")) << r.output;
}

// A multi-volume archive across three cartridges: each ends at the early
// warning, the new-volume script loads the next slot, and the archive
// comes back whole.
TEST_F(TapeEmulator, MultiVolumeTarGoesOnOnTheNextSlotAtTheEndOfTheMedium) {
  EmulatedDrive drive(dir + "/drive", 3, 100000, 20000);
  drive.Load(1);
  WriteFile(dir + "/next.sh",
            std::string("#!/bin/sh\nexec ") + TAPE_EMU_BINARY + " load " + drive.dir() + " $TAR_VOLUME\n",
            0755);
  ShellRun r = Sh(drive, "tar -M -F ./next.sh -cf $TAPE src");
  ASSERT_EQ(r.status, 0) << r.output;
  for (int slot = 1; slot <= 3; ++slot) {
    SCOPED_TRACE(slot);
    std::string dump = drive.Dump(slot);
    EXPECT_TRUE(dump.starts_with("file 0: ")) << dump;
    EXPECT_TRUE(Has(dump, "\nend of data\n")) << dump;
  }
  drive.Load(1);
  fs::create_directories(dir + "/out");
  r = Sh(drive, "cd out && tar -M -F ../next.sh -xf $TAPE");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir + "/out/src/sub/b.bin"), ReadFile(dir + "/src/sub/b.bin"));

  // Without more volumes the archive stops at the medium's end: ENOSPC,
  // reported by tar, and mt sees the early warning.
  drive.Load(1);
  r = Sh(drive, "head -c 200000 /dev/zero | dd of=$TAPE bs=10000; echo \"dd $?\"; mt status");
  EXPECT_TRUE(Has(r.output, "No space left on device")) << r.output;
  EXPECT_TRUE(Has(r.output, "dd 1\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "EOT")) << r.output;
}

// The cartridge the drive holds, or does not: the driver's errors.
TEST_F(TapeEmulator, MissingAndWriteProtectedCartridgesFailAsTheDriverFails) {
  EmulatedDrive drive(dir + "/drive", 2);
  ShellRun r = Sh(drive, "mt status; mt rewind; tar -tf $TAPE");
  EXPECT_TRUE(Has(r.output, " DR_OPEN IM_REP_EN\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "No medium found")) << r.output;

  drive.Set(2, "protected", "1");
  drive.Load(2);
  r = Sh(drive,
         "mt status; tar -cf $TAPE src; echo \"tar $?\"; mt weof; echo \"weof $?\"; mt rewind; echo \"rewind "
         "$?\"");
  EXPECT_TRUE(Has(r.output, " BOT WR_PROT ONLINE IM_REP_EN\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "Read-only file system")) << r.output;
  EXPECT_TRUE(Has(r.output, "tar 2\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "weof 1\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "rewind 0\n")) << r.output;
}

// One open at a time; a writer killed in the middle still ends its tape
// file with a filemark, as the driver writes it when the dead process's
// descriptor is closed.
TEST_F(TapeEmulator, OneOpenAtATimeAndAKilledWriterStillGetsItsFilemark) {
  EmulatedDrive drive(dir + "/drive", 1);
  drive.Load(1);
  ShellRun r = Sh(drive, "exec 3<$TAPE; mt status; echo \"busy $?\"");
  EXPECT_TRUE(Has(r.output, "Device or resource busy")) << r.output;
  EXPECT_TRUE(Has(r.output, "busy 1\n")) << r.output;

  r = Sh(drive,
         "tar --checkpoint=1 --checkpoint-action=sleep=1 -b 1 -cf $TAPE src & pid=$!\n"
         "until " +
             std::string(TAPE_EMU_BINARY) + " dump " + drive.dir() +
             " 1 | grep -q records; do sleep 0.1; done\n"
             "kill -9 $pid; wait $pid; mt status");
  EXPECT_TRUE(Has(r.output, "File number=1, block number=0,")) << r.output;
  std::string dump = drive.Dump(1);
  EXPECT_TRUE(dump.starts_with("file 0: ")) << dump;
  EXPECT_FALSE(Has(dump, "no filemark")) << dump;
}

// MTSETBLK: fixed blocks, each write cut into them, a read a whole number
// of them.
TEST_F(TapeEmulator, SetblkMakesFixedBlocks) {
  EmulatedDrive drive(dir + "/drive", 1);
  drive.Load(1);
  ShellRun r = Sh(drive,
                  "mt setblk 512 && mt status && head -c 2048 /dev/zero | dd of=$TAPE bs=2048 2>/dev/null\n"
                  "head -c 1000 /dev/zero | dd of=$TAPE bs=1000; echo \"odd $?\"");
  EXPECT_TRUE(Has(r.output, "Tape block size 512 bytes.")) << r.output;
  EXPECT_TRUE(Has(r.output, "Invalid argument")) << r.output;
  EXPECT_EQ(drive.Dump(1).substr(0, 30), "file 0: 4 records, 2048 bytes\n");
  r = Sh(drive, "mt rewind && dd if=$TAPE of=/dev/null bs=1024 && mt setblk 0 && mt status");
  EXPECT_TRUE(Has(r.output, "2+0 records in\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "Tape block size 0 bytes.")) << r.output;
}

}  // namespace
}  // namespace zobtest
