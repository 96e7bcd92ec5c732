// The folder lock: a second process in the same folder is refused and told
// who holds the lock; the lock goes with the process that held it.
#include "base/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace zob {
namespace {

namespace fs = std::filesystem;

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zob-lock-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Tries the lock in a child process (locks of one process never refuse
  // each other); its exit code: 0 taken, 1 refused naming holder, 2 else.
  // A child of a fork shares the parent's flock, so the child opens the
  // folder afresh and its attempt is refused like any other process's.
  int TryInChild(pid_t holder) const {
    pid_t pid = ::fork();
    if (pid == 0) {
      FolderLockResult r = TakeFolderLock(dir);
      if (r.lock.Held()) ::_exit(0);
      ::_exit(r.holder == holder && !r.error.empty() ? 1 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir;
};

TEST_F(FolderLockTest, SecondProcessIsRefusedAndToldTheHolder) {
  FolderLockResult mine = TakeFolderLock(dir);
  ASSERT_TRUE(mine.lock.Held()) << mine.error;
  EXPECT_EQ(TryInChild(::getpid()), 1);
  EXPECT_TRUE(fs::is_empty(dir)) << "taking the lock writes nothing";
}

TEST_F(FolderLockTest, ReleasedWhenTheHolderLetsGo) {
  {
    FolderLockResult mine = TakeFolderLock(dir);
    ASSERT_TRUE(mine.lock.Held());
  }
  EXPECT_EQ(TryInChild(0), 0);
}

TEST_F(FolderLockTest, FolderThatCannotHoldTheFileIsAnError) {
  FolderLockResult r = TakeFolderLock(dir + "/missing");
  EXPECT_FALSE(r.lock.Held());
  EXPECT_NE(r.error.find("missing"), std::string::npos) << r.error;
}

TEST(FlockHolder, FindsTheWriterOfTheInodeAndSkipsWaitersAndOthers) {
  const char* locks =
      "1: POSIX  ADVISORY  WRITE 111 08:01:4242 0 EOF\n"
      "2: FLOCK  ADVISORY  READ  222 08:01:4242 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 333 08:02:4242 0 EOF\n"
      "3: -> FLOCK  ADVISORY  WRITE 444 08:01:4242 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 555 08:01:4242 0 EOF\n";
  EXPECT_EQ(FlockHolder(locks, 8, 1, 4242), 555);
  EXPECT_EQ(FlockHolder(locks, 8, 1, 4243), 0);
  EXPECT_EQ(FlockHolder("", 8, 1, 4242), 0);
  EXPECT_EQ(FlockHolder("fd:00:7 nonsense\n", 0xfd, 0, 7), 0);
}

}  // namespace
}  // namespace zob
