// A restore never destroys: bytes that fail their digest are never written
// over a file, every file they touch is named and left as it is on disk,
// and a restore writes nowhere but beneath its target. Each case restores
// from cartridges damaged or crafted on purpose, of both kinds (archives as
// tar wrote them, and in zstd frames).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <sys/xattr.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

// Bytes that do not compress, so that a compressed archive's bytes lie
// about where its tar stream's do.
std::string Noise(size_t n, uint64_t seed = 88172645463325252ull) {
  std::string s(n, '\0');
  uint64_t x = seed;
  for (auto& ch : s) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    ch = static_cast<char>(x);
  }
  return s;
}

struct Kind {
  const char* name;
  std::vector<std::string> env;
};
const Kind kKinds[] = {{"archives as tar wrote them", {"ZOB_TAPE_COMPRESSION=none"}},
                       {"archives in zstd frames", {}}};

class ZobTapeNeverDestroys : public ZobTape {
 protected:
  void SetUp() override {
    ZobTape::SetUp();
    // First in the archive, over two digest blocks long: damage in its
    // middle touches it alone.
    WriteFile(c + "/a-big.bin", Noise(9 << 20));
  }
  std::string Cartridge(const std::string& name = "set-1") { return tape + "/cartridges/" + name + "/"; }

  // A fresh cartridge set-1 holding a full back-up of C, restored once into
  // r: what r then holds is the good tree.
  void BackUpAndRestore(const Kind& k) {
    fs::remove_all(tape + "/cartridges");
    fs::remove_all(dir + "/r");
    Tape({"insert", "set-1"});
    std::string out;
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, k.env), 0) << out;
    ASSERT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
    ASSERT_EQ(Tree(dir + "/r"), Tree(c));
  }

  void Damage(size_t at, const std::string& with) {
    std::string bytes = ReadFile(Cartridge() + "0001.tar");
    ASSERT_LT(at + with.size(), bytes.size());
    bytes.replace(at, with.size(), with);
    WriteFile(Cartridge() + "0001.tar", bytes);
  }
};

TEST_F(ZobTapeNeverDestroys, DamagedBytesAreNeverWrittenOverAGoodFile) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    BackUpAndRestore(k);
    const auto good = Tree(c);
    // In a-big.bin, and in a frame of its own bytes alone, whatever the kind.
    Damage(1 << 20, "damage");
    struct Case {
      const char* what;
      std::vector<std::string> names;
    } cases[] = {{"the whole archive", {}}, {"the file by name", {"a-big.bin"}}};
    for (const Case& r : cases) {
      SCOPED_TRACE(r.what);
      std::vector<std::string> args = {"restore", "--to", dir + "/r"};
      args.insert(args.end(), r.names.begin(), r.names.end());
      std::string out;
      EXPECT_EQ(Tape(args, &out), 1) << out;
      EXPECT_TRUE(
          Has(out, "./a-big.bin: damaged in the archive, not restored; the file on disk is unchanged"))
          << out;
      EXPECT_EQ(Tree(dir + "/r"), good) << out;
    }

    // A file not on disk yet is not made from damaged bytes either, and
    // what the damage does not touch comes back.
    fs::remove_all(dir + "/r");
    std::string out;
    EXPECT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, "./a-big.bin: damaged in the archive, not restored")) << out;
    EXPECT_FALSE(fs::exists(dir + "/r/a-big.bin"));
    EXPECT_EQ(ReadFile(dir + "/r/letters/letter7.txt"), ReadFile(c + "/letters/letter7.txt")) << out;
  }
}

TEST_F(ZobTapeNeverDestroys, ACutArchiveLeavesNoPartFileAndNamesWhatItLacks) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    BackUpAndRestore(k);
    // Newer work on disk that the cut archive must not undo.
    WriteFile(dir + "/r/a-big.bin", "today's copy\n");
    const auto before = Tree(dir + "/r");
    fs::resize_file(Cartridge() + "0001.tar", 6 << 20);
    std::string out;
    EXPECT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, "./a-big.bin: damaged in the archive, not restored; the file on disk is unchanged"))
        << out;
    EXPECT_TRUE(Has(out, "letters/letter19.txt")) << out;
    EXPECT_EQ(Tree(dir + "/r"), before) << out;
    for (const auto& e : fs::directory_iterator(dir + "/r"))
      EXPECT_FALSE(e.path().filename().string().starts_with(".zob-tape")) << "left behind: " << e.path();
  }
}

