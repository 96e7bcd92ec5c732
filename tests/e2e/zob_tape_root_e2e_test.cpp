// zob-tape run as root from a timer, with an unprivileged local user or a
// crafted cartridge as the attacker: where its state lives, which folders
// it writes in, who can read what it writes, and what a cartridge can make
// it print.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

bool CanUnshare() {
  return ::geteuid() == 0 && ::access("/usr/bin/unshare", X_OK) == 0 &&
         ::access("/usr/bin/setpriv", X_OK) == 0 &&
         std::system("/usr/bin/unshare -m true >/dev/null 2>&1") == 0;
}

mode_t ModeOf(const std::string& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode;
}

uid_t Nobody() {
  const struct passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

class ZobTapeAsRoot : public ZobTape {
 protected:
  // Runs script with sh in a mount namespace of its own, where /tmp (and
  // /var/lib) are empty folders of its own; its output in out. The build
  // may itself lie under /tmp, so zob-tape is first copied to a folder of
  // the namespace's own (/mnt) that the new /tmp does not hide.
  int InPrivateTmp(const std::string& script, std::string& out) {
    const std::string file = dir + "/script.sh";
    WriteFile(file,
              "set -u\n"
              "mount --make-rprivate / && mount -t tmpfs -o mode=755 tmpfs /mnt && "
              "cp \"$ZOB_TAPE\" /mnt/zob-tape && ZOB_TAPE=/mnt/zob-tape && "
              "mount -t tmpfs -o mode=1777 tmpfs /tmp && "
              "mount -t tmpfs -o mode=755 tmpfs /var/lib || exit 90\n" +
                  script,
              0700);
    const std::string log = dir + "/script.log";
    const std::string cmd = "ZOB_TAPE='" + std::string(ZOB_TAPE_BINARY) + "' /usr/bin/unshare -m /bin/sh '" +
                            file + "' >'" + log + "' 2>&1";
    int rc = std::system(cmd.c_str());
    out = ReadFile(log);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
};

// Without HOME (a service of root's has none) the state of a tape device
// was kept in /tmp/.local/share/zob-tape/state, which any user can make
// first: a link at device.lock or run made root create any file.
TEST_F(ZobTapeAsRoot, TheStateOfATapeDeviceIsNeverKeptInTmp) {
  if (!CanUnshare()) GTEST_SKIP() << "needs root, unshare and setpriv";
  std::string out;
  int rc = InPrivateTmp(
      "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '"
      "mkdir -p /tmp/.local/share/zob-tape/state && cd /tmp/.local/share/zob-tape/state && "
      "ln -s /tmp/victim-lock device.lock && ln -s /tmp/victim-run run && ln -s /tmp/victim-pid "
      "device.lock.pid'\n"
      "run() { env -i PATH=\"$PATH\" TAPE=/dev/null ZOB_UNATTENDED=1 \"$@\" >/dev/null 2>&1; }\n"
      // The default: /var/lib/zob-tape, made private.
      "run \"$ZOB_TAPE\" check; run \"$ZOB_TAPE\" list\n"
      "ls -ld /var/lib/zob-tape/state | cut -c1-10\n"
      "ls /var/lib/zob-tape/state\n"
      // Given by systemd (StateDirectory=).
      "mkdir -m 700 /tmp/service-state\n"
      "run STATE_DIRECTORY=/tmp/service-state \"$ZOB_TAPE\" check\n"
      "ls /tmp/service-state/state\n"
      "ls /tmp\n",
      out);
  ASSERT_NE(rc, 90) << "cannot mount in the namespace:\n" << out;
  EXPECT_FALSE(Has(out, "victim")) << "root made a file through a user's link:\n" << out;
  EXPECT_TRUE(Has(out, "drwx------")) << out;
  EXPECT_TRUE(Has(out, "device.lock")) << out;
  EXPECT_TRUE(Has(out, "run")) << out;
}

// A drive folder (or a folder on the way to it) that another user could
// change is not written in: the back-up is refused and nothing is written.
TEST_F(ZobTapeAsRoot, ADriveFolderOthersCouldChangeIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  struct Case {
    const char* what;
    std::function<void(const std::string& tape)> spoil;
    const char* says;
  };
  const Case cases[] = {
      {"the drive folder writable by all", [](const std::string& t) { fs::permissions(t, fs::perms::all); },
       "can be written by other users"},
      {"the drive folder another user's",
       [](const std::string& t) { ASSERT_EQ(::chown(t.c_str(), Nobody(), Nobody()), 0); },
       "belongs to another user"},
      {"the folder of the cartridges writable by another group",
       [](const std::string& t) {
         fs::permissions(t + "/cartridges", fs::perms::owner_all | fs::perms::group_all);
         const struct group* gr = ::getgrnam("nogroup");
         ASSERT_EQ(::chown((t + "/cartridges").c_str(), static_cast<uid_t>(-1), gr ? gr->gr_gid : 65534), 0);
       },
       "can be written by other users"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(tape);
    fs::create_directories(tape);
    ASSERT_EQ(Tape({"insert", "set-1"}), 0);
    k.spoil(tape);
    std::string out;
    EXPECT_NE(Tape({"backup", "C", "1"}, &out), 0) << out;
    EXPECT_TRUE(Has(out, k.says)) << out;
    EXPECT_FALSE(fs::exists(tape + "/cartridges/set-1/0001.tar")) << out;
    EXPECT_FALSE(fs::exists(tape + "/cartridges/set-1/label")) << out;
  }
}

// Archives hold every file of a drive (/etc/shadow among them): what
// zob-tape writes is its owner's alone, also what older versions left
// open to all.
TEST_F(ZobTapeAsRoot, WhatZobTapeWritesOnlyItsOwnerCanRead) {
  fs::permissions(tape + "/cartridges", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(tape + "/cartridges/set-1",
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(Tape({"backup", "--append", "D", "1"}, &out), 0) << out;
  WriteFile(d + "/photos/new.txt", "changed\n");
  ASSERT_EQ(Tape({"backup", "--modified", "--append", "D", "1"}, &out), 0) << out;
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(tape)) {
    const mode_t m = ModeOf(e.path().string());
    EXPECT_EQ(m & 077, 0u) << e.path() << " is open to others: " << std::oct << (m & 07777);
    files += S_ISREG(m) ? 1 : 0;
  }
  EXPECT_GE(files, 8) << "archives, member lists, catalogue, label, slot, snapshots";
  // What is restored keeps the modes it was backed up with.
  fs::permissions(c + "/letters/letter1.txt", fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_EQ(ModeOf(dir + "/r/letters/letter1.txt") & 07777, 0644u) << out;
}

// Replaces every line of file that starts with key by key + value.
void SetLines(const std::string& file, const std::string& key, const std::string& value) {
  std::string out;
  for (const auto& l : Lines(ReadFile(file))) out += (l.starts_with(key) ? key + value : l) + "\n";
  WriteFile(file, out);
}

// A drive folder that is a user's: the SkipList.txt found there may be a
// link (to /etc/shadow), a FIFO or the user's own file. zob-tape's list is
// written 0600 in its place without reading or writing through what was
// there.
TEST_F(ZobTapeAsRoot, TheSkipListIsWrittenWithoutFollowingWhatWasThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // A tar that could not read one file (as tar says it), for root reads all.
  const std::string bin = dir + "/skip-bin";
  fs::create_directories(bin);
  WriteFile(bin + "/tar",
            "#!/bin/sh\n"
            "case \" $* \" in *' -c '*) PATH=/usr/bin:/bin tar \"$@\"; rc=$?\n"
            "  echo 'tar: ./photos/locked.raw: Cannot open: Permission denied' >&2\n"
            "  [ $rc = 0 ] && exit 2; exit $rc ;; esac\n"
            "exec /usr/bin/tar \"$@\"\n",
            0755);
  const char* path = std::getenv("PATH");
  const std::string skipTar = "PATH=" + bin + ":" + TapeDir() + ":" + (path ? path : "/usr/bin:/bin");
  const std::string secret = dir + "/secret";
  const std::string list = d + "/SkipList.txt";
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a link to a file only root may read", [&] { fs::create_symlink(secret, list); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0644), 0); }},
      {"the user's own file",
       [&] {
         WriteFile(list, "planted by the user\n");
         ASSERT_EQ(::chown(list.c_str(), Nobody(), Nobody()), 0);
       }},
  };
  ASSERT_EQ(::chown(d.c_str(), Nobody(), Nobody()), 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WriteFile(secret, "root's secret\n", 0600);
    fs::remove(list);
    k.plant();
    std::string out;
    EXPECT_EQ(Tape({"backup", "D", "1"}, &out, {skipTar}), 0) << out;
    EXPECT_EQ(ReadFile(secret), "root's secret\n") << "written through the link";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(list))) << out;
    EXPECT_EQ(ModeOf(list) & 07777, 0600u);
    EXPECT_EQ(ReadFile(list), d + "/photos/locked.raw" + "\n") << out;
  }
}

// A relative TAPE with a colon ("vault:2026") is a folder, not a host that
// tar connects to.
TEST_F(ZobTape, ADriveWithAColonIsAFolderNotAHost) {
  fs::create_directories(dir + "/vault:2026");
  const std::vector<std::string> env = {"TAPE=vault:2026", kUncompressed};
  std::string out;
  ASSERT_EQ(Tape({"insert", "set-1"}, &out, env), 0) << out;
  EXPECT_EQ(Tape({"backup", "C", "1"}, &out, env), 0) << out;
  EXPECT_TRUE(fs::exists(dir + "/vault:2026/cartridges/set-1/0001.tar")) << out;
  EXPECT_EQ(Tape({"verify", "C"}, &out, env), 0) << out;
  fs::remove(dir + "/vault:2026/cartridges/set-1/0001.idx");  // its list rebuilt from the archive
  EXPECT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out, env), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), Tree(c)) << out;
}

