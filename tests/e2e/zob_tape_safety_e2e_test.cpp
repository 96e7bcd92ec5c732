// zob-tape as a back-up tool must be trusted: a commit that fails or is
// killed keeps the old back-up, one process uses a drive at a time, a
// restore that finds less says what is missing, and damage on a cartridge
// fails the verification whatever the disk holds. Every case runs the real
// zob-tape against cartridges damaged on purpose.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <sys/statvfs.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

// Adds to the ZobTape world what damage tests need: the offset of a member inside an archive, a
// back-up slow enough to interrupt, and small mounts that are undone before the base class deletes
// dir.
class ZobTapeSafety : public ZobTape {
 protected:
  // Built from tape at each call, so it follows a test that points tape at another drive
  // directory. It names set-1 whatever cartridge is in the slot, and ends in a slash so that
  // callers can append a file name.
  std::string Cartridge() { return tape + "/cartridges/set-1/"; }

  // The block (of 512 bytes) where a member's header starts, from tar -tvR.
  uint64_t HeaderBlock(const std::string& archive, const std::string& name) {
    Options o;
    o.binary = "/bin/sh";
    // The name is matched as plain text, and it starts after a space, where tar's listing puts it.
    // A name that is the beginning of another matches both lines, and the first one is used.
    o.args = {"-c", "tar -tvRf '" + archive + "' | grep -F -- ' " + name + "'"};
    Pty pty(o);
    pty.WaitExit();
    const std::string& out = pty.Output();
    size_t at = out.find("block ");
    // ASSERT cannot be used in a function that returns a value, so a member that is not found is
    // recorded as a failure and block 0 is returned. Otherwise the digits after "block " are read
    // up to the colon: "block 19: ..." gives 19, which callers multiply by 512 to get byte 9728.
    EXPECT_NE(at, std::string::npos) << name << ": " << out;
    return at == std::string::npos ? 0 : std::stoull(out.substr(at + 6));
  }

  // A back-up of drive C then runs long enough (a second for every 64 KiB)
  // to be caught in the middle.
  std::vector<std::string> SlowDriveC() {
    // 1 MiB is sixteen records of 64 KiB, so this file alone adds about sixteen seconds. Call this
    // before the back-up starts. The file stays on drive C until the test removes it, and the PATH
    // entry returned takes the place of the one from Env().
    WriteFile(c + "/big.bin", std::string(1 << 20, 'b'));
    return {SlowTar()};
  }

  // Mounts a small tmpfs; false (the test is skipped) where this machine
  // does not allow it.
  bool MountSmall(const std::string& where, const std::string& options) {
    fs::create_directories(where);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    // Recorded only once the mount has succeeded, so TearDown does not try to unmount a plain
    // directory.
    mounts_.push_back(where);
    return true;
  }
  void TearDown() override {
    // Last mounted, first unmounted, so a mount inside another goes before it. This has to come
    // before the base TearDown: remove_all cannot delete a mount point, nor empty a file system
    // that is mounted read-only. MNT_DETACH lets go even if something in it is still in use.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    ZobTape::TearDown();
  }
  std::vector<std::string> mounts_;

  // Waits until no process has the archive open any more.
  static bool TarEnds(const std::string& archive) {
    // Looks at the open descriptors of every process it may read, up to 500 times with 20 ms
    // between, so it gives up after ten seconds or a little more. The path must be spelled as the
    // kernel reports it: absolute and with links resolved.
    for (int tries = 0; tries < 500; ++tries) {
      bool open = false;
      std::error_code ec;
      for (const auto& p : fs::directory_iterator("/proc", ec)) {
        // Entries of /proc that are not processes have no fd folder, and some processes cannot be
        // read; the error code turns both into an empty loop.
        for (const auto& fd : fs::directory_iterator(p.path() / "fd", ec)) {
          std::error_code ec2;
          if (fs::read_symlink(fd.path(), ec2).string() == archive) open = true;
        }
      }
      if (!open) return true;
      usleep(20000);
    }
    return false;
  }
};

// Overwrites in place, so the length and every later offset stay the same as long as at +
// with.size() does not pass the end. The bytes are taken by value, which leaves the caller's good
// copy intact for the next case.
std::string Patched(std::string bytes, size_t at, const std::string& with) {
  return bytes.replace(at, with.size(), with);
}

