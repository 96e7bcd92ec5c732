// A whole restore into a new folder: each folder comes back with its mode
// and time whatever it holds (links, hard links, a damaged file, nothing
// but folders), on either kind of cartridge; damage in one file keeps that
// file alone out, its folder and the files beside it come back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

struct Folder {
  const char* rel;
  mode_t mode;
  time_t mtime;
};
// Deepest first: giving a folder its time after what it holds is made.
const Folder kFolders[] = {
    {"deep/a/b", 0750, 1500000000}, {"deep/a", 0705, 1500000100}, {"deep", 0755, 1500000200},
    {"shut", 0555, 1500000300},     {"links", 0710, 1500000400},  {"gone", 0751, 1500000500},
    {"empty/x", 0700, 1500000600},  {"empty", 0777, 1500000700},
};

class ZobTapeWholeRestore : public ZobTape {
 protected:
  void SetUp() override {
    ZobTape::SetUp();
    for (const char* folder : {"deep/a/b", "shut", "links", "gone", "empty/x"})
      fs::create_directories(c + "/" + folder);
    for (const char* f : {"deep/a/b/one.txt", "deep/a/b/two.txt", "deep/a/three.txt", "shut/in.txt",
                          "links/f.txt", "gone/small.txt", "gone/zz-after.txt"})
      WriteFile(c + "/" + f, std::string("the file ") + f + "\n");
    // Over three digest blocks long: damage in its middle touches it alone.
    WriteFile(c + "/gone/noise.bin", Noise(13 << 20));
    fs::create_symlink("f.txt", c + "/links/l");
    fs::create_hard_link(c + "/links/f.txt", c + "/links/h.txt");
    for (const Folder& f : kFolders) {
      const std::string p = c + "/" + f.rel;
      ASSERT_EQ(::chmod(p.c_str(), f.mode), 0) << p;
      const struct timespec times[2] = {{f.mtime, 0}, {f.mtime, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
    }
  }

  // Each folder's mode and time in root as in the drive's.
  static void FoldersAsBackedUp(const std::string& root) {
    for (const Folder& f : kFolders) {
      struct stat st {};
      ASSERT_EQ(::lstat((root + "/" + f.rel).c_str(), &st), 0) << f.rel;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << f.rel;
      EXPECT_EQ(st.st_mode & 07777, f.mode) << f.rel;
      EXPECT_EQ(st.st_mtime, f.mtime) << f.rel;
    }
  }

  static bool SameFile(const std::string& a, const std::string& b) {
    struct stat x {
    }, y{};
    return ::lstat(a.c_str(), &x) == 0 && ::lstat(b.c_str(), &y) == 0 && x.st_ino == y.st_ino;
  }
};

TEST_F(ZobTapeWholeRestore, EveryFolderComesBackWithItsModeAndTimeWhateverItHolds) {
  struct Kind {
    const char* name;
    std::vector<std::string> env;
  };
  for (const Kind& k : {Kind{"uncompressed", {kUncompressed}}, Kind{"zstd frames", {}}}) {
    SCOPED_TRACE(k.name);
    fs::remove_all(tape + "/cartridges");
    Tape({"insert", "set-1"});
    std::string out;
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, k.env), 0) << out;
    const std::string r = dir + "/r-" + k.name;
    ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", r, "--keep-owners"}, &out), 0) << out;
    EXPECT_EQ(Tree(r), Tree(c));
    FoldersAsBackedUp(r);
    EXPECT_TRUE(SameFile(r + "/links/f.txt", r + "/links/h.txt"));
    // Nothing of the restore's own is left in the folder.
    for (const auto& e : fs::directory_iterator(r))
      EXPECT_EQ(e.path().filename().string().find(".zob-tape"), std::string::npos) << e.path();
  }
}

TEST_F(ZobTapeWholeRestore, DamageInOneFileKeepsThatFileAloneOut) {
  Tape({"insert", "set-1"});
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out, {kUncompressed}), 0) << out;
  const std::string archive = tape + "/cartridges/set-1/0001.tar";
  std::string bytes = ReadFile(archive);
  const std::string name = "./gone/noise.bin";
  size_t header = std::string::npos;
  for (size_t at = 0; at + 512 <= bytes.size(); at += 512)
    if (bytes.compare(at, name.size() + 1, name + '\0') == 0) header = at;
  ASSERT_NE(header, std::string::npos);
  bytes.replace(header + 512 + (6 << 20), 6, "damage");
  WriteFile(archive, bytes);

  const std::string r = dir + "/r";
  EXPECT_EQ(Tape({"restore", "--drive", "C", "--to", r, "--keep-owners"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "./gone/noise.bin: damaged in the archive, not restored")) << out;
  EXPECT_FALSE(fs::exists(r + "/gone/noise.bin"));
  for (const char* f : {"gone/small.txt", "gone/zz-after.txt", "deep/a/b/one.txt", "links/f.txt"})
    EXPECT_EQ(ReadFile(r + "/" + f), ReadFile(c + "/" + f)) << f;
  FoldersAsBackedUp(r);
}

}  // namespace
}  // namespace zobtest
