// zob's idle marks (what the harness's Settle waits on) go only to the
// descriptor a test hands it: a terminal named in ZOB_TEST_IDLE_FD, or
// anything that is no descriptor, gets nothing, and the program runs as
// without the variable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

TEST(IdleMarks, NeverReachTheTerminal) {
  const std::string dir = MakeTempDir("zob-marks");
  fs::create_directories(dir + "/drives/c");
  WriteFile(dir + "/drives.map", "C: drives/c\n");
  WriteFile(dir + "/ZOB.CMD",
            "TAPESW   Demo Tape\r\n* never run\r\necho verify %d\r\necho unused\r\necho unused\r\n"
            "echo check\r\necho backup %s %d\r\necho append %s %d\r\necho modified %s %d\r\n"
            "echo modified-append %s %d\r\n");
  for (const char* fd : {"0", "1", "2", "-1", "99x", ""}) {
    SCOPED_TRACE(std::string("ZOB_TEST_IDLE_FD=") + fd);
    Options o;
    o.cwd = dir;
    o.env = {"ZOB_DRIVES=" + dir + "/drives.map", std::string("ZOB_TEST_IDLE_FD=") + fd};
    Pty pty(o);
    ASSERT_TRUE(pty.WaitForText("Next to verify")) << pty.ScreenText();
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99) << pty.ScreenText();  // cancelled, as without the variable
    EXPECT_EQ(pty.Output().find("idle "), std::string::npos);
    EXPECT_EQ(pty.Output().find("child"), std::string::npos);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zobtest