// A cartridge whose label, member list and dates carry terminal controls:
// what list, list N, restore and status print of them is escaped.
TEST_F(ZobTape, ControlsOnACartridgeNeverReachTheTerminal) {
  // A list in plain lines, which a cartridge can still hold, is the one
  // whose names are changed as easily as its header.
  const std::string cart = OldCartridge("set-1");
  fs::remove(cart + "/catalogue");  // read from the files, as a cartridge written before catalogues
  SetLines(cart + "/label", "labelled ", "2026-12-22 \x1bP$qm\x1b\\");
  // As a label written before labels carried their check line.
  std::string label;
  for (const auto& l : Lines(ReadFile(cart + "/label")))
    if (!l.starts_with("check ")) label += l + "\n";
  WriteFile(cart + "/label", label);
  SetLines(cart + "/0001.idx", "date ", "2026-12-22 \x1b]0;owned\x07");
  SetLines(cart + "/0001.idx", "dir ",
           "/srv\x1b]52;c;ZXZpbA==\x07\x9b"
           "2J\xc2\x9d"
           "0;t\x07");
  std::string idx;
  for (const auto& l : Lines(ReadFile(cart + "/0001.idx")))
    idx += (l.ends_with("letter3.txt") ? l + "\x1b]0;name\x07" : l) + "\n";
  WriteFile(cart + "/0001.idx", idx);
  std::string all;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list"}, {"list", "1"}, {"status"}, {"restore", "--to", dir + "/r"}}) {
    Pty pty(TapeOptions(args));
    pty.WaitExit(60000);
    all += pty.Output();
  }
  for (const char* raw : {"\x1b]", "\x1bP", "\x07", "\x9b", "\xc2\x9d"})
    EXPECT_FALSE(Has(all, raw)) << "raw control " << testing::PrintToString(std::string(raw)) << " in:\n"
                                << all;
  for (const char* shown : {"\\033]0;owned\\007", "\\033]52;c;",
                            "\\233"
                            "2J",
                            "\\302\\235", "\\033]0;name", "\\033P$qm"})
    EXPECT_TRUE(Has(all, shown)) << shown << " not shown in:\n" << all;
}

