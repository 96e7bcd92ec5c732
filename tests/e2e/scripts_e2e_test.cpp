// The set-up scripts a newcomer runs first: scripts/test's verdict over all
// of its stages, scripts/install-deps (what the demo installs, what the tests
// add, a line per step, and what to do without root and without sudo). The
// programs they call (cmake, ctest, apt-get, dpkg-query, id) are small
// stand-ins on PATH; the scripts run from a copy of scripts/ in a scratch
// folder, so nothing is built or installed.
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

struct Ran {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs a shell command line and collects what it printed.
Ran Shell(const std::string& command) {
  Ran ran;
  FILE* p = ::popen(("(" + command + ") 2>&1 </dev/null").c_str(), "r");
  if (!p) return ran;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) ran.output.append(buf, n);
  const int st = ::pclose(p);
  ran.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return ran;
}

std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  return lines.empty() ? std::string() : lines.back();
}

// A scratch copy of scripts/ and a folder of stand-ins put first on PATH.
class Scripts : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeTempDir("zob-scripts");
    fs::create_directories(root + "/scripts");
    for (const char* s : {"test", "fuzz", "install-deps", "demo"})
      fs::copy_file(std::string(ZOB_SOURCE_DIR) + "/scripts/" + s, root + "/scripts/" + s);
    stubs = root + "/stubs";
    fs::create_directories(stubs);
  }
  void TearDown() override { fs::remove_all(root); }
  void Stub(const std::string& name, const std::string& body) {
    WriteFile(stubs + "/" + name, "#!/bin/bash\n" + body, 0755);
  }
  // Only the stand-ins and these tools of the system on PATH (so no sudo).
  void OnlyTheseTools(const std::vector<std::string>& tools) {
    for (const std::string& t : tools)
      for (const char* dir : {"/usr/bin/", "/bin/"})
        if (fs::exists(dir + t) && !fs::exists(stubs + "/" + t)) fs::create_symlink(dir + t, stubs + "/" + t);
  }
  Ran Run(const std::string& script, const std::string& env = "", bool onlyStubs = false) const {
    const std::string path = onlyStubs ? stubs : stubs + ":" + std::getenv("PATH");
    return Shell("cd '" + root + "' && env PATH='" + path + "' " + env + " bash scripts/" + script);
  }
  std::string root, stubs;
};

// scripts/test over stand-in tools: a ctest that reports 40 tests, eight
// unit suites of 10 tests each under the sanitizers, two fuzz targets.
class TestScript : public Scripts {
 protected:
  void SetUp() override {
    Scripts::SetUp();
    fs::create_directories(root + "/fuzz/tape");
    WriteFile(root + "/fuzz/history_fuzz.cpp", "");
    WriteFile(root + "/fuzz/tape/catalogue_fuzz.cpp", "");
    Stub("dpkg-query", "echo \"$*\" >>dpkg-query.log; echo 'install ok installed'\n");
    // cmake -S . -B DIR: the build's list of unit suites; cmake --build DIR
    // --target T...: each target a program (unit_tests: each suite), as
    // STUB_* says.
    Stub("cmake",
         "if [ \"$1\" = -S ]; then mkdir -p \"$4\"\n"
         "  echo 'test_base test_console test_child_term test_ui test_model test_screens test_app test_tape' "
         ">\"$4/unit_suites.txt\"; exit 0; fi\n"
         "[ \"$1\" = --build ] || exit 0\n"
         "dir=$2; shift 2\n"
         "echo \"$dir $*\" >>cmake-build.log\n"
         "[ \"$dir\" = \"${STUB_BUILD_FAILS:-}\" ] && { echo 'error: no such thing'; exit 2; }\n"
         "targets=\"$*\"; targets=${targets/unit_tests/$(cat \"$dir/unit_suites.txt\")}\n"
         "for t in $targets; do case \"$t\" in\n"
         "  test_*) if [ \"$t\" = \"${STUB_SUITE_CRASHES:-}\" ]; then\n"
         "            printf '#!/bin/bash\\necho AddressSanitizer: heap-use-after-free; exit 134\\n' "
         ">\"$dir/$t\"\n"
         "          else\n"
         "            printf '#!/bin/bash\\necho \"[==========] 10 tests ran.\"\\n"
         "echo \"[  PASSED  ] 10 tests.\"\\n' >\"$dir/$t\"\n"
         "          fi; chmod +x \"$dir/$t\" ;;\n"
         "  *_fuzz) if [ \"$t\" = \"${STUB_FUZZ_FINDS:-}\" ]; then echo 'exit 1' >\"$dir/$t\"; else echo "
         "'exit 0' >\"$dir/$t\"; fi\n"
         "          chmod +x \"$dir/$t\" ;;\n"
         "esac; done\n");
    Stub("ctest",
         "echo \"$*\" >>ctest.log\n"
         "if [ -n \"${STUB_CTEST_FAILS:-}\" ]; then\n"
         // a failed test's output, shown before the summary, may quote another run's
         "  echo 'Expected: 100% tests passed, 0 tests failed out of 3'\n"
         "  echo \"97% tests passed, $STUB_CTEST_FAILS tests failed out of 40\"; exit 8\n"
         "fi\n"
         "echo '100% tests passed, 0 tests failed out of 40'\n");
  }
};