// A link already in the target, to a folder outside it, is never gone
// through: a file asked for by name below it is refused, a whole restore
// puts the archive's folder in the link's place.
TEST_F(ZobTapeNeverDestroys, NoRestoreWritesThroughALinkInTheTarget) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  const std::string outside = dir + "/outside";
  fs::create_directories(outside);
  fs::create_directories(dir + "/r");
  fs::create_symlink(outside, dir + "/r/letters");
  EXPECT_EQ(Tape({"restore", "--to", dir + "/r", "letters/letter3.txt"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "./letters is a symbolic link")) << out;
  EXPECT_TRUE(fs::is_empty(outside)) << out;

  EXPECT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_TRUE(fs::is_empty(outside)) << out;
  EXPECT_EQ(Tree(dir + "/r"), Tree(c));
}

// A crafted archive that holds a link to a folder outside (./lnk) and then
// a file below the link's name (./lnk/file): neither the whole restore nor
// the file asked for by name writes through the link, whether the link is
// already in the target or not.
TEST_F(ZobTapeNeverDestroys, ACraftedArchiveWithAFileBelowALinkWritesNothingOutside) {
  const std::string outside = dir + "/outside";
  fs::create_directories(outside);
  fs::remove_all(c);
  fs::create_directories(c + "/lnk2");
  fs::create_symlink(outside, c + "/lnk");
  WriteFile(c + "/lnk2/file", "crafted\n");
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, kKinds[0].env), 0) << out;
  // ./lnk2/file renamed ./lnk/file in its header and in the member list;
  // the catalogue, whose digests no longer hold, goes (as on a cartridge
  // written before catalogues).
  std::string archive = ReadFile(Cartridge() + "0001.tar");
  const size_t header = archive.find(std::string("./lnk2/file\0", 12));
  ASSERT_NE(header, std::string::npos);
  ASSERT_EQ(header % 512, 0u);
  const std::string renamed = "./lnk/file";
  archive.replace(header, 100, renamed + std::string(100 - renamed.size(), '\0'));
  archive.replace(header + 148, 8, 8, ' ');
  unsigned sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(archive[header + i]);
  char field[9];
  std::snprintf(field, sizeof field, "%06o", sum);
  archive.replace(header + 148, 8, std::string(field, 6) + std::string("\0 ", 2));
  WriteFile(Cartridge() + "0001.tar", archive);
  // The member list written anew, in the plain text of an older zob-tape.
  std::string head, date;
  for (const std::string& l : Lines(ReadFile(Cartridge() + "0001.idx"))) {
    if (l.starts_with("members ")) break;
    if (l.starts_with("frame")) continue;
    if (l.starts_with("date ")) date = l.substr(5);
    head += (l.starts_with("format ") ? "format 2" : l) + "\n";
  }
  auto member = [&](const char* type, size_t size, size_t block, const char* mode, const std::string& name) {
    return std::string(type) + "\t" + std::to_string(size) + "\t" + std::to_string(block) + "\t" + mode +
           "\troot/root\t" + date + "\t" + name + "\n";
  };
  WriteFile(Cartridge() + "0001.idx", head + "members 4\n" + member("d", 0, 0, "drwxr-xr-x", "./") +
                                          member("d", 0, 0, "drwxr-xr-x", "./lnk2/") +
                                          member("l", 0, 0, "lrwxrwxrwx", "./lnk -> " + outside) +
                                          member("-", 8, header / 512, "-rw-r--r--", renamed) + "end\n");
  fs::remove(Cartridge() + "catalogue");

  EXPECT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "./lnk/file")) << out;
  EXPECT_TRUE(fs::is_empty(outside)) << out;
  ASSERT_TRUE(fs::is_symlink(dir + "/r/lnk"));
  EXPECT_EQ(Tape({"restore", "--to", dir + "/r", "--", "./lnk/file"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "./lnk is a symbolic link")) << out;
  EXPECT_TRUE(fs::is_empty(outside)) << out;

  EXPECT_EQ(Tape({"restore", "--to", dir + "/fresh", "--", "./lnk/file"}, &out), 0) << out;
  EXPECT_FALSE(Has(out, "is not read from its place")) << out;  // read straight from its place
  EXPECT_TRUE(fs::is_empty(outside)) << out;
  EXPECT_EQ(ReadFile(dir + "/fresh/lnk/file"), "crafted\n");
}