// A full back-up whose archive fits on the cartridge but whose list of
// members does not: the old back-up is still there, whole.
TEST_F(ZobTapeSafety, AnOverwriteThatRunsOutOfRoomKeepsTheOldBackUp) {
  const std::string small = dir + "/small";
  if (!MountSmall(small, "size=16m")) GTEST_SKIP() << "tmpfs cannot be mounted here";
  tape = small + "/tape";
  fs::create_directories(tape);
  const std::vector<std::string> state = {"ZOB_TAPE_STATE=" + dir + "/state"};
  Tape({"insert", "set-1"});
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, state), 0) << out;
  const auto before = Tree(c);
  const uint64_t old = fs::file_size(tape + "/cartridges/set-1/0001.tar");

  // Many small files with long names that do not compress: a list of
  // members far bigger than the old archive.
  fs::create_directories(c + "/many");
  uint64_t noise = 88172645463325252ull;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "f" + std::to_string(i) + "-";
    while (name.size() < 200) {
      noise ^= noise << 13, noise ^= noise >> 7, noise ^= noise << 17;
      name += "0123456789abcdef"[noise & 15];
    }
    WriteFile(c + "/many/" + name, "x");
  }
  // The sizes the new back-up will have, measured on a roomy drive.
  const std::string probe = dir + "/probe";
  fs::create_directories(probe);
  std::vector<std::string> probeEnv = {"TAPE=" + probe, "ZOB_TAPE_STATE=" + dir + "/probe-state"};
  Tape({"insert", "p"}, nullptr, probeEnv);
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, probeEnv), 0) << out;
  const uint64_t archive = fs::file_size(probe + "/cartridges/p/0001.tar");
  const uint64_t index = fs::file_size(probe + "/cartridges/p/0001.idx");
  ASSERT_GT(index / 2, old + 65536) << "the list must not fit in what the old archive frees";

  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(small.c_str(), &vfs), 0);
  const uint64_t free = vfs.f_bavail * vfs.f_frsize;
  // Room for the archive and for the list's frames, spooled beside it as
  // tar goes (a few blocks over, for the file system's rounding), but not
  // for the list written whole beside its spool.
  const uint64_t keep = archive + index + 16384;
  ASSERT_GT(free, keep);
  {
    std::ofstream filler(small + "/filler", std::ios::binary);
    std::string mb(1 << 20, 'f');
    uint64_t left = (free - keep) / 4096 * 4096;
    while (left > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, mb.size()));
      filler.write(mb.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  Tape({"check"}, nullptr, state);
  EXPECT_EQ(Tape({"backup", "C", "1"}, &out, state), 1) << out;
  EXPECT_TRUE(Has(out, "The archive cannot be kept on the cartridge.")) << out;
  EXPECT_TRUE(Has(out, "space left on device")) << out;
  EXPECT_TRUE(Has(out, "Bytes written                        none kept")) << out;

  EXPECT_EQ(Tape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "  1  C:")) << out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  ASSERT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), before);
}

// The cartridge's file system fills while tar writes the archive: the
// failure names the cause, whoever writes the file (tar itself, or
// zob-tape compressing what tar gives it).
TEST_F(ZobTapeSafety, ADiskThatFillsWhileTarWritesSaysSo) {
  const std::string small = dir + "/small";
  if (!MountSmall(small, "size=4m")) GTEST_SKIP() << "tmpfs cannot be mounted here";
  std::string noise(6 << 20, '\0');
  uint64_t x = 88172645463325252ull;
  for (char& ch : noise) {  // bytes no compression shrinks
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    ch = static_cast<char>(x);
  }
  WriteFile(c + "/noise.bin", noise);
  tape = small + "/tape";
  for (const std::string compression : {"none", "zstd"}) {
    SCOPED_TRACE(compression);
    fs::remove_all(tape);
    fs::create_directories(tape);
    const std::vector<std::string> env = {"ZOB_TAPE_STATE=" + dir + "/state",
                                          "ZOB_TAPE_COMPRESSION=" + compression};
    Tape({"insert", "set-1"}, nullptr, env);
    std::string out;
    EXPECT_EQ(Tape({"backup", "C", "1"}, &out, env), 1) << out;
    EXPECT_TRUE(Has(out, "space left on device")) << out;  // the line may wrap after "No"
    EXPECT_FALSE(Has(out, "Wrote only")) << out;
    EXPECT_EQ(Archives("set-1"), std::vector<std::string>{}) << out;
  }
}

// Bytes added to an archive's file after its end are named as such: the
// archive itself is whole, so verify fails on them alone and the restores
// bring everything back.
TEST_F(ZobTapeSafety, BytesAddedAfterAnArchiveAreNamedAndTheArchiveStillRestores) {
  const auto before = Tree(c);
  for (const std::string compression : {"none", "zstd"}) {
    SCOPED_TRACE(compression);
    fs::remove_all(tape);
    fs::remove_all(dir + "/r");
    fs::remove_all(dir + "/one");
    fs::create_directories(tape);
    Tape({"insert", "set-1"});
    std::string out;
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, {"ZOB_TAPE_COMPRESSION=" + compression}), 0) << out;
    {
      std::ofstream f(Cartridge() + "0001.tar", std::ios::binary | std::ios::app);
      f << "thirteen more";
    }
    EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, "archive 1: 13 bytes after its end that the back-up did not write")) << out;
    EXPECT_FALSE(Has(out, "damaged bytes")) << out;
    EXPECT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
    EXPECT_TRUE(Has(out, "13 bytes after its end")) << out;
    EXPECT_EQ(Tree(dir + "/r"), before);
    EXPECT_EQ(Tape({"restore", "--to", dir + "/one", "--", "./letters/letter7.txt"}, &out), 0) << out;
    EXPECT_EQ(ReadFile(dir + "/one/letters/letter7.txt"), before.at("letters/letter7.txt"));
  }
}

