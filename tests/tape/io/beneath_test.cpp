// Paths beneath a restore's target: no link followed on the way, and the
// folders kept open never stand for another folder than the one at their
// path once the restore itself has renamed or removed it.
#include "tape/io/beneath.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace zobtape {
namespace {

class BeneathTest : public ::testing::Test {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/zob-tape-beneath-XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Whether the file leaf is in the folder p names.
  static bool Has(const BeneathParent& p, const std::string& leaf) {
    struct stat st {};
    return p.fd && ::fstatat(p.fd.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  std::string root_;
};

TEST_F(BeneathTest, ARelativePathReadsAsItsPartsAndRefusesDotDot) {
  struct Case {
    const char* member;
    std::optional<std::string> rel;
  };
  for (const Case& c : {Case{"./a/b/", "a/b"}, Case{"./", ""}, Case{".", ""}, Case{"a//b", "a/b"},
                        Case{"./a/../b", std::nullopt}, Case{"..", std::nullopt}})
    EXPECT_EQ(RelativeBeneath(c.member), c.rel) << c.member;
}

TEST_F(BeneathTest, NothingOnTheWayIsFollowedOrTakenForAFolder) {
  fs::create_directories(root_ + "/real");
  fs::create_symlink(root_ + "/real", root_ + "/link");
  std::ofstream(root_ + "/file") << "x";
  struct Case {
    const char* rel;
    const char* why;
  };
  for (const Case& c :
       {Case{"link/x", "./link is a symbolic link"}, Case{"file/x", "./file is not a folder"}}) {
    Beneath b(root_);
    for (bool create : {false, true}) {
      BeneathParent p = b.Parent(c.rel, create);
      EXPECT_FALSE(p.fd) << c.rel;
      EXPECT_EQ(p.why, c.why) << c.rel;
    }
  }
  EXPECT_TRUE(fs::is_empty(root_ + "/real"));
}

TEST_F(BeneathTest, MissingFoldersAreMadeOnlyWhenAskedFor) {
  Beneath b(root_);
  EXPECT_FALSE(b.Parent("a/b/leaf", false).fd);
  EXPECT_FALSE(fs::exists(root_ + "/a"));
  BeneathParent p = b.Parent("a/b/leaf", true);
  ASSERT_TRUE(p.fd);
  EXPECT_EQ(p.leaf, "leaf");
  EXPECT_TRUE(fs::is_directory(root_ + "/a/b"));
}

TEST_F(BeneathTest, AFolderRenamedAndForgottenIsOpenedAtItsPathAgain) {
  fs::create_directories(root_ + "/a");
  std::ofstream(root_ + "/a/old") << "x";
  Beneath b(root_);
  ASSERT_TRUE(Has(b.Parent("a/old", false), "old"));
  // What is now at a is another folder; the one opened before moved away.
  fs::rename(root_ + "/a", root_ + "/moved");
  fs::create_directories(root_ + "/a");
  std::ofstream(root_ + "/a/new") << "x";
  b.Forget("a");
  BeneathParent p = b.Parent("a/new", false);
  EXPECT_TRUE(Has(p, "new"));
  EXPECT_FALSE(Has(p, "old"));
}

TEST_F(BeneathTest, AFolderStaysOpenForItsHolderWhenManyOthersAreOpenedAfterIt) {
  fs::create_directories(root_ + "/first");
  std::ofstream(root_ + "/first/f") << "x";
  for (int i = 0; i < 100; ++i) fs::create_directories(root_ + "/d" + std::to_string(i));
  Beneath b(root_);
  BeneathParent held = b.Folder("first", false);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(b.Folder("d" + std::to_string(i), false).fd);
  EXPECT_TRUE(Has(held, "f"));
  EXPECT_TRUE(Has(b.Parent("first/f", false), "f"));
}

}  // namespace
}  // namespace zobtape
