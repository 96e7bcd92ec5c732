// The demo as a newcomer meets it: demo/run-demo.sh (what scripts/demo runs
// after building) prepares the demo folder in a scratch home and starts zob
// there; when zob ends it says what the exit code means, and its own status
// is 0 only when a back-up was recorded. Then every example of the README and
// of the manual pages, copied from the page and run there as written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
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
  // A shell command line in the demo folder, after demo-env.sh.
  struct Ran {
    int status = -1;
    std::string output;
  };
  Ran InTheFolder(const std::string& command) const {
    const std::string line = "cd '" + folder + "' && env HOME='" + home + "' ZOB_QUIET=1 bash -c " +
                             Quoted(". ./demo-env.sh && " + command) + " 2>&1 </dev/null";
    Ran ran;
    FILE* p = ::popen(line.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) ran.output.append(buf, n);
    const int st = ::pclose(p);
    ran.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return ran;
  }
  // The same in a terminal, for the examples that show the main screen.
  Options InATerminal(const std::string& command) const {
    Options o;
    o.binary = "/bin/bash";
    o.args = {"-c", ". ./demo-env.sh && " + command};
    o.cwd = folder;
    o.env = {"HOME=" + home};
    return o;
  }
  static std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
  }
  static void MainScreen(Pty& pty) {
    ASSERT_TRUE(pty.WaitForText("Next to verify", 60000)) << pty.ScreenText();
    pty.Settle();
  }
  // Go, then Enter on the results and on the reminder (and on the question
  // that asks for the first cartridge again before a verification).
  static void GoThroughTheRun(Pty& pty) {
    pty.Send("g");
    for (int waited = 0; !pty.WaitForText("Actual rate:", 500); waited += 500) {
      ASSERT_LT(waited, 60000) << pty.ScreenText();
      if (pty.ScreenText().find("Continue") != std::string::npos) pty.Send("\r");
    }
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

// The text of a manual page as a shell reads it.
std::string Unroff(std::string text) {
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  if (text.starts_with(".B ")) text.erase(0, 3);
  return text;
}

TEST_F(Demo, EveryExampleOfTheReadmeAndTheManualWorksAsWrittenInTheDemoFolder) {
  {
    Pty pty(DemoRun());
    MainScreen(pty);
    GoThroughTheRun(pty);
    ASSERT_EQ(pty.WaitExit(), 0) << pty.ScreenText();
  }
  struct Example {
    const char* page;  // where it is written, as it is written there
    std::string text;
    bool onScreen;  // shows the main screen: Go, as a user would
    int status;     // of the example's last command
    std::vector<std::string> says;
  };
  const std::vector<Example> examples = {
      {"README.md",
       ". ~/spoolwise-demo/demo-env.sh                   # TAPE, PATH and the demo's drives\n"
       "zob-tape list                                    # the archives on the cartridge in the drive\n"
       "zob-tape list 1                                  # the files in archive 1\n"
       "zob-tape restore --to ~/spoolwise-demo/restored  # both drives, into restored/C and restored/D\n",
       false,
       0,
       {"letter-007.txt"}},
      {"README.md",
       "cd ~/spoolwise-demo && zob 3 --unattended --log zob.log  # the next set, with no screen",
       false,
       2,
       {"Exit code:     2 (set 2 was written"}},
      {"docs/zob.1", ".B zob 5 /NCD", true, 3, {}},
      {"docs/zob.1",
       "zob /NCD; set=$?\n"
       "if [ \"$set\" \\-ge 1 ] && [ \"$set\" \\-le 8 ]; then echo \"set $set written\"; fi\n",
       true,
       0,
       {"set 4 written"}},
      {"docs/zob.1", ".B zob \\-\\-unattended \\-\\-log zob.log /NCD", false, 5, {"Exit code:     5"}},
      {"docs/zob-tape.1",
       "zob\\-tape restore \\-\\-drive D \\-\\-to restored\\-d\n"
       "zob\\-tape restore \\-\\-drive C \\-\\-to restored\\-c ./letters/letter\\-007.txt\n",
       false,
       0,
       {}},
      // last: it puts a new cartridge for set 2 into the demo's drive
      {"docs/zob-tape.1",
       "zob\\-tape insert monday\nzob\\-tape label 2\nzob\\-tape list\n",
       false,
       0,
       {"Cartridge monday: Set #2"}},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(std::string(e.page) + ": " + e.text);
    ASSERT_NE(ReadFile(std::string(ZOB_SOURCE_DIR) + "/" + e.page).find(e.text), std::string::npos)
        << "the example is no longer on the page";
    const std::string command = Unroff(e.text);
    std::string output;
    if (e.onScreen) {
      Pty pty(InATerminal(command));
      MainScreen(pty);
      GoThroughTheRun(pty);
      EXPECT_EQ(pty.WaitExit(), e.status) << pty.ScreenText();
      output = pty.ScreenText();
    } else {
      const Ran ran = InTheFolder(command);
      EXPECT_EQ(ran.status, e.status) << ran.output;
      output = ran.output;
    }
    for (const std::string& text : e.says)
      EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
  }
  EXPECT_EQ(ReadFile(folder + "/restored/C/letters/letter-007.txt"),
            ReadFile(folder + "/drive-c/letters/letter-007.txt"));
  EXPECT_TRUE(fs::exists(folder + "/restored-d/notes/note-1.txt"));
  EXPECT_TRUE(fs::exists(folder + "/restored-c/letters/letter-007.txt"));
  EXPECT_FALSE(fs::exists(folder + "/restored-c/letters/letter-008.txt"));
  EXPECT_NE(ReadFile(folder + "/zob.log").find("Exit code:     5"), std::string::npos);
}

}  // namespace
}  // namespace zobtest