// zob-tape killed while it replaces a file (a lock's record in the drive
// directory, the run's record in the state folder, a cartridge's
// catalogue), after the new text is on disk and before its rename: the
// temporary it leaves goes with the next back-up.
TEST_F(ZobTapeSafety, AKillDuringAFileReplacementLeavesNoTemporaryBehind) {
  const std::string state = dir + "/state";
  const std::vector<std::string> env = {"ZOB_TAPE_STATE=" + state};
  auto temporaries = [&] {
    std::vector<std::string> out;
    for (const std::string& root : {tape, state}) {
      if (!fs::exists(root)) continue;
      for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".tmp") out.push_back(e.path().string());
    }
    return out;
  };
  struct Case {
    std::vector<std::string> command;
    const char* file;  // the file whose replacement is killed
  } cases[] = {{{"check"}, "lock.pid"}, {{"check"}, "run-"}, {{"backup", "C", "1"}, "catalogue"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    std::vector<std::string> crash = env;
    crash.push_back(std::string("ZOB_TAPE_CRASH_AT=temporary-written:") + k.file);
    std::string out;
    ASSERT_EQ(Tape(k.command, &out, crash), 128 + SIGKILL) << out;
    const auto left = temporaries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(Has(fs::path(left[0]).filename().string(), k.file)) << left[0];
    ASSERT_EQ(Tape({"check"}, &out, env), 0) << out;
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, env), 0) << out;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
  std::string out;
  EXPECT_EQ(Tape({"verify", "C"}, &out, env), 0) << out;
}

// zob-tape stopped dead (kill -9, a power cut) at each step of a commit:
// before the commit the old archives are all there; after it the new one
// is; the next back-up clears what was left.
TEST_F(ZobTapeSafety, AKillAtAnyStepOfACommitLeavesTheCartridgeUsable) {
  struct Case {
    const char* step;  // where zob-tape dies; "tar" while tar writes
    bool committed;
  } cases[] = {{"tar", false},
               {"archive-written", false},
               {"index-written", false},
               {"committed", true},
               {"renamed", true}};
  const auto treeC = Tree(c), treeD = Tree(d);
  // Cartridges of both kinds: tar writing the archive itself, and tar
  // writing into zob-tape, which compresses.
  for (const std::string compression : {"none", "zstd"})
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(k.step) + ", compression " + compression);
      fs::remove_all(tape);
      fs::create_directories(tape);
      Tape({"insert", "set-1"});
      std::string out;
      ASSERT_EQ(Tape({"backup", "C", "1"}, &out, {"ZOB_TAPE_COMPRESSION=" + compression}), 0) << out;
      ASSERT_EQ(Tape({"backup", "D", "1"}, &out), 0) << out;
      Tape({"check"});  // a new run: the next back-up overwrites
      if (std::string(k.step) == "tar") {
        Pty pty(TapeOptions({"backup", "C", "1"}, SlowDriveC()));
        ASSERT_TRUE(pty.WaitForText("Esc cancels", 60000)) << pty.ScreenText();
        // Its first record on its way: written by tar, or taken by zob-tape.
        ASSERT_TRUE(pty.WaitForText(
            compression == "none" ? "Bytes written                        65,536" : "Compression (zstd)",
            60000))
            << pty.ScreenText();
        ::kill(pty.Pid(), SIGKILL);
        EXPECT_EQ(pty.WaitExit(60000), 128 + SIGKILL);
        EXPECT_TRUE(TarEnds(Cartridge() + "incoming.tar")) << "tar goes on writing without zob-tape";
        fs::remove(c + "/big.bin");
      } else {
        EXPECT_EQ(Tape({"backup", "C", "1"}, &out, {std::string("ZOB_TAPE_CRASH_AT=") + k.step}),
                  128 + SIGKILL)
            << out;
      }
      EXPECT_EQ(Tape({"list"}, &out), 0) << out;
      EXPECT_TRUE(Has(out, "  1  C:")) << out;
      EXPECT_EQ(Has(out, "  2  D:"), !k.committed) << out;
      EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
      EXPECT_EQ(Tape({"verify", "D"}, &out), k.committed ? 1 : 0) << out;
      ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
      EXPECT_EQ(Tree(dir + "/r"), treeC);
      fs::remove_all(dir + "/r");
      if (!k.committed) {
        ASSERT_EQ(Tape({"restore", "--drive", "D", "--to", dir + "/r"}, &out), 0) << out;
        EXPECT_EQ(Tree(dir + "/r"), treeD);
        fs::remove_all(dir + "/r");
        EXPECT_EQ(Tape({"status"}, &out), 0);
        EXPECT_TRUE(Has(out, "Left by a back-up that did not finish")) << out;
      }
      // The next back-up of the run starts afresh and leaves nothing behind.
      Tape({"check"});
      ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
      EXPECT_EQ(Archives("set-1"), std::vector<std::string>{"0001.tar"});
      EXPECT_FALSE(fs::exists(Cartridge() + "incoming.tar"));
      EXPECT_FALSE(fs::exists(Cartridge() + "incoming.idx"));
      EXPECT_FALSE(fs::exists(Cartridge() + "incoming.idx.members"));
      EXPECT_EQ(Tape({"status"}, &out), 0);
      EXPECT_FALSE(Has(out, "Left by a back-up")) << out;
    }
}

