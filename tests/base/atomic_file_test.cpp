// Whole-file replacement: a link at the path is replaced, not followed.
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zob {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) { return ReadWholeFile(path).value_or("<none>"); }

TEST(WriteFileAtomic, ALinkIsReplacedAndItsTargetLendsNeitherModeNorOwner) {
  char tmpl[] = "/tmp/zob-atomic-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, target = dir + "/target", link = dir + "/link";
  std::ofstream(target) << "target\n";
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  // As root the target is another user's: its owner must not pass on.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  }
  fs::create_symlink(target, link);

  ASSERT_EQ(WriteFileAtomic(link, "new\n", 0600), std::nullopt);
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(Slurp(link), "new\n");
  EXPECT_EQ(Slurp(target), "target\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zob
