// zob driving zob-tape for real: GNU tar writing archives onto directory
// cartridges in a scratch folder, through zob's main screen, its back-up and
// verify passes and its results window; and zob-tape on its own for the
// restore and its answers to bad input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/harness.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

TEST_F(ZobTape, FullBackupOfTwoDrivesAndARestoreBringsBackTheSameBytes) {
  auto before = Tree(c), beforeD = Tree(d);
  Run run = Backup({"2", "/NCD"});
  EXPECT_TRUE(Has(run.results, "Back-up Complete")) << run.results;
  EXPECT_TRUE(Has(run.results, "Actual rate:")) << run.results;
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Archives("set-1"), (std::vector<std::string>{"0001.tar", "0002.tar"}));
  EXPECT_EQ(IndexDrive("set-1", "0001"), "C");
  EXPECT_EQ(IndexDrive("set-1", "0002"), "D");
  EXPECT_EQ(Lines(ReadFile(dir + "/LastArc.dt"))[0].substr(11, 1), "*");
  EXPECT_FALSE(fs::exists(c + "/SkipList.txt"));

  std::string out;
  ASSERT_EQ(Tape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Set #1")) << out;

  ASSERT_EQ(Tape({"restore", "--to", dir + "/restored"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/restored/C"), before);
  EXPECT_EQ(Tree(dir + "/restored/D"), beforeD);

  // Into the drive itself, after losing a file and damaging another.
  fs::remove(c + "/letters/letter3.txt");
  WriteFile(c + "/notes with blanks.txt", "overwritten");
  ASSERT_EQ(Tape({"restore", "--drive", "C"}, &out), 0) << out;
  EXPECT_EQ(Tree(c), before);
}

TEST_F(ZobTape, OverwriteStartsTheCartridgeAfreshAppendFollowsIt) {
  struct Step {
    std::vector<std::string> args;
    size_t archives;
  } steps[] = {
      {{"2", "/NCD"}, 2},        // C and D from the start
      {{"2", "/NCD", "/A"}, 4},  // both after what the cartridge holds
      {{"2", "/NCC", "/A"}, 5},
      {{"2", "/NCD"}, 2},  // overwritten: only this run's two are left
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.args.back());
    WriteFile(dir + "/LastArc.dt", kFreshHistory);  // set 1 each time
    Run run = Backup(s.args);
    EXPECT_EQ(run.exitCode, 1) << run.results;
    EXPECT_EQ(Archives("set-1").size(), s.archives);
  }
  EXPECT_EQ(IndexDrive("set-1", "0001"), "C");
  EXPECT_EQ(IndexDrive("set-1", "0002"), "D");
}

TEST_F(ZobTape, ModifiedFilesOnlyHoldsWhatChangedSinceTheFullBackUp) {
  ASSERT_EQ(Backup({"2", "/NCD"}).exitCode, 1);
  WriteFile(c + "/letters/letter5.txt", "changed\n");
  WriteFile(c + "/new.txt", "new\n");
  WriteFile(d + "/photos/2026/second.raw", "another picture\n");
  Tape({"insert", "modified"});
  Run run = Backup({"2", "/NCD", "/M"});
  EXPECT_TRUE(Has(run.results, "Back-up Complete")) << run.results;
  EXPECT_EQ(run.exitCode, 8);
  ASSERT_EQ(Archives("modified").size(), 2u);
  EXPECT_EQ(Files("modified", "0001"), (std::vector<std::string>{"./letters/letter5.txt", "./new.txt"}));
  EXPECT_EQ(Files("modified", "0002"), (std::vector<std::string>{"./photos/2026/second.raw"}));

  // The full back-up and then the modified one make today's drive.
  auto now = Tree(c);
  std::string out;
  Tape({"insert", "set-1"});
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  Tape({"insert", "modified"});
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), now);
}

TEST_F(ZobTape, NothingChangedOnADriveIsNoFilesToBackUp) {
  ASSERT_EQ(Backup({"2", "/NCD"}).exitCode, 1);
  Tape({"insert", "modified"});
  Run run = Backup({"2", "/NCC", "/M"});
  EXPECT_TRUE(Has(run.results, "No files to back-up.")) << run.results;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Archives("modified").empty());
}