// A full back-up killed at a step of its commit (an overwrite, which drops
// the archive the last full back-up's record names): the next modified
// back-up refuses, or builds on a full back-up the cartridge holds; after
// the next full back-up it builds on that one.
TEST_F(ZobTapeSafety, AKillDuringTheCommitOfAFullBackUpLeavesNoRecordOfADroppedOne) {
  auto line = [](const std::string& index, const std::string& key) {
    for (const auto& l : Lines(ReadFile(index)))
      if (l.starts_with(key)) return l.substr(key.size());
    return std::string();
  };
  for (const char* step : {"archive-written", "index-written", "committed", "renamed"}) {
    SCOPED_TRACE(step);
    fs::remove_all(tape);
    fs::remove_all(dir + "/state");
    fs::create_directories(tape);
    const std::vector<std::string> state = {"ZOB_TAPE_STATE=" + dir + "/state"};
    Tape({"insert", "set-1"}, nullptr, state);
    std::string out;
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, state), 0) << out;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // another date
    Tape({"check"}, nullptr, state);                               // a new run: the next back-up overwrites
    std::vector<std::string> crash = state;
    crash.push_back(std::string("ZOB_TAPE_CRASH_AT=") + step);
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, crash), 128 + SIGKILL) << out;
    WriteFile(c + "/letters/letter1.txt", "changed since\n");
    Tape({"insert", "modified"}, nullptr, state);
    const int code = Tape({"backup", "--modified", "C", "8"}, &out, state);
    if (code == 0) {
      const std::string base = line(tape + "/cartridges/modified/0001.idx", "base-date ");
      Tape({"insert", "set-1"}, nullptr, state);
      EXPECT_EQ(Tape({"list"}, &out, state), 0) << out;
      EXPECT_EQ(line(Cartridge() + "0001.idx", "date "), base)
          << "built on a full back-up the cartridge no longer holds";
    } else {
      EXPECT_EQ(code, 1) << out;
      EXPECT_TRUE(Has(out, "no record of the last full back-up of drive C")) << out;
    }
    Tape({"insert", "set-1"}, nullptr, state);
    Tape({"check"}, nullptr, state);
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, state), 0) << out;
    fs::remove_all(tape + "/cartridges/modified");
    Tape({"insert", "modified"}, nullptr, state);
    WriteFile(c + "/letters/letter2.txt", "changed again\n");
    ASSERT_EQ(Tape({"backup", "--modified", "C", "8"}, &out, state), 0) << out;
    EXPECT_EQ(line(tape + "/cartridges/modified/0001.idx", "base-date "),
              line(Cartridge() + "0001.idx", "date "));
  }
}

// A full back-up of another drive that starts the cartridge afresh drops
// drive C's full back-up: a modified back-up of C no longer builds on it.
TEST_F(ZobTapeSafety, AnOverwriteByAnotherDriveLeavesNoRecordOfTheFullBackUpItDropped) {
  const std::vector<std::string> state = {"ZOB_TAPE_STATE=" + dir + "/state"};
  Tape({"insert", "set-1"}, nullptr, state);
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, state), 0) << out;
  Tape({"check"}, nullptr, state);  // a new run: D overwrites the cartridge
  ASSERT_EQ(Tape({"backup", "D", "1"}, &out, state), 0) << out;
  ASSERT_EQ(IndexDrive("set-1", "0001"), "D");
  Tape({"insert", "modified"}, nullptr, state);
  EXPECT_EQ(Tape({"backup", "--modified", "C", "8"}, &out, state), 1) << out;
  EXPECT_TRUE(Has(out, "no record of the last full back-up of drive C")) << out;
}

