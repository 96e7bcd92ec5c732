// Files dropped with their blocks freed by a process of their own: the
// names go at once and what took their place stays.
#include "tape/io/background_drop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zobtape {
namespace {

namespace fs = std::filesystem;

class Drop : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zob-drop-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
  std::string dir_;
};

TEST_F(Drop, AFileRenamedOverAndOneRemovedAreGoneAndTheNewOneStays) {
  Write("0001.tar", "old archive");
  Write("0002.tar", "archive past the end");
  Write("incoming.tar", "new archive");
  BackgroundDrop drop;
  drop.Hold(dir_ + "/0001.tar");
  ASSERT_EQ(::rename((dir_ + "/incoming.tar").c_str(), (dir_ + "/0001.tar").c_str()), 0);
  drop.Hold(dir_ + "/0002.tar");
  ASSERT_EQ(::unlink((dir_ + "/0002.tar").c_str()), 0);
  drop.Hold(dir_ + "/no-such-file");
  drop.Hold(dir_);  // a folder is not held
  drop.Release();
  std::ifstream in(dir_ + "/0001.tar");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "new archive");
  EXPECT_FALSE(fs::exists(dir_ + "/0002.tar"));
  EXPECT_FALSE(fs::exists(dir_ + "/incoming.tar"));
}

}  // namespace
}  // namespace zobtape