// A cartridge made to exhaust memory or to block: a label that is a link
// to /dev/zero or a FIFO, a catalogue or a member list that is one, a
// frame table that claims a 4 GiB frame. Each command ends, within an
// address space of 2 GiB, and says what it found.
TEST_F(ZobTape, ACraftedCartridgeNeitherFillsTheMemoryNorBlocks) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs prlimit";
  const std::string cart = tape + "/cartridges/set-1";
  struct Case {
    const char* what;
    std::function<void()> craft;
    std::vector<std::string> command;
  };
  const auto fifo = [](const std::string& p) {
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
  };
  const auto zero = [](const std::string& p) {
    fs::remove(p);
    fs::create_symlink("/dev/zero", p);
  };
  const Case cases[] = {
      {"the label a link to /dev/zero", [&] { zero(cart + "/label"); }, {"check"}},
      {"the label a FIFO", [&] { fifo(cart + "/label"); }, {"check"}},
      {"the catalogue a FIFO", [&] { fifo(cart + "/catalogue"); }, {"list"}},
      {"the member list a link to /dev/zero",
       [&] {
         fs::remove(cart + "/catalogue");
         zero(cart + "/0001.idx");
       },
       {"list", "1"}},
      {"the member list one endless line",
       [&] {
         fs::remove(cart + "/catalogue");
         const std::string idx = ReadFile(cart + "/0001.idx");
         WriteFile(cart + "/0001.idx",
                   idx.substr(0, idx.find("members ")) + "members 1\n" + std::string(64 << 20, 'x'));
       },
       {"list", "1"}},
      {"a frame table claiming a 4 GiB frame",
       [&] {
         std::string a = ReadFile(cart + "/0001.tar");
         const size_t footer = a.size() - 9;
         const uint32_t count =
             static_cast<unsigned char>(a[footer]) | static_cast<unsigned char>(a[footer + 1]) << 8;
         ASSERT_GE(count, 1u);
         for (size_t i = 0; i < 4; ++i)
           a[footer - count * 8 + 4 + i] = '\xff';  // the first frame's tar bytes
         WriteFile(cart + "/0001.tar", a);
       },
       {"restore", "--drive", "C", "--to", dir + "/r", "letters/letter3.txt"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(tape);
    fs::create_directories(tape);
    std::string out;
    ASSERT_EQ(Tape({"insert", "set-1"}), 0);
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
    k.craft();
    std::vector<std::string> args = {"--as=2147483648", ZOB_TAPE_BINARY};
    args.insert(args.end(), k.command.begin(), k.command.end());
    Options o = TapeOptions(args);
    o.binary = "/usr/bin/prlimit";
    Pty pty(o);
    const int code = pty.WaitExit(30000);
    out = pty.ScreenText() + "\n" + pty.Output();
    EXPECT_NE(code, -1) << "still running after 30 s:\n" << out;
    EXPECT_LE(code, 2) << out;
    EXPECT_FALSE(Has(out, "bad_alloc") || Has(out, "memory")) << out;
  }
}

}  // namespace
}  // namespace zobtest