TEST_F(ZobTape, AFileChangedWhileReadIsSkippedAndListed) {
  // Root reads everything; a file that keeps changing while tar reads it
  // cannot be backed up faithfully.
  const std::string busy = d + "/busy.log";
  {
    std::ofstream f(busy, std::ios::binary);
    std::string mb(1 << 20, 'b');
    for (int i = 0; i < 96; ++i) f << mb;
  }
  std::atomic<bool> stop{false};
  std::thread toucher([&] {
    while (!stop) utimensat(AT_FDCWD, busy.c_str(), nullptr, 0);
  });
  Run run = Backup({"2", "/DCD"});
  stop = true;
  toucher.join();
  EXPECT_TRUE(Has(run.results, "Files skipped due to SHARE")) << run.results;
  EXPECT_TRUE(Has(run.results, "Error list in C:\\SkipList.txt")) << run.results;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Lines(ReadFile(c + "/SkipList.txt")), std::vector<std::string>{busy});
  EXPECT_FALSE(fs::exists(d + "/SkipList.txt")) << "collected onto drive C";
  EXPECT_EQ(Lines(ReadFile(dir + "/LastArc.dt"))[0].substr(11, 1), "*") << "the set is recorded";
}

TEST_F(ZobTape, NoCartridgeIsNoTapeInDrive) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"empty drive", [&] { Tape({"eject"}); }},
      {"slot names a missing cartridge", [&] { WriteFile(tape + "/slot", "gone\n"); }},
      {"drive directory missing", [&] { fs::remove_all(tape); }},
      {"TAPE is a plain file",
       [&] {
         fs::remove_all(tape);
         WriteFile(tape, "not a drive");
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(tape);
    fs::create_directories(tape);
    Tape({"insert", "set-1"});
    k.arrange();
    Run run = Backup({"2", "/NCD"}, "", {{kHeld, "\r"}});
    EXPECT_TRUE(Has(run.results, "No tape in drive.")) << run.results;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(dir + "/LastArc.dt"), kFreshHistory);
  }
}

// A tape device that is not there is no missing directory: the check names
// the device, why it may be missing and how to use cartridge folders.
TEST_F(ZobTape, AMissingTapeDeviceIsNamedAsADevice) {
  for (const char* command : {"check", "backup"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args{command};
    if (std::string(command) == "backup") args = {"backup", "C", "1"};
    std::string shown;
    EXPECT_NE(Tape(args, &shown, {"TAPE=/dev/nst-zob-none"}), 0);
    // The screen's words, its line breaks and indents as single blanks.
    std::string screen;
    for (char ch : shown.substr(0, shown.find('\x1b')))
      if (!std::isspace(static_cast<unsigned char>(ch)) || (!screen.empty() && screen.back() != ' '))
        screen += std::isspace(static_cast<unsigned char>(ch)) ? ' ' : ch;
    EXPECT_TRUE(Has(screen, "there is no tape device /dev/nst-zob-none")) << screen;
    EXPECT_TRUE(Has(screen, "no tape drive is attached, or its driver is not loaded")) << screen;
    EXPECT_TRUE(Has(screen, "set TAPE to a directory of cartridges")) << screen;
    EXPECT_FALSE(Has(screen, "drive directory")) << screen;
  }
}

TEST_F(ZobTape, ACartridgeOfAnotherSetIsRefused) {
  std::string out;
  ASSERT_EQ(Tape({"label", "2"}, &out), 0) << out;
  Run run = Backup({"2", "/NCD"}, "", {{kHeld, "\r"}});
  // zob says why, in the words zob-tape left for it: nobody cancelled.
  EXPECT_TRUE(Has(run.results, "Wrong cartridge")) << run.results;
  EXPECT_TRUE(Has(run.results, "(set 2 in the drive, set 1 wanted).")) << run.results;
  EXPECT_FALSE(Has(run.results, "Cancelled by operator.")) << run.results;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir + "/LastArc.dt"), kFreshHistory) << "the same set is offered again";
  EXPECT_TRUE(Archives("set-1").empty());

  ASSERT_EQ(Tape({"label", "1"}, &out), 0) << out;  // relabelled on purpose
  EXPECT_EQ(Backup({"2", "/NCD"}).exitCode, 1);
}