TEST_F(TestScript, EndsWithOneLineCountingEveryStageAndFailsWhenAnythingFailed) {
  struct Case {
    const char* what;
    std::string env;
    const char* lastLine;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"everything passes", "", "122 passed, 0 failed", true},
      {"two ctest tests fail", "STUB_CTEST_FAILS=2", "120 passed, 2 failed", false},
      {"a sanitizer stops a suite before its summary", "STUB_SUITE_CRASHES=test_ui", "112 passed, 1 failed",
       false},
      {"the sanitizer build fails", "STUB_BUILD_FAILS=build-asan", "40 passed, 2 failed", false},
      {"a fuzz target finds something", "STUB_FUZZ_FINDS=catalogue_fuzz", "121 passed, 1 failed", false},
      {"the main build fails: ctest cannot run, the rest still does", "STUB_BUILD_FAILS=build",
       "82 passed, 1 failed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran ran = Run("test", c.env + " ZOB_FUZZ_SECONDS=1");
    EXPECT_EQ(LastLine(ran.output), c.lastLine) << ran.output;
    EXPECT_EQ(ran.status == 0, c.passes) << ran.output;
  }
}

TEST_F(TestScript, SaysWhatRanAboveTheVerdict) {
  const Ran ran = Run("test", "ZOB_FUZZ_SECONDS=1");
  EXPECT_NE(ran.output.find("ctest: 40 passed, 0 failed\n"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("unit suites under ASan and UBSan: 80 passed, 0 failed\n"), std::string::npos)
      << ran.output;
  EXPECT_NE(ran.output.find("fuzz targets, 1 s each: 2 passed, 0 failed\n"), std::string::npos) << ran.output;
  // the suites under the sanitizers are those the build lists
  EXPECT_NE(ReadFile(root + "/cmake-build.log").find("build-asan -j"), std::string::npos);
  EXPECT_NE(ReadFile(root + "/cmake-build.log").find("--target unit_tests"), std::string::npos);
}

// The inner loop: the build and the unit tests of ctest only, with no
// sanitizer build, no fuzzing and nothing to install.
TEST_F(TestScript, QuickRunsTheUnitTestsAloneAndStillGivesTheVerdict) {
  struct Case {
    const char* what;
    std::string env;
    const char* summary;  // what follows the blank line above the verdict
    bool passes;
  };
  const std::vector<Case> cases = {
      {"the unit tests pass", "", "ctest, unit tests: 40 passed, 0 failed\n40 passed, 0 failed\n", true},
      {"two fail", "STUB_CTEST_FAILS=2", "ctest, unit tests: 38 passed, 2 failed\n38 passed, 2 failed\n",
       false},
      {"the build fails", "STUB_BUILD_FAILS=build",
       "build (ctest not run): 0 passed, 1 failed\n0 passed, 1 failed\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root + "/ctest.log");
    const Ran ran = Run("test --quick", c.env);
    const size_t blank = ran.output.rfind("\n\n");
    ASSERT_NE(blank, std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.substr(blank + 2), c.summary) << ran.output;
    EXPECT_EQ(ran.status == 0, c.passes) << ran.output;
    const bool built = c.env.find("STUB_BUILD_FAILS") == std::string::npos;
    if (built) {
      EXPECT_NE(ReadFile(root + "/ctest.log").find("-L ^unit$"), std::string::npos)
          << "not the unit tests alone";
      EXPECT_NE(ReadFile(root + "/cmake-build.log").find("--target unit_tests"), std::string::npos)
          << "built more than the unit suites";
    } else
      EXPECT_FALSE(fs::exists(root + "/ctest.log")) << "ctest ran on a failed build";
    EXPECT_FALSE(fs::exists(root + "/build-asan")) << "a sanitizer build in the quick run";
    EXPECT_FALSE(fs::exists(root + "/dpkg-query.log")) << "the quick run looked for packages";
  }
}

TEST_F(TestScript, AnUnknownOptionIsRefusedWithTheUsage) {
  const Ran ran = Run("test --fast");
  EXPECT_EQ(ran.status, 2) << ran.output;
  EXPECT_EQ(ran.output, "usage: scripts/test [--quick]\n");
}

// scripts/install-deps with nothing installed yet: dpkg-query knows no package.
class InstallDeps : public Scripts {
 protected:
  void SetUp() override {
    Scripts::SetUp();
    Stub("dpkg-query", "exit 1\n");
  }
};

TEST_F(InstallDeps, TheDemoGetsWhatBuildingNeedsAndTheTestsAddTheRestALinePerStep) {
  Stub("id", "echo 0\n");
  // apt-get as chatty as it is; every call is logged for the test.
  Stub("apt-get", "echo \"$*\" >>'" + root +
                      "/apt.log'\nfor i in $(seq 1 40); do echo \"Unpacking part $i ...\"; done\n");
  struct Case {
    const char* args;
    std::vector<std::string> installs, leavesOut;
  };
  const std::vector<Case> cases = {
      {"",
       {"cmake", "g++", "libvterm-dev", "libncurses-dev", "tar", "mt-st"},
       {"clang", "lintian", "googletest", "libbenchmark-dev", "faketime", "tmux"}},
      {"--test",
       {"cmake", "libvterm-dev", "clang", "lintian", "googletest", "libbenchmark-dev", "faketime"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("install-deps ") + c.args);
    fs::remove(root + "/apt.log");
    const Ran ran = Run(std::string("install-deps ") + c.args);
    EXPECT_EQ(ran.status, 0) << ran.output;
    const std::vector<std::string> lines = Lines(ran.output);
    ASSERT_EQ(lines.size(), 3u) << ran.output;
    EXPECT_EQ(lines[1], "Updating the package lists ... done");
    EXPECT_EQ(lines[2], "Installing the packages ... done");
    const std::string installed = Lines(ReadFile(root + "/apt.log")).back() + " ";
    for (const std::string& p : c.installs) EXPECT_NE(installed.find(" " + p + " "), std::string::npos) << p;
    for (const std::string& p : c.leavesOut) EXPECT_EQ(installed.find(" " + p + " "), std::string::npos) << p;
  }
}

TEST_F(InstallDeps, AFailingStepShowsWhatAptSaid) {
  Stub("id", "echo 0\n");
  Stub("apt-get",
       "[ \"$1\" = update ] && exit 0\necho 'E: Unable to locate package libvterm-dev'\nexit 100\n");
  const Ran ran = Run("install-deps");
  EXPECT_NE(ran.status, 0);
  EXPECT_NE(ran.output.find("Installing the packages ... failed"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("E: Unable to locate package libvterm-dev"), std::string::npos) << ran.output;
}

TEST_F(InstallDeps, WithoutRootAndWithoutSudoTheDemoSaysWhatToDoAndListsThePackages) {
  Stub("id", "echo 1000\n");
  Stub("apt-get", "echo apt-get ran; exit 1\n");
  OnlyTheseTools({"bash", "env", "grep", "dirname"});
  const Ran ran = Run("demo", "", true);
  EXPECT_EQ(ran.status, 1) << ran.output;
  EXPECT_EQ(ran.output.find("command not found"), std::string::npos) << ran.output;
  EXPECT_EQ(ran.output.find("apt-get ran"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("Run this script as root"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("apt-get install cmake g++ make pkg-config libncurses-dev libvterm-dev"),
            std::string::npos)
      << ran.output;
}

}  // namespace
}  // namespace zobtest