TEST_F(ZobTapeSafety, ASecondCommandOnABusyDriveIsRefusedAndTouchesNothing) {
  Pty first(TapeOptions({"backup", "C", "1"}, SlowDriveC(), true));
  ASSERT_TRUE(first.WaitForText("Esc cancels", 60000)) << first.ScreenText();
  const std::string busy = "the tape drive is in use (process " + std::to_string(first.Pid()) + ")";
  const std::vector<std::vector<std::string>> commands = {
      {"backup", "D", "1"}, {"verify", "C"},     {"check"}, {"list"}, {"restore", "--to", dir + "/r"},
      {"label", "2"},       {"insert", "other"}, {"eject"}};
  for (const auto& cmd : commands) {
    SCOPED_TRACE(cmd[0]);
    std::string out;
    EXPECT_EQ(Tape(cmd, &out), 1) << out;
    EXPECT_TRUE(Has(out, busy)) << out;
    const bool screen = cmd[0] == "backup" || cmd[0] == "verify";
    EXPECT_EQ(Has(out, "Another zob-tape command is using the drive. Wait for it to end, then"), screen)
        << out;
  }
  first.Send("\x1b");
  EXPECT_EQ(first.WaitExit(60000), 1);
  EXPECT_TRUE(Archives("set-1").empty());
  EXPECT_FALSE(fs::exists(dir + "/r"));
  EXPECT_FALSE(fs::exists(tape + "/cartridges/other"));
  EXPECT_EQ(Lines(ReadFile(tape + "/slot")), std::vector<std::string>{"set-1"});
  std::string out;
  ASSERT_EQ(Tape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Set #1")) << out;
}

TEST_F(ZobTapeSafety, ARestoreThatFindsLessNamesWhatIsMissing) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, {kUncompressed}), 0) << out;
  const std::string archive = Cartridge() + "0001.tar";
  const std::string good = ReadFile(archive);
  struct Case {
    const char* what;
    const char* member;
    std::function<std::string(std::string, size_t)> damage;  // bytes, header offset
  } cases[] = {
      {"a zeroed 4 KiB page over a header", "./letters/letter5.txt",
       [](std::string a, size_t at) { return Patched(a, at / 4096 * 4096, std::string(4096, '\0')); }},
      {"a zeroed header", "./letters/letter7.txt",
       [](std::string a, size_t at) { return Patched(a, at, std::string(512, '\0')); }},
      {"cut at a member boundary", "./letters/letter9.txt",
       [](std::string a, size_t at) { return a.substr(0, at); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    WriteFile(archive, good);
    const size_t at = HeaderBlock(archive, k.member) * 512;
    WriteFile(archive, k.damage(good, at));
    fs::remove_all(dir + "/r");
    EXPECT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 1) << out;
    // Every member in the digest block that holds the damage is named.
    EXPECT_TRUE(Has(out, std::string(k.member) + ": damaged in the archive, not restored")) << out;
    EXPECT_TRUE(Has(out, "the restore is not complete")) << out;
    EXPECT_FALSE(Has(out, "Done.")) << out;
  }
  // One file asked for by name, and one that is not in the archive.
  WriteFile(archive, good);
  fs::remove_all(dir + "/r");
  ASSERT_EQ(Tape({"restore", "--to", dir + "/r", "letters/letter3.txt"}, &out), 0) << out;
  EXPECT_EQ(ReadFile(dir + "/r/letters/letter3.txt"), ReadFile(c + "/letters/letter3.txt"));
  EXPECT_EQ(Tape({"restore", "--to", dir + "/r", "letters/none.txt"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "not in archive 1: ./letters/none.txt")) << out;
}

TEST_F(ZobTapeSafety, AMissingArchiveOrListOfMembersFailsVerifyAndRestore) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  WriteFile(c + "/later.txt", "only in the newer back-up\n");
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;  // the same run: archive 2
  ASSERT_EQ(Archives("set-1"), (std::vector<std::string>{"0001.tar", "0002.tar"}));
  // Taken after later.txt was written, so only archive 2 matches this tree, and a restore from
  // archive 1 would not.
  const auto now = Tree(c);
  const std::string newest = Cartridge() + "0002.tar", bytes = ReadFile(newest);

  // The file goes, but the cartridge's catalogue still lists archive 2. That is how its absence
  // can be told from a back-up that was never made.
  fs::remove(newest);
  EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "archive 2 (drive C:) is missing from the cartridge")) << out;
  EXPECT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "archive 2 (the latest back-up of drive C:) is missing")) << out;
  EXPECT_FALSE(fs::exists(dir + "/r/letters")) << "no older copy brought back unasked";
  // The older archive is still good, and is restored when it is asked for by number.
  EXPECT_EQ(Tape({"restore", "--archive", "1", "--to", dir + "/r"}, &out), 0) << out;
  fs::remove_all(dir + "/r");

  // Its list of members lost: the verification fails; a restore rebuilds
  // the list from the archive and brings everything back.
  WriteFile(newest, bytes);
  fs::remove(Cartridge() + "0002.idx");
  EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "archive 2: its list of members is missing")) << out;
  EXPECT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "The list of members of archive 2 is lost: rebuilding it from the archive.")) << out;
  EXPECT_EQ(Tree(dir + "/r"), now);

  // A cut catalogue.
  const std::string catalogue = ReadFile(Cartridge() + "catalogue");
  // Half a catalogue must be reported as damage, not taken for a shorter list of archives.
  WriteFile(Cartridge() + "catalogue", catalogue.substr(0, catalogue.size() / 2));
  EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "the catalogue of the cartridge is damaged")) << out;
}