TEST_F(ZobTape, EscOrCtrlCCancelsTheBackUpAndKeepsNothing) {
  // A back-up slow enough to be caught in the middle; nothing of it stays
  // on the cartridge. The key must travel through zob to the tape program.
  const std::string slow = SlowTar();
  struct Case {
    const char* name;
    std::string key;
  } cases[] = {{"Esc", "\x1b"}, {"Ctrl-C", "\x03"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Run run = Backup({"2", "/NCD"}, "", {{"Esc cancels", k.key}}, {slow});
    EXPECT_TRUE(Has(run.results, "Cancelled by operator.")) << run.results;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(dir + "/LastArc.dt"), kFreshHistory);
    EXPECT_TRUE(Archives("set-1").empty());
    EXPECT_FALSE(fs::exists(tape + "/cartridges/set-1/incoming.tar"));
    WriteFile(dir + "/LastArc.dt", kFreshHistory);
    fs::remove_all(tape + "/cartridges/set-1");
    Tape({"insert", "set-1"});
  }
}

TEST_F(ZobTape, VerificationPassesOnAGoodCartridgeAndFailsOnADamagedOne) {
  // v: verify this run. A file that changes between the back-up and the
  // verification does not fail it.
  std::string cmd = kCommandFile;
  std::string verify = "zob-tape verify %d\n";
  cmd.replace(cmd.find(verify), verify.size(),
              "echo changed >> '" + c + "/letters/letter1.txt'; zob-tape verify %d\n");
  WriteFile(dir + "/ZOB.CMD", cmd);
  Run run = Backup({"2", "/DCD"}, "v");
  EXPECT_TRUE(Has(run.results, "Back-up Complete")) << run.results;
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Lines(ReadFile(dir + "/LastArc.dt"))[0].substr(11, 1), "+");

  struct Damage {
    const char* what;
    std::string command;
  } damages[] = {
      // a cut inside a member: tar cannot read to the end
      {"cut", "truncate -s 70000 '" + tape + "/cartridges/set-1/0001.tar'"},
      // a cut at a record boundary
      {"cut at a record", "truncate -s 65536 '" + tape + "/cartridges/set-1/0001.tar'"},
      // bytes inside one file's contents overwritten: its size and time on
      // disk are those it was backed up with
      {"contents", "a='" + tape +
                       "/cartridges/set-1/0001.tar'; "
                       "off=$(tar -tvRf \"$a\" | awk '/letter19.txt/ { print ($2 + 1) * 512 + 100 }'); "
                       "printf XXXXXXXX | dd of=\"$a\" bs=1 seek=$off conv=notrunc 2>/dev/null"},
  };
  for (const auto& dmg : damages) {
    SCOPED_TRACE(dmg.what);
    WriteFile(dir + "/LastArc.dt", kFreshHistory);
    cmd = kCommandFile;
    cmd.replace(cmd.find(verify), verify.size(), dmg.command + "; zob-tape verify %d\n");
    WriteFile(dir + "/ZOB.CMD", cmd);
    run = Backup({"2", "/DCD"}, "v", {{kHeld, "\r"}});
    EXPECT_TRUE(Has(run.results, "Verification failed:")) << run.results;
    EXPECT_FALSE(Has(run.results, "Cancelled by operator.")) << run.results;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(dir + "/LastArc.dt"), kFreshHistory);
  }
}

// zob-tape's own report of a verification: files changed on disk are
// listed and pass, faults of the archive fail it with their reason.
TEST_F(ZobTape, VerificationReportsChangesAndNamesTheFault) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, {kUncompressed}), 0) << out;
  const std::string archive = tape + "/cartridges/set-1/0001.tar";
  const std::string good = ReadFile(archive);
  WriteFile(c + "/letters/letter1.txt", "changed on disk\n");
  ASSERT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Verified 1 archive of drive C:")) << out;
  EXPECT_TRUE(Has(out, "./letters/letter1.txt: ")) << out;
  EXPECT_TRUE(Has(out, "Size differs")) << out;

  // Where letter19.txt's bytes start in the archive.
  std::string listing;
  {
    Options o;
    o.binary = "/bin/sh";
    o.args = {"-c", "tar -tvRf '" + archive + "' | grep letter19.txt"};
    Pty pty(o);
    pty.WaitExit();
    listing = pty.Output();
  }
  size_t at = listing.find("block ");
  ASSERT_NE(at, std::string::npos) << listing;
  const size_t data = (std::stoul(listing.substr(at + 6)) + 1) * 512;

  struct Damage {
    const char* what;
    std::function<std::string(std::string)> damage;
    const char* reason;
  } cases[] = {
      {"cut inside a member", [](std::string a) { return a.substr(0, 70000); }, "Unexpected EOF"},
      {"only its first record", [](std::string a) { return a.substr(0, 65536); }, "missing from the archive"},
      {"contents overwritten", [&](std::string a) { return a.replace(data + 100, 8, "XXXXXXXX"); },
       "damaged contents in the archive: ./letters/letter19.txt"},
      {"no archive at all", [](std::string) { return std::string(); }, "does not hold what was backed up"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    WriteFile(archive, k.damage(good));
    EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, "Verification failed: the archive is damaged.")) << out;
    EXPECT_TRUE(Has(out, k.reason)) << out;
  }
}