// One changed bit anywhere in the label of a cartridge with archives is
// damage: reported by list and verify, refused by every back-up whatever
// its set, until the cartridge is relabelled on purpose.
TEST_F(ZobTapeNeverDestroys, ADamagedLabelIsNeverABlankCartridge) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  const std::string label = Cartridge() + "label", good = ReadFile(label);
  const auto archives = Archives("set-1");
  for (size_t at = 0; at < good.size(); at += 3) {
    SCOPED_TRACE("bit " + std::to_string(at % 8) + " of byte " + std::to_string(at));
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ (1 << (at % 8)));
    WriteFile(label, bad);
    EXPECT_EQ(Tape({"list"}, &out), 0) << out;
    EXPECT_TRUE(Has(out, "damaged label")) << out;
    EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, "the label of the cartridge is damaged")) << out;
    EXPECT_EQ(Tape({"backup", "C", at % 2 ? "1" : "2"}, &out), 1) << out;
    EXPECT_TRUE(Has(out, "label is damaged")) << out;
    EXPECT_EQ(ReadFile(label), bad);
    EXPECT_EQ(Archives("set-1"), archives);
  }
  // A label removed while archives are there is damage too.
  fs::remove(label);
  EXPECT_EQ(Tape({"backup", "C", "1"}, &out), 1) << out;
  EXPECT_EQ(Archives("set-1"), archives);
  ASSERT_EQ(Tape({"label", "1"}, &out), 0) << out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
}

// Damage in the catalogue itself fails the verification: a digest line or
// a date changed, in a catalogue with its own check line and in one
// written before catalogues carried it (which is still read).
TEST_F(ZobTapeNeverDestroys, VerifyFindsDamageInTheCatalogueItself) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  const std::string catalogue = Cartridge() + "catalogue", good = ReadFile(catalogue);
  std::string old;  // as written before the check line
  for (const auto& l : Lines(good))
    if (!l.starts_with("check ")) old += l + "\n";
  ASSERT_NE(old, good) << "the catalogue carries a check line";
  // One hex digit of a line that starts so, changed.
  auto changed = [](std::string text, const std::string& start) {
    size_t at = text.find("\n" + start);
    EXPECT_NE(at, std::string::npos) << start;
    at += 1 + start.size();
    text[at] = text[at] == '0' ? '1' : '0';
    return text;
  };
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"a block's digest", "block "}, {"the whole digest", "sha256-of-blocks "}, {"the date", "date 20"}};
  for (const std::string* base : std::vector<const std::string*>{&good, &old}) {
    SCOPED_TRACE(base == &good ? "with its check line" : "without it");
    WriteFile(catalogue, *base);
    EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      WriteFile(catalogue, changed(*base, k.line));
      EXPECT_EQ(Tape({"verify", "C"}, &out), 1) << out;
      EXPECT_TRUE(Has(out, "Verification failed")) << out;
    }
  }
}

// A back-up that reported success is never dropped by a later one of the
// same run: another cartridge used in between, or another drive directory
// sharing the state folder, does not make the next back-up on a cartridge
// start it afresh.
TEST_F(ZobTapeNeverDestroys, ABackUpOfTheRunIsNeverDroppedByALaterOne) {
  std::string out;
  ASSERT_EQ(Tape({"check"}, &out), 0) << out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  Tape({"insert", "other"});
  ASSERT_EQ(Tape({"backup", "D", "1"}, &out), 0) << out;
  Tape({"insert", "set-1"});
  ASSERT_EQ(Tape({"backup", "D", "1"}, &out), 0) << out;
  EXPECT_EQ(Archives("set-1"), (std::vector<std::string>{"0001.tar", "0002.tar"}));
  EXPECT_EQ(IndexDrive("set-1", "0001"), "C");

  const std::string second = dir + "/tape2";
  fs::create_directories(second);
  const std::vector<std::string> one = {"ZOB_TAPE_STATE=" + dir + "/shared"},
                                 two = {"ZOB_TAPE_STATE=" + dir + "/shared", "TAPE=" + second};
  Tape({"insert", "set-2"}, nullptr, two);
  fs::remove_all(tape + "/cartridges/set-1");
  Tape({"insert", "set-1"});
  ASSERT_EQ(Tape({"check"}, &out, one), 0) << out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, one), 0) << out;
  ASSERT_EQ(Tape({"check"}, &out, two), 0) << out;
  ASSERT_EQ(Tape({"backup", "C", "2"}, &out, two), 0) << out;
  ASSERT_EQ(Tape({"backup", "D", "1"}, &out, one), 0) << out;
  EXPECT_EQ(Archives("set-1"), (std::vector<std::string>{"0001.tar", "0002.tar"}));
}