TEST_F(ZobTapeSafety, VerificationChecksTheArchiveAgainstItsRecordWhateverTheDiskHolds) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, {kUncompressed}), 0) << out;
  const std::string archive = Cartridge() + "0001.tar";
  const std::string good = ReadFile(archive);
  const size_t header = HeaderBlock(archive, "./letters/letter19.txt") * 512;
  // The mode field starts at byte 100 of a tar header. Writing "46" over the digits at 4 and 5
  // turns 0000644 into 0000464, which is -r--rw-r--. The checksum is a plain sum of the header's
  // bytes, so it does not change.
  const size_t mode5 = HeaderBlock(archive, "./letters/letter5.txt") * 512 + 100;
  ASSERT_EQ(good.substr(mode5, 7), "0000644");
  struct Case {
    const char* what;
    std::string bytes;
    // Done to drive C once the archive is damaged. A file changed or deleted on the disk must not
    // explain the damage away.
    std::function<void()> disk;
    const char* reason;
  } cases[] = {
      {"contents damaged, the file changed on disk since", Patched(good, header + 512 + 100, "XXXXXXXX"),
       [&] { WriteFile(c + "/letters/letter19.txt", "rewritten"); }, "damaged bytes in block 1"},
      {"contents damaged, the file deleted since", Patched(good, header + 512 + 100, "XXXXXXXX"),
       [&] { fs::remove(c + "/letters/letter19.txt"); }, "damaged bytes in block 1"},
      // Two digits swapped: tar's checksum of the header is the same.
      {"mode digits swapped", Patched(good, mode5 + 4, "46"), [] {},
       "changed mode in the archive (-r--rw-r-- instead of -rw-r--r--)"},
  };
  // Used to put the disk back after each case. Writing the contents back is enough because drive C
  // holds only files and folders; a link's entry would hold "-> target" instead of bytes.
  const auto tree = Tree(c);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    WriteFile(archive, k.bytes);
    k.disk();
    EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, "Verification failed: the archive is damaged.")) << out;
    EXPECT_TRUE(Has(out, k.reason)) << out;
    fs::remove_all(dir + "/r");
    EXPECT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, "archive 1: damaged bytes in block 1")) << out;
    // the disk as it was
    for (const auto& [rel, content] : tree)
      if (!rel.ends_with("/")) WriteFile(c + "/" + rel, content);
  }
}

// Verified by a user who cannot read a directory of the drive: the
// cartridge is sound, the directory is reported.
TEST_F(ZobTapeSafety, ADirectoryTheUserCannotReadIsAChangeOnTheDisk) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  std::string out;
  ASSERT_EQ(Tape({"backup", "D", "1"}, &out), 0) << out;
  fs::permissions(dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(d + "/photos/2026", fs::perms::none, fs::perm_options::replace);
  // Root's cartridges are root's alone: the drive is handed to the user.
  const struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  for (const auto& f : fs::recursive_directory_iterator(tape))
    ASSERT_EQ(::lchown(f.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0) << f.path();
  ASSERT_EQ(::lchown(tape.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  Options o = TapeOptions({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                           ZOB_TAPE_BINARY, "verify", "D"});
  o.binary = "/usr/bin/setpriv";
  o.args.erase(o.args.begin());
  Pty pty(o);
  int code = pty.WaitExit(60000);
  out = pty.ScreenText() + "\n" + pty.Output();
  fs::permissions(d + "/photos/2026", fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(Has(out, "the cartridge holds what was backed up")) << out;
  EXPECT_TRUE(Has(out, "Permission denied")) << out;
}

TEST_F(ZobTapeSafety, ADirectoryReplacedByAFileIsAChangeOnTheDisk) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "D", "1"}, &out), 0) << out;
  fs::remove_all(d + "/photos/2026");
  // Looking up photos/2026/picture.raw now fails because a parent is not a directory, which is a
  // different error from a missing file. It must still count as a change on the disk and leave the
  // exit code at 0.
  WriteFile(d + "/photos/2026", "now a file\n");
  EXPECT_EQ(Tape({"verify", "D"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "the cartridge holds what was backed up")) << out;
  EXPECT_TRUE(Has(out, "Changed on disk since the back-up")) << out;
  EXPECT_TRUE(Has(out, "./photos/2026")) << out;
}

}  // namespace
}  // namespace zobtest

