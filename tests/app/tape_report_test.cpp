// The screen contract between the two programs, joined: zob-tape's real
// screens, run through the child terminal, read back by zob's reader.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/child_runner.h"
#include "app/tape_run.h"
#include "base/drive_map.h"
#include "console/console.h"
#include "support/scripted_backend.h"
#include "model/run_fixture.h"
#include "model/run_state.h"
#include "model/tape_report.h"

namespace zob {
namespace {

Console& con = TestConsole();

namespace fs = std::filesystem;

class TapeReportThroughTheChildTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallScriptedBackend();
    fs::create_directories(cwd.dir() + "/c/letters");
    fs::create_directories(cwd.dir() + "/e");
    fs::create_directories(cwd.dir() + "/tape");
    for (int i = 0; i < 5; ++i)
      testing::WriteFileText(cwd.dir() + "/c/letters/letter" + std::to_string(i) + ".txt",
                             std::string(static_cast<size_t>(1000 + i * 7000), 'x'));
    rs.Drives.dirs['C'] = cwd.dir() + "/c";
    rs.Drives.dirs['E'] = cwd.dir() + "/e";
    const char* tape = std::getenv("TAPE");
    if (tape != nullptr) savedTape = tape;
    // A scripted run: nobody is there to read a screen zob-tape would hold
    // after a failure.
    ::setenv("ZOB_UNATTENDED", "1", 1);
    UseTape(cwd.dir() + "/tape");
    Run("insert set-1");
  }
  void TearDown() override {
    ::unsetenv("ZOB_UNATTENDED");
    if (savedTape.empty())
      ::unsetenv("TAPE");
    else
      ::setenv("TAPE", savedTape.c_str(), 1);
  }
  void UseTape(const std::string& dir) { ::setenv("TAPE", dir.c_str(), 1); }
  // zob-tape with these arguments on a cleared screen; its last screen read back.
  TapeReport Run(const std::string& args) {
    con.ClearScreen();
    con.Locate(1, 1);
    EXPECT_TRUE(RunCommand(con, std::string(ZOB_TAPE_BINARY) + " " + args, {}, rs.Drives).Finished()) << args;
    return ReadTapeReport(con.screen());
  }

  testing::TempCwd cwd;
  std::string savedTape;
  RunState rs;
};

TEST_F(TapeReportThroughTheChildTerminal, TapeCheck) {
  EXPECT_FALSE(Run("check").noTape) << testing::RowText(4);
  UseTape(cwd.dir() + "/no-such-drive");
  EXPECT_TRUE(Run("check").noTape) << testing::RowText(4);
}

TEST_F(TapeReportThroughTheChildTerminal, BackupAndVerifyOutcomes) {
  struct Case {
    const char* name;
    const char* args;
    bool backup;
    OutcomeCode outcome;
    bool bytes;  // a byte count above 0 (written or checked)
  };
  const Case cases[] = {
      {"a drive with files", "backup C 1", true, kCompleted, true},
      {"its verification", "verify C", false, kCompleted, true},
      {"a drive with no files", "backup E 1", true, kNoFiles, false},
      {"a bad command line", "backup 7 1", true, kCancelled, false},
      {"a verification with no back-up of the drive", "verify E", false, kCancelled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TapeReport report = Run(c.args);
    EXPECT_EQ(OutcomeOfCommand(report, c.backup, false), c.outcome) << testing::RowText(3) << "\n"
                                                                    << testing::RowText(9);
    EXPECT_EQ(report.bytes > 0, c.bytes) << testing::RowText(5);
    // The cartridge the drive's back-up went to, named on its screen.
    if (c.outcome == kCompleted) {
      EXPECT_EQ(report.cartridges, std::vector<std::string>{"set-1"}) << testing::RowText(2);
    }
    // zob's own step reads the same screen to the same outcome.
    EXPECT_EQ(ReadOutcome(con, {rs.Drives, rs.SkipListName}, "C", c.backup), c.outcome);
  }
}

}  // namespace
}  // namespace zob
