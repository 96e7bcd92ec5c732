// A first run: zob started in a folder without ZOB.CMD finds the user's own
// command file in the configuration folder, and --help says which file is
// in use and how to make one's own. The history stays in the current folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

std::string CommandFile(const std::string& name) {
  return "TAPESW   " + name +
         "\r\necho verify %d\r\necho list\r\necho restore\r\necho check\r\n"
         "echo backup %s %d\r\necho append %s %d\r\necho modified %s %d\r\n"
         "echo modified-append %s %d\r\n";
}

class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeTempDir("zob-first");
    work = root + "/work";
    fs::create_directories(work + "/c");
    WriteFile(work + "/drives.map", "C: c\n");
  }
  void TearDown() override { fs::remove_all(root); }
  // The environment: a home folder, and XDG_CONFIG_HOME when xdg is given.
  std::vector<std::string> Env(const std::string& xdg) const {
    std::vector<std::string> env{"ZOB_DRIVES=" + work + "/drives.map", "HOME=" + root + "/home"};
    env.push_back(xdg.empty() ? std::string("XDG_CONFIG_HOME") : "XDG_CONFIG_HOME=" + xdg);
    return env;
  }
  Options Opts(const std::string& xdg) const {
    Options o;
    o.cwd = work;
    o.env = Env(xdg);
    return o;
  }
  // zob --help in the work folder with that environment.
  std::string Help(const std::string& xdg) const {
    std::string cmd = "cd '" + work + "' && env ";
    cmd += xdg.empty() ? "-u XDG_CONFIG_HOME " : "XDG_CONFIG_HOME='" + xdg + "' ";
    cmd += "HOME='" + root + "/home' ";
    cmd += std::string("'") + ZOB_BINARY + "' --help";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0);
    return out;
  }
  static void Start(Pty& pty) {
    ASSERT_TRUE(pty.WaitForText("Next to verify")) << pty.ScreenText();
    pty.Settle();
  }
  // Go, the results, the exit reminder: the set written is the exit code.
  static void GoThroughTheRun(Pty& pty) {
    pty.Send("g");
    ASSERT_TRUE(pty.WaitForText("Actual rate:")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\r");
    ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
    pty.Send("\r");
    EXPECT_EQ(pty.WaitExit(), 1) << pty.ScreenText();
  }
  std::string root, work;
};

TEST_F(FirstRun, TheConfigurationFolderHoldsTheUsersOwnCommandFile) {
  struct Case {
    const char* name;
    std::string xdg;    // XDG_CONFIG_HOME, empty: not set
    std::string where;  // the folder that holds zob/ZOB.CMD
  } cases[] = {
      {"XDG_CONFIG_HOME", root + "/xdg", root + "/xdg"},
      {"~/.config", "", root + "/home/.config"},
      {"relative XDG_CONFIG_HOME ignored", "xdg", root + "/home/.config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root + "/xdg");
    fs::remove_all(root + "/home");
    fs::remove(work + "/LastArc.dt");
    fs::create_directories(c.where + "/zob");
    WriteFile(c.where + "/zob/ZOB.CMD", CommandFile("Own Tape"));
    {
      Pty pty(Opts(c.xdg));
      Start(pty);
      EXPECT_EQ(pty.RowText(20).substr(76 - 8, 8), "Own Tape") << pty.ScreenText();
      GoThroughTheRun(pty);
    }
    // the history is the current folder's, not the configuration folder's
    EXPECT_TRUE(fs::exists(work + "/LastArc.dt"));
    EXPECT_FALSE(fs::exists(c.where + "/zob/LastArc.dt"));
    const std::string help = Help(c.xdg);
    EXPECT_NE(help.find("In use now: " + c.where + "/zob/ZOB.CMD\n"), std::string::npos) << help;
    EXPECT_NE(help.find("That is your own"), std::string::npos) << help;
  }
}

TEST_F(FirstRun, TheCurrentFoldersCommandFileComesFirst) {
  fs::create_directories(root + "/xdg/zob");
  WriteFile(root + "/xdg/zob/ZOB.CMD", CommandFile("Own Tape"));
  WriteFile(work + "/ZOB.CMD", CommandFile("Local Tape"));
  Pty pty(Opts(root + "/xdg"));
  Start(pty);
  EXPECT_EQ(pty.RowText(20).substr(76 - 10, 10), "Local Tape") << pty.ScreenText();
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
  const std::string help = Help(root + "/xdg");
  EXPECT_NE(help.find("In use now: ZOB.CMD\n"), std::string::npos) << help;
  // the order of the search, and how to make one's own from the one in use
  const size_t local = help.find("  ./ZOB.CMD\n");
  const size_t own = help.find("  " + root + "/xdg/zob/ZOB.CMD\n");
  const size_t installed = help.find("/zob/ZOB.CMD  (installed with zob; runs zob-tape)\n");
  ASSERT_NE(local, std::string::npos) << help;
  EXPECT_LT(local, own) << help;
  EXPECT_LT(own, installed) << help;
  EXPECT_NE(help.find("mkdir -p " + root + "/xdg/zob && cp ZOB.CMD " + root + "/xdg/zob/ZOB.CMD"),
            std::string::npos)
      << help;
}

TEST_F(FirstRun, WithoutAnyCommandFileGoEndsInFileErrorAndHelpSaysSo) {
  const std::string help = Help(root + "/xdg");
  const std::string installed = help.substr(0, help.find("  (installed with zob"));
  if (fs::exists(installed.substr(installed.rfind(' ') + 1)))
    GTEST_SKIP() << "an installed ZOB.CMD is found on this machine";
  EXPECT_NE(help.find("In use now: none"), std::string::npos) << help;
  Pty pty(Opts(root + "/xdg"));
  Start(pty);
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForText("File Error")) << pty.ScreenText();
  pty.Settle();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_FALSE(fs::exists(work + "/LastArc.dt") &&
               ReadFile(work + "/LastArc.dt").find('*') != std::string::npos);
}

}  // namespace
}  // namespace zobtest