namespace zobtest {
namespace {

// Returns what the command wrote to the terminal, errors included, and drops its exit code. If
// setfacl fails below, it shows only when the restored file's ACL is checked.
std::string Shell(const std::string& command) {
  Options o;
  o.binary = "/bin/sh";
  o.args = {"-c", command};
  Pty pty(o);
  pty.WaitExit(30000);
  return pty.Output();
}

TEST_F(ZobTapeSafety, ExtendedAttributesAclsAndSparseFilesComeBack) {
  const std::string noted = c + "/letters/letter1.txt";
  if (::setxattr(noted.c_str(), "user.note", "hello", 5, 0) != 0) GTEST_SKIP() << "no user xattrs here";
  Shell("setfacl -m u:nobody:r '" + c + "/letters/letter2.txt'");
  WriteFile(c + "/sparse.img", "");
  // A file of 1 GiB that is one hole and takes almost no disk space.
  fs::resize_file(c + "/sparse.img", 1ull << 30);
  const std::string socketPath = c + "/control.sock";
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path is a short fixed array and snprintf cuts what does not fit, so the scratch
  // directory's path has to stay short for the name to match the skip list.
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  // Binding creates the socket file. tar cannot archive a socket, so this is the one file the
  // back-up reports and lists in SkipList.txt, while still exiting with 0.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  EXPECT_LT(fs::file_size(Cartridge() + "0001.tar"), 4u << 20) << "the sparse file is kept sparse";
  EXPECT_TRUE(Has(out, "1 file could not be read")) << out;
  EXPECT_EQ(Lines(ReadFile(c + "/SkipList.txt")), std::vector<std::string>{socketPath});
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;

  ASSERT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
  // Zeroed and longer than the value: the attribute was stored as five bytes without a terminator,
  // and EXPECT_STREQ needs one.
  char value[16] = {};
  EXPECT_EQ(::getxattr((dir + "/r/letters/letter1.txt").c_str(), "user.note", value, sizeof value), 5);
  EXPECT_STREQ(value, "hello");
  EXPECT_TRUE(Has(Shell("getfacl -p '" + dir + "/r/letters/letter2.txt'"), "user:nobody:r--"));
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/r/sparse.img").c_str(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), 1ull << 30);
  // st_blocks counts units of 512 bytes whatever the file system's block size. Less than 1 MiB
  // allocated for a size of 1 GiB means that the hole came back as a hole.
  EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, 1u << 20) << "restored sparse";
  ::close(sock);
}

TEST_F(ZobTapeSafety, AWriteProtectedCartridgeCanBeReadButNotWritten) {
  const std::string ro = dir + "/ro";
  if (!MountSmall(ro, "size=16m")) GTEST_SKIP() << "tmpfs cannot be mounted here";
  tape = ro + "/tape";
  fs::create_directories(tape);
  Tape({"insert", "set-1"});
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  const auto tree = Tree(c);
  // Removing write permission would not stop root, but a read-only file system does. The restore
  // below still works because its target lies outside this mount.
  ASSERT_EQ(::mount("tmpfs", ro.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  EXPECT_EQ(Tape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "  1  C:")) << out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  ASSERT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), tree);
  EXPECT_EQ(Tape({"check"}, &out), 0) << out;
  EXPECT_EQ(Tape({"backup", "C", "1"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "is write-protected: it cannot be written")) << out;
}

TEST_F(ZobTapeSafety, NamesLikeOptionsAndLinksAsListShowsThemRestore) {
  WriteFile(c + "/-dash.txt", "a name like an option\n");
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(Tape({"backup", "D", "1"}, &out), 0) << out;
  // Everything after "--" is a name, so "-dash.txt" is not read as an option.
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r", "--", "-dash.txt"}, &out), 0) << out;
  EXPECT_EQ(ReadFile(dir + "/r/-dash.txt"), "a name like an option\n");
  ASSERT_EQ(Tape({"list", "2"}, &out), 0) << out;
  const std::string link = "./latest -> photos/2026/picture.raw";
  ASSERT_TRUE(Has(out, link)) << out;
  // The whole text that list shows for the link is given as the name, and must select the link
  // itself.
  ASSERT_EQ(Tape({"restore", "--drive", "D", "--to", dir + "/r2", link}, &out), 0) << out;
  // is_symlink does not follow the link. exists() would be false here, because the picture it
  // points to was not restored.
  EXPECT_TRUE(fs::is_symlink(dir + "/r2/latest"));
  EXPECT_FALSE(fs::exists(dir + "/r2/photos")) << "only the link was asked for";
}

TEST_F(ZobTapeSafety, BadArgumentsAreNamedAndNoTapeIsStatusOne) {
  std::string out;
  // Archive 1 has to exist: a number reader that stopped at the first letter would take "1abc" for
  // it and succeed.
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  struct Case {
    std::vector<std::string> args;
    // 2 is for arguments that make no sense. The cases further down, where the command is right
    // but the drive has no usable cartridge, give 1.
    int code;
    const char* message;
  } bad[] = {
      {{"list", "1abc"}, 2, "not an archive number: 1abc"},
      {{"restore", "--archive", "1abc"}, 2, "not an archive number: 1abc"},
      {{"status", "x"}, 2, "status takes no arguments: x"},
      {{"check", "now"}, 2, "check takes no arguments: now"},
      {{"backup", "--bogus", "C", "1"}, 2, "unknown option of backup: --bogus"},
      {{"restore", "--bogus"}, 2, "unknown option of restore: --bogus"},
  };
  for (const auto& k : bad) {
    // Prints the first two arguments, so each case in the table needs at least two.
    SCOPED_TRACE(k.args[0] + " " + k.args[1]);
    EXPECT_EQ(Tape(k.args, &out), k.code) << out;
    EXPECT_TRUE(Has(out, k.message)) << out;
  }
  Tape({"eject"});
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check"}, {"backup", "C", "1"}, {"verify", "C"}, {"list"}, {"restore"}, {"label", "1"}}) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(Tape(args, &out), 1) << out;
    EXPECT_TRUE(Has(out, "no cartridge in the drive")) << out;
  }
  // A slot that points out of the cartridges folder is damaged, not a
  // cartridge.
  WriteFile(tape + "/slot", "../../etc\n");
  EXPECT_EQ(Tape({"check"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "No tape: the slot file")) << out;
  EXPECT_TRUE(Has(out, "is damaged")) << out;
  // insert makes no drive directory of its own.
  EXPECT_EQ(Tape({"insert", "x"}, &out, {"TAPE=" + dir + "/none"}), 1) << out;
  EXPECT_TRUE(Has(out, "does not exist")) << out;
  EXPECT_FALSE(fs::exists(dir + "/none"));
}

TEST_F(ZobTapeSafety, ARelativeDriveDirectoryIsRecordedAbsolute) {
  std::string out;
  // The path is relative to dir, the directory zob-tape is started in, so it names the same folder
  // as c.
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, {"ZOB_DRIVE_C=drives/c"}), 0) << out;
  ASSERT_EQ(Tape({"list"}, &out, {"ZOB_DRIVE_C="}), 0) << out;
  // The space in front pins the start of the path: the listing must show it from the root, not as
  // drives/c.
  EXPECT_TRUE(Has(out, " " + c)) << out;
  // Restored into the recorded directory from anywhere.
  fs::remove(c + "/letters/letter4.txt");
  // Without --to, the files go back to the directory recorded in the archive.
  ASSERT_EQ(Tape({"restore"}, &out, {"ZOB_DRIVE_C=", "ZOB_DRIVE_D="}), 0) << out;
  EXPECT_TRUE(fs::exists(c + "/letters/letter4.txt"));
}

}  // namespace
}  // namespace zobtest