// The cells zob reads, straight from zob-tape's screen.
TEST_F(ZobTape, TheCellsZobReads) {
  // held: a failure, whose screen waits for Enter; the cells zob reads
  // are already there while it waits.
  std::function<void(Pty&)> whileHeld;
  auto screenOf = [&](std::vector<std::string> args, int* code = nullptr, bool held = false) {
    Options o;
    o.binary = ZOB_TAPE_BINARY;
    o.args = std::move(args);
    o.cwd = dir;
    o.env = Env();
    o.env.push_back("ZOB_DRIVE_C=" + c);
    auto pty = std::make_unique<Pty>(o);
    if (held) {
      EXPECT_TRUE(pty->WaitForText(kHeld, 60000)) << pty->ScreenText();
      if (whileHeld) whileHeld(*pty);
      pty->Send("\r");
    }
    int rc = pty->WaitExit(60000);
    pty->Settle(100, 1000);
    if (code) *code = rc;
    return pty;
  };
  auto text = [](Pty& p, int row, int col, size_t n) {
    return p.RowText(row).substr(static_cast<size_t>(col - 1), n);
  };
  int code = -1;

  auto p = screenOf({"check"}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(text(*p, 4, 1, 7), "No tape");

  p = screenOf({"backup", "C", "1"}, &code);
  EXPECT_EQ(code, 0) << p->ScreenText();
  uint64_t size = fs::file_size(tape + "/cartridges/set-1/0001.tar");
  std::string bytes;
  for (char ch : p->RowText(5).substr(39)) {
    if (ch == ',') continue;
    bytes += ch;
    if (ch == ' ') break;
  }
  EXPECT_EQ(bytes, std::to_string(size) + " ") << p->RowText(5);
  EXPECT_NE(text(*p, 9, 10, 10), "terminated");

  p = screenOf({"backup", "--modified", "C", "1"}, &code);  // nothing changed
  EXPECT_EQ(code, 1);
  EXPECT_EQ(text(*p, 9, 10, 10), "terminated") << p->ScreenText();
  EXPECT_EQ(text(*p, 3, 3, 1), " ") << p->ScreenText();

  whileHeld = [&](Pty& held) {
    EXPECT_EQ(text(held, 9, 10, 10), "terminated") << held.ScreenText();
    EXPECT_NE(text(held, 3, 3, 1), " ") << held.ScreenText();
  };
  p = screenOf({"backup", "C", "2"}, &code, true);  // the cartridge is set 1's
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(p->WaitForText("is labelled for Set #1, but this back-up is for Set #2.", 0))
      << p->ScreenText();
  EXPECT_EQ(text(*p, 9, 10, 10), "terminated") << p->ScreenText();
  EXPECT_NE(text(*p, 3, 3, 1), " ") << p->ScreenText();

  Tape({"eject"});
  whileHeld = [&](Pty& held) { EXPECT_EQ(text(held, 4, 1, 7), "No tape") << held.ScreenText(); };
  p = screenOf({"check"}, &code, true);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(text(*p, 4, 1, 7), "No tape") << p->ScreenText();
  whileHeld = {};
  p = screenOf({"verify", "C"}, &code, true);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(text(*p, 9, 10, 10), "terminated") << p->ScreenText();
}

TEST_F(ZobTape, AChangerLoadsTheCartridgeOfTheSet) {
  std::string out;
  const std::vector<std::string> changer = {"ZOB_TAPE_CHANGER=1"};
  ASSERT_EQ(Tape({"label", "1"}, &out), 0) << out;
  EXPECT_EQ(Tape({"backup", "C", "2"}, &out, changer), 1) << "no cartridge of set 2 yet";
  EXPECT_EQ(Lines(ReadFile(tape + "/slot")), std::vector<std::string>{"set-1"});
  Tape({"insert", "two"});
  Tape({"label", "2"});
  Tape({"insert", "set-1"});
  EXPECT_EQ(Tape({"backup", "C", "2"}, &out), 1) << "without the changer: refused";
  ASSERT_EQ(Tape({"backup", "C", "2"}, &out, changer), 0) << out;
  EXPECT_TRUE(Has(out, "loaded by the changer")) << out;
  EXPECT_EQ(Lines(ReadFile(tape + "/slot")), std::vector<std::string>{"two"});
  EXPECT_EQ(Archives("two").size(), 1u);
  EXPECT_TRUE(Archives("set-1").empty());
}

// A tape device without a tape drive: /dev/null stands for the device, a
// stand-in mt answers as mt-st does and notes how it was called, and a tar
// in front of the real one keeps the label that was written.
TEST_F(ZobTape, TapeDeviceCommandsPositionTheTapeWithMt) {
  const std::string bin = dir + "/bin";
  fs::create_directories(bin);
  WriteFile(
      bin + "/tar",
      "#!/bin/sh\n"
      "saved='" +
          dir +
          "/label-on-tape'\n"
          "case \"$*\" in\n"
          "  *'-x '*ZOBTAPE.LBL*) cat \"$saved\" 2>/dev/null || exit 2; exit 0 ;;\n"
          "  *'-c '*ZOBTAPE.LBL*) d=; prev=; for a in \"$@\"; do [ \"$prev\" = -C ] && d=$a; prev=$a; done\n"
          "    cp \"$d/ZOBTAPE.LBL\" \"$saved\"; exit 0 ;;\n"
          "esac\n"
          "exec /usr/bin/tar \"$@\"\n",
      0755);
  WriteFile(bin + "/mt",
            "#!/bin/sh\n"
            "echo \"$*\" >> '" +
                dir +
                "/mt.log'\n"
                "[ \"$3\" = status ] || exit 0\n"
                "echo 'SCSI 2 tape drive:'\n"
                "echo 'File number=0, block number=0, partition=0.'\n"
                "echo 'General status bits on (41010000):'\n"
                "if [ -f '" +
                dir +
                "/door-open' ]; then echo ' DR_OPEN IM_REP_EN'; else echo ' BOT ONLINE IM_REP_EN'; fi\n",
            0755);
  const char* path = std::getenv("PATH");
  const std::vector<std::string> env = {
      "TAPE=/dev/null", "ZOB_TAPE_STATE=" + dir + "/state",
      "PATH=" + bin + ":" + TapeDir() + ":" + (path ? path : "/usr/bin:/bin")};
  auto mtCalls = [&] {
    std::vector<std::string> calls = Lines(ReadFile(dir + "/mt.log"));
    fs::remove(dir + "/mt.log");
    return calls;
  };
  std::string out;
  ASSERT_EQ(Tape({"check"}, &out, env), 0) << out;
  // No label (read in variable records): whether an archive's index
  // follows says blank or damaged.
  EXPECT_EQ(mtCalls(), (std::vector<std::string>{"-f /dev/null status", "-f /dev/null rewind",
                                                 "-f /dev/null setblk 0", "-f /dev/null asf 2"}));

  // A blank cartridge: labelled at the start, the archive from file 1 on.
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, env), 0) << out;
  EXPECT_EQ(mtCalls(),
            (std::vector<std::string>{"-f /dev/null status", "-f /dev/null rewind", "-f /dev/null setblk 0",
                                      "-f /dev/null asf 2", "-f /dev/null rewind", "-f /dev/null setblk 0",
                                      "-f /dev/null asf 1"}));
  // The next drive of the run follows at the end of what was written.
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, env), 0) << out;
  // The end of the data, then where it is (an archive without its index
  // there would be written over).
  auto calls = mtCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "-f /dev/null eod");
  EXPECT_EQ(calls.back(), "-f /dev/null status");

  // An appended back-up onto a cartridge without a readable label is
  // refused: labelling it would drop what it holds.
  fs::remove(dir + "/label-on-tape");
  EXPECT_EQ(Tape({"backup", "--append", "C", "1"}, &out, env), 1) << out;
  EXPECT_TRUE(Has(out, "Refused: the cartridge has no label that can be read.")) << out;
  calls = mtCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "-f /dev/null rewind"), 1) << "read, not written";

  // Verification reads the indexes from file 2 on.
  EXPECT_EQ(Tape({"verify", "C"}, &out, env), 1) << out;
  calls = mtCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "-f /dev/null asf 2"), calls.end());

  WriteFile(dir + "/door-open", "");
  EXPECT_EQ(Tape({"check"}, &out, env), 1);
  EXPECT_TRUE(Has(out, "No tape: no cartridge in /dev/null")) << out;
  EXPECT_EQ(Tape({"backup", "C", "1"}, &out, env), 1);
  EXPECT_TRUE(Has(out, "terminated")) << out;
}