// Files whose members carry an extended header (extended attributes,
// sparse data) and whose times have nanoseconds verify clean straight after
// their back-up; a time changed by a second is still a change.
TEST_F(ZobTapeNeverDestroys, AFreshBackUpOfFilesWithExtendedHeadersVerifiesClean) {
  const std::string noted = c + "/letters/letter1.txt", sparse = c + "/sparse.img";
  if (::setxattr(noted.c_str(), "user.note", "hello", 5, 0) != 0) GTEST_SKIP() << "no user xattrs here";
  WriteFile(sparse, "");
  fs::resize_file(sparse, 64ull << 20);
  const struct timespec odd[2] = {{1767261600, 123456789}, {1767261600, 123456789}};
  for (const std::string& f : {noted, sparse}) ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), odd, 0), 0);
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  EXPECT_FALSE(Has(out, "Mod time differs")) << out;
  const struct timespec later[2] = {{1767261601, 0}, {1767261601, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, noted.c_str(), later, 0), 0);
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "./letters/letter1.txt: Mod time differs")) << out;
}

// Times before 1970 and past 2242, which tar's headers cannot hold, of a
// file (one with an extended attribute too), a folder and a link: a fresh
// back-up verifies clean, every restore gives them back, and a later
// change of one is seen.
TEST_F(ZobTapeNeverDestroys, TimesBefore1970AndPast2242ComeBack) {
  const struct {
    std::string path;
    int64_t time;
  } odd[] = {{c + "/old.txt", -305121600},               // 1960-05-01 12:00:00 UTC
             {c + "/letters/letter2.txt", 10413792000},  // 2300-01-01
             {c + "/letters/old", -631152000},           // 1950-01-01, a folder
             {c + "/old-link", -1}};                     // 1969-12-31 23:59:59
  WriteFile(c + "/old.txt", "from long ago\n");
  fs::create_directories(c + "/letters/old");
  fs::create_symlink("old.txt", c + "/old-link");
  (void)::setxattr((c + "/old.txt").c_str(), "user.note", "old", 3, 0);
  auto timeOf = [](const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : INT64_MIN;
  };
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    for (const auto& o : odd) {
      const struct timespec t[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(o.time), 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, o.path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << o.path;
    }
    fs::remove_all(tape + "/cartridges");
    fs::remove_all(dir + "/r");
    fs::remove_all(dir + "/one");
    Tape({"insert", "set-1"});
    std::string out;
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, k.env), 0) << out;
    EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
    EXPECT_FALSE(Has(out, "differs")) << out;
    EXPECT_FALSE(Has(out, "changed time")) << out;
    ASSERT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
    for (const auto& o : odd) EXPECT_EQ(timeOf(dir + "/r" + o.path.substr(c.size())), o.time) << o.path;
    ASSERT_EQ(Tape({"restore", "--to", dir + "/one", "--", "./old.txt"}, &out), 0) << out;
    EXPECT_EQ(timeOf(dir + "/one/old.txt"), odd[0].time);

    const struct timespec later[2] = {{0, UTIME_OMIT}, {-305121599, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (c + "/old.txt").c_str(), later, 0), 0);
    EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
    EXPECT_TRUE(Has(out, "./old.txt: Mod time differs")) << out;
  }
}