namespace zobtest {
namespace {

TEST_F(ZobTapeSafety, FullThenModifiedRestoreGivesTheTreeAfterRenamesAndDeletions) {
  fs::create_directories(c + "/photos");
  WriteFile(c + "/photos/p1", "first picture\n");
  WriteFile(c + "/photos/p2", "second picture\n");
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  fs::rename(c + "/photos", c + "/photos-2026");
  fs::remove(c + "/letters/letter3.txt");
  WriteFile(c + "/new.txt", "new\n");
  Tape({"insert", "modified"});
  ASSERT_EQ(Tape({"backup", "--modified", "C", "8"}, &out), 0) << out;
  const auto now = Tree(c);
  Tape({"insert", "set-1"});
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  Tape({"insert", "modified"});
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), now);

  // A rename alone is a change worth a modified back-up.
  Tape({"insert", "set-1"});
  Tape({"check"});
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  fs::rename(c + "/photos-2026", c + "/pictures");
  Tape({"insert", "modified"});
  Tape({"check"});
  ASSERT_EQ(Tape({"backup", "--modified", "C", "8"}, &out), 0) << out;
  EXPECT_FALSE(Has(out, "Nothing to back up")) << out;
  fs::remove_all(dir + "/r");
  Tape({"insert", "set-1"});
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  Tape({"insert", "modified"});
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), Tree(c));
}

TEST_F(ZobTapeSafety, AModifiedBackUpSaysWhatItBuildsOn) {
  std::string out;
  Tape({"insert", "modified"});
  EXPECT_EQ(Tape({"backup", "--modified", "C", "8"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "no record of the last full back-up of drive C: run a full back-up first")) << out;
  EXPECT_TRUE(Archives("modified").empty());

  Tape({"insert", "set-1"});
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  WriteFile(c + "/letters/letter5.txt", "changed\n");
  Tape({"insert", "modified"});
  ASSERT_EQ(Tape({"backup", "--modified", "C", "8"}, &out), 0) << out;
  ASSERT_EQ(Tape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "builds on the full back-up of ")) << out;
  EXPECT_TRUE(Has(out, "(Set #1, cartridge set-1, archive 1)")) << out;

  // A damaged snapshot is no record, never tar's complaint.
  std::string snapshot;
  for (const auto& e : fs::directory_iterator(tape + "/state"))
    if (e.path().extension() == ".snar") snapshot = e.path().string();
  ASSERT_FALSE(snapshot.empty());
  const std::string good = ReadFile(snapshot);
  WriteFile(snapshot, good.substr(0, good.size() / 2));
  EXPECT_EQ(Tape({"backup", "--modified", "C", "8"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "no record of the last full back-up of drive C: run a full back-up first")) << out;
  EXPECT_FALSE(Has(out, "Invalid time stamp")) << out;
  WriteFile(snapshot, good);

  // Over another full back-up than its own: only with --force.
  Tape({"insert", "set-1"});
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  Tape({"insert", "two"});
  Tape({"label", "2"});
  Tape({"check"});
  ASSERT_EQ(Tape({"backup", "C", "2"}, &out), 0) << out;
  WriteFile(c + "/letters/letter6.txt", "changed too\n");
  Tape({"insert", "modified"});
  Tape({"check"});
  ASSERT_EQ(Tape({"backup", "--modified", "C", "8"}, &out), 0) << out;
  EXPECT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "give --force to lay it over another full back-up")) << out;
  EXPECT_NE(ReadFile(dir + "/r/letters/letter6.txt"), "changed too\n");
  EXPECT_EQ(Tape({"restore", "--force", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_EQ(ReadFile(dir + "/r/letters/letter6.txt"), "changed too\n");
}

}  // namespace
}  // namespace zobtest
