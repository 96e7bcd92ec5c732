// The demo as a newcomer meets it: demo/run-demo.sh (what scripts/demo runs
// after building) prepares the demo folder in a scratch home and starts zob
// there; when zob ends it says what the exit code means, and its own status
// is 0 only when a back-up was recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

class Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    home = MakeTempDir("zob-demo");
    folder = home + "/spoolwise-demo";
  }
  void TearDown() override { fs::remove_all(home); }
  // run-demo.sh as scripts/demo starts it: the build folder, then "3".
  Options DemoRun(std::vector<std::string> switches = {"3"}) const {
    Options o;
    o.binary = std::string(ZOB_SOURCE_DIR) + "/demo/run-demo.sh";
    o.args = {fs::path(ZOB_BINARY).parent_path().string()};
    o.args.insert(o.args.end(), switches.begin(), switches.end());
    o.env = {"HOME=" + home};
    return o;
  }
  static void MainScreen(Pty& pty) {
    ASSERT_TRUE(pty.WaitForText("Next to verify", 60000)) << pty.ScreenText();
    pty.Settle();
  }
  // Go, then Enter on the results and on the reminder.
  static void GoThroughTheRun(Pty& pty) {
    pty.Send("g");
    ASSERT_TRUE(pty.WaitForText("Actual rate:", 60000)) << pty.ScreenText();
    pty.Settle();
    pty.Send("\r");
    ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
    pty.Send("\r");
  }
  std::string home, folder;
};

TEST_F(Demo, SaysWhatZobsExitCodeMeansAndSucceedsOnlyWhenABackUpWasRecorded) {
  {
    Pty pty(DemoRun());
    MainScreen(pty);
    GoThroughTheRun(pty);
    ASSERT_TRUE(pty.WaitForText("zob ended with exit code 1: set 1 was written")) << pty.ScreenText();
    EXPECT_EQ(pty.WaitExit(), 0) << pty.ScreenText();
  }
  {
    // Esc on the main screen: a cancel, nothing recorded.
    Pty pty(DemoRun());
    MainScreen(pty);
    pty.Send("\x1b");
    ASSERT_TRUE(pty.WaitForText("zob ended with exit code 99: ")) << pty.ScreenText();
    EXPECT_TRUE(pty.WaitForText("nothing was recorded")) << pty.ScreenText();
    EXPECT_EQ(pty.WaitExit(), 1) << pty.ScreenText();
  }
}

}  // namespace
}  // namespace zobtest
