/*
 * Checks that one SshConnections object hands out the same private control folder with each call
 * to Options, and that the folder goes when the object does.
 */
#include "base/ssh_connections.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zob {
namespace {

// The folder named in ControlPath=FOLDER/%C; empty when there is none.
std::string ControlFolderIn(const std::vector<std::string>& options) {
  // The prefix is 12 characters and "/%C" is 3, so "ControlPath=/a/b/%C", 19 long, gives the 4
  // characters "/a/b".
  for (const std::string& o : options)
    if (o.starts_with("ControlPath=") && o.ends_with("/%C")) return o.substr(12, o.size() - 12 - 3);
  return {};
}

TEST(SshConnections, OneFolderPrivateToItsOwnerAndGoneWithIt) {
  std::string folder;
  {
    SshConnections ssh;
    const std::vector<std::string> first = ssh.Options();
    folder = ControlFolderIn(first);
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ControlFolderIn(ssh.Options()), folder) << "every command shares the one folder";
    EXPECT_NE(std::find(first.begin(), first.end(), "ControlMaster=auto"), first.end());
    // Something left inside makes a plain rmdir fail, so the destructor has to remove the contents
    // as well.
    std::filesystem::create_directory(folder + "/left-by-ssh");
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace zob
