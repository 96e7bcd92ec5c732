// Child programs run to their end: what a child may print is bounded when
// asked, so that a crafted cartridge cannot make it fill the memory.
#include "tape/io/process.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

TEST(RunToEnd, AChildThatPrintsWithoutEndIsStoppedAtTheLimit) {
  ChildIo io;
  io.maxOutput = 1 << 20;
  Result r = RunToEnd({"yes", "a label that never ends"}, io);
  EXPECT_NE(r.status, 0) << "an output cut short is no success";
  EXPECT_GT(r.out.size(), io.maxOutput);
  EXPECT_LT(r.out.size(), 2 * io.maxOutput) << "read on far past the limit";

  r = RunToEnd({"printf", "zob-tape cartridge\\nset 1\\n"}, io);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "zob-tape cartridge\nset 1\n");
}

}  // namespace
}  // namespace zobtape