// A file tar read while it changed: verify and restore name it, and its
// copy is never laid over the file on disk.
TEST_F(ZobTapeNeverDestroys, AMemberReadWhileItChangedIsNamedAndNotLaidOverTheDisk) {
  const std::string busy = d + "/busy.log";
  {
    std::ofstream f(busy, std::ios::binary);
    const std::string mb(1 << 20, 'b');
    for (int i = 0; i < 96; ++i) f << mb;
  }
  std::atomic<bool> stop{false};
  std::thread toucher([&] {
    while (!stop) ::utimensat(AT_FDCWD, busy.c_str(), nullptr, 0);
  });
  std::string out;
  const int backedUp = Tape({"backup", "D", "1"}, &out);
  stop = true;
  toucher.join();
  ASSERT_EQ(backedUp, 0) << out;
  ASSERT_TRUE(Has(out, "busy.log")) << "tar saw it change:\n" << out;
  EXPECT_EQ(Tape({"verify", "D"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Read while it changed at the back-up")) << out;
  EXPECT_TRUE(Has(out, "    ./busy.log")) << out;
  fs::create_directories(dir + "/r");
  WriteFile(dir + "/r/busy.log", "the copy on disk\n");
  EXPECT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "./busy.log: read while it changed at the back-up")) << out;
  EXPECT_FALSE(Has(out, "Done.")) << out;
  EXPECT_EQ(ReadFile(dir + "/r/busy.log"), "the copy on disk\n");
  EXPECT_EQ(ReadFile(dir + "/r/photos/2026/picture.raw"), ReadFile(d + "/photos/2026/picture.raw"));
}

// Into another folder (--to) a foreign cartridge's owners, modes with
// set-user-ID bits and device files come back only when asked for; into
// the drive itself they all do.
TEST_F(ZobTapeNeverDestroys, IntoAnotherFolderOwnersAndDevicesOnlyWhenAskedFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make devices and owners";
  const std::string tool = c + "/tool", device = c + "/null";
  WriteFile(tool, "#!/bin/sh\n", 04755);
  ASSERT_EQ(::chown(tool.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(tool.c_str(), 04755), 0);  // after chown, which clears it
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    bool kept;
  } cases[] = {
      {"into another folder", {"--to", dir + "/r"}, 1, false},
      {"asked for", {"--to", dir + "/r2", "--keep-owners", "--devices"}, 0, true},
      {"into the drive itself", {}, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string root = k.args.empty() ? c : k.args[1];
    if (k.args.empty()) fs::remove_all(c);
    std::vector<std::string> args = {"restore"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    EXPECT_EQ(Tape(args, &out), k.exitCode) << out;
    struct stat st {};
    ASSERT_EQ(::lstat((root + "/tool").c_str(), &st), 0) << out;
    EXPECT_EQ((st.st_mode & S_ISUID) != 0, k.kept);
    EXPECT_EQ(st.st_uid == 65534, k.kept);
    EXPECT_EQ(::lstat((root + "/null").c_str(), &st) == 0 && S_ISCHR(st.st_mode), k.kept) << out;
    EXPECT_EQ(Has(out, "./null: a device file, not made"), !k.kept) << out;
    EXPECT_EQ(ReadFile(root + "/letters/letter4.txt"), "Letter 4\n" + std::string(1200, 'x'));
  }
}

// What a restore says of an archive whose member list is lost names its
// date, and status does not call the archive a running back-up writes a
// leftover.
TEST_F(ZobTapeNeverDestroys, LooseEndsOfTheRecordsAroundARestore) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  std::string date;
  for (const auto& l : Lines(ReadFile(Cartridge() + "catalogue")))
    if (l.starts_with("date ")) date = l.substr(5);
  fs::remove(Cartridge() + "0001.idx");
  Tape({"restore", "--to", dir + "/r"}, &out);
  EXPECT_TRUE(Has(out, "full back-up of " + date + ")")) << out;

  WriteFile(c + "/big.bin", std::string(1 << 20, 'b'));
  Pty backup(TapeOptions({"backup", "C", "1"}, {SlowTar()}));
  ASSERT_TRUE(backup.WaitForText("Backing up", 60000)) << backup.ScreenText();
  EXPECT_EQ(Tape({"status"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Being written by the command that holds the drive")) << out;
  EXPECT_FALSE(Has(out, "did not finish")) << out;
  backup.Send("\x1b");
  backup.WaitExit(60000);
}

// A full back-up of C on set-1, then a modified one on cartridge "modified":
// letter3 deleted before it, letter5 changed.
class ZobTapeModifiedRestore : public ZobTape {
 protected:
  void SetUp() override {
    ZobTape::SetUp();
    std::string out;
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
    fs::remove(c + "/letters/letter3.txt");
    WriteFile(c + "/letters/letter5.txt", "changed\n");
    Tape({"insert", "modified"});
    ASSERT_EQ(Tape({"backup", "--modified", "C", "8"}, &out), 0) << out;
  }
};

TEST_F(ZobTapeModifiedRestore, ItRefusesWithoutItsFullBackUpAndRemovesNothingNoBackUpHolds) {
  // Work done since: a new file at the top and one in a folder the
  // modified back-up holds, and a file deleted.
  WriteFile(c + "/today.txt", "new work\n");
  WriteFile(c + "/letters/today.txt", "more new work\n");
  fs::remove(c + "/letters/letter8.txt");
  const auto before = Tree(c);
  std::string out;
  EXPECT_EQ(Tape({"restore"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "archive 1 is not restored")) << out;
  EXPECT_TRUE(Has(out, "cartridge set-1, archive 1")) << out;
  EXPECT_EQ(Tree(c), before) << out;

  // Asked for, the changed files alone come back; nothing is removed.
  EXPECT_EQ(Tape({"restore", "--force"}, &out), 0) << out;
  EXPECT_EQ(ReadFile(c + "/letters/letter5.txt"), "changed\n");
  EXPECT_EQ(ReadFile(c + "/today.txt"), "new work\n");
  EXPECT_EQ(ReadFile(c + "/letters/today.txt"), "more new work\n");
  EXPECT_TRUE(Has(out, "kept ./letters/today.txt")) << out;
}

TEST_F(ZobTapeModifiedRestore, OverItsFullBackUpOnlyWhatTheChainRecordsAsDeletedIsRemoved) {
  const auto then = Tree(c);
  std::string out;
  Tape({"insert", "set-1"});
  ASSERT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
  ASSERT_TRUE(fs::exists(dir + "/r/letters/letter3.txt"));
  // Made in the folder between the two restores: in no back-up.
  WriteFile(dir + "/r/mine.txt", "mine\n");
  WriteFile(dir + "/r/letters/mine.txt", "mine too\n");
  Tape({"insert", "modified"});
  ASSERT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
  auto expected = then;
  expected["mine.txt"] = "mine\n";
  expected["letters/mine.txt"] = "mine too\n";
  EXPECT_EQ(Tree(dir + "/r"), expected) << out;
  EXPECT_TRUE(Has(out, "kept ./letters/mine.txt")) << out;

  // Into the drive itself the recorded deletion needs --force as well.
  Tape({"insert", "set-1"});
  fs::remove_all(c);
  ASSERT_EQ(Tape({"restore", "--drive", "C"}, &out), 0) << out;
  Tape({"insert", "modified"});
  ASSERT_EQ(Tape({"restore"}, &out), 0) << out;
  EXPECT_TRUE(fs::exists(c + "/letters/letter3.txt")) << out;
  EXPECT_TRUE(Has(out, "kept ./letters/letter3.txt, deleted before the back-up")) << out;
  ASSERT_EQ(Tape({"restore", "--force"}, &out), 0) << out;
  EXPECT_EQ(Tree(c), then) << out;

  // What the option that says so removes: all the folders did not hold.
  ASSERT_EQ(Tape({"restore", "--to", dir + "/r", "--remove-unlisted"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), then) << out;
}

// A folder that was a link at the full back-up and a real folder at the
// modified one: the full restore puts the link into the target, and the
// modified one, whole or by name, writes below the target alone.
TEST_F(ZobTapeModifiedRestore, ALinkThatBecameAFolderIsNotFollowedOutOfTheTarget) {
  const std::string outside = dir + "/outside";
  fs::create_directories(outside);
  std::string out;
  fs::remove_all(tape + "/cartridges");
  Tape({"insert", "set-1"});
  fs::create_symlink(outside, c + "/docs");
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  fs::remove(c + "/docs");
  fs::create_directories(c + "/docs");
  WriteFile(c + "/docs/file", "in the folder\n");
  Tape({"insert", "modified"});
  ASSERT_EQ(Tape({"backup", "--modified", "C", "8"}, &out), 0) << out;
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int exitCode;
  } cases[] = {{"by name", {"docs/file"}, 1}, {"whole", {}, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(dir + "/r");
    Tape({"insert", "set-1"});
    ASSERT_EQ(Tape({"restore", "--to", dir + "/r"}, &out), 0) << out;
    ASSERT_TRUE(fs::is_symlink(dir + "/r/docs"));
    Tape({"insert", "modified"});
    std::vector<std::string> args = {"restore", "--to", dir + "/r"};
    args.insert(args.end(), k.names.begin(), k.names.end());
    EXPECT_EQ(Tape(args, &out), k.exitCode) << out;
    EXPECT_TRUE(fs::is_empty(outside)) << out;
  }
  EXPECT_EQ(ReadFile(dir + "/r/docs/file"), "in the folder\n");
}

}  // namespace
}  // namespace zobtest
