// Descriptors owned once: closed when their holder goes, never twice, and
// reads that gather what a pipe gives in pieces.
#include "base/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace zob {
namespace {

// F_GETFD fails on a number that is not open. The kernel reuses numbers, so the answer holds only
// while nothing else has opened a descriptor since.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosedOnceByWhoeverHoldsItLast) {
  auto pipe = MakePipe(O_CLOEXEC);
  ASSERT_TRUE(pipe);
  const int r = pipe->read.Get(), w = pipe->write.Get();
  EXPECT_TRUE(::fcntl(r, F_GETFD) & FD_CLOEXEC);
  {
    UniqueFd moved = std::move(pipe->read);
    EXPECT_FALSE(pipe->read);
    UniqueFd other;
    other = std::move(moved);
    EXPECT_TRUE(IsOpen(r));
  }
  EXPECT_FALSE(IsOpen(r));
  // dup runs before Reset closes the old descriptor, so the copy gets a number other than w and w
  // can be seen to close.
  pipe->write.Reset(::dup(w));
  EXPECT_FALSE(IsOpen(w));
  EXPECT_TRUE(pipe->write.Close());
  EXPECT_FALSE(pipe->write);
  EXPECT_TRUE(pipe->write.Close());  // nothing held: nothing to fail
}

TEST(UniqueFd, ReadFullGathersPiecesAndStopsShortOnlyAtTheEnd) {
  auto pipe = MakePipe(O_CLOEXEC);
  ASSERT_TRUE(pipe);
  // The thread takes the only write end with it. The second read asks for 64 bytes when 100 - 40 =
  // 60 are left, so it returns only once that end is closed.
  std::thread writer([w = std::move(pipe->write)]() mutable {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(WriteAll(w.Get(), "0123456789"));
  });
  char buf[64];
  auto got = ReadFull(pipe->read.Get(), buf, 40);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buf, *got), "0123456789012345678901234567890123456789");
  got = ReadFull(pipe->read.Get(), buf, sizeof buf);
  writer.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 60u);
  EXPECT_FALSE(ReadFull(-1, buf, 1));
  EXPECT_EQ(ErrnoMessage("cannot read x", EBADF), "cannot read x: Bad file descriptor");
}

}  // namespace
}  // namespace zob