TEST_F(ZobTape, BadInputGetsAMessageAndExitStatusTwo) {
  WriteFile(dir + "/plain", "x");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* message;
  } cases[] = {
      {{"rewind"}, {}, "unknown command: rewind"},
      {{"backup", "E", "1"}, {}, "drive E: has no directory (ZOB_DRIVE_E is not set)"},
      {{"backup", "C", "9"}, {}, "not a set number: 9 (1 to 8)"},
      {{"backup", "C", "0"}, {}, "not a set number: 0 (1 to 8)"},
      {{"backup", "CC", "1"}, {}, "not a drive letter: CC"},
      {{"verify", "1"}, {}, "not a drive letter: 1"},
      {{"label", "12"}, {}, "not a set number: 12"},
      {{"list"}, {"TAPE=" + dir + "/plain"}, "is neither a tape device nor a drive directory"},
      {{"backup", "C", "1"}, {"TAPE=" + dir + "/plain"}, "is neither a tape device nor a drive directory"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args[0]);
    std::string out;
    EXPECT_EQ(Tape(k.args, &out, k.env), 2) << out;
    EXPECT_TRUE(Has(out, k.message)) << out;
  }
}

// A cartridge written before member lists were kept in frames: its list
// in plain lines still lists, restores whole and by name, and verifies the
// archive; a back-up appended to it (in frames) sits beside it.
TEST_F(ZobTape, ACartridgeWithAListInPlainLinesStillReads) {
  OldCartridge("old");
  std::string out;
  ASSERT_EQ(Tape({"backup", "--append", "D", "1"}, &out), 0) << out;
  EXPECT_EQ(Files("old", "1"),
            (std::vector<std::string>{"./letters/letter0.txt", "./letters/letter1.txt",
                                      "./letters/letter2.txt", "./letters/letter3.txt",
                                      "./letters/letter4.txt", "./notes with blanks.txt"}));
  EXPECT_EQ(Files("old", "2"),
            (std::vector<std::string>{"./latest -> photos/2026/picture.raw", "./photos/2026/picture.raw"}));

  auto written = Tree(c);  // archive 1 holds SetUp's drive C up to letter 4
  for (int i = 5; i < 20; ++i) written.erase("letters/letter" + std::to_string(i) + ".txt");
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), written) << out;
  fs::remove_all(dir + "/r");
  for (const auto& [drive, name, from] :
       {std::tuple{"C", "letters/letter3.txt", c}, {"D", "photos/2026/picture.raw", d}}) {
    fs::remove_all(dir + "/r");
    ASSERT_EQ(Tape({"restore", "--drive", drive, "--to", dir + "/r", name}, &out), 0) << out;
    EXPECT_FALSE(Has(out, "the whole archive is read")) << out;
    EXPECT_TRUE(ReadFile(dir + "/r/" + name) == ReadFile(from + "/" + name)) << name;
  }

  // Verification reads each list beside tar's listing: drive C differs
  // from what archive 1 holds, and says so, but not of its list.
  EXPECT_EQ(Tape({"verify", "D"}, &out), 0) << out;
  Tape({"verify", "C"}, &out);
  EXPECT_FALSE(Has(out, "list of members")) << out;
}

}  // namespace
}  // namespace zobtest
