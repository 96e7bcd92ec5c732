// The one list of a run's steps, as a face of the run meets them: in
// order, with the disk plan only when there are statistics, and the
// history written between BeforeRecord and Recorded.
#include "app/run_steps.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/exit_code.h"
#include "console/clock.h"
#include "model/history.h"
#include "model/run_fixture.h"
#include "model/run_state.h"
#include "support/scripted_backend.h"
#include "base/ssh_connections.h"

namespace zob {
namespace {

Console& con = TestConsole();
SshConnections ssh;  // made only when a test reaches another machine

// Writes down each step it is called at; answers as a run with nobody there.
class RecordingFace : public RunFace {
 public:
  std::vector<std::string> calls;
  bool planShown = false;
  bool writtenBeforeRecord = false;  // the history held today's run when BeforeRecord ran

  void Opening() override { calls.push_back("Opening"); }
  void Configured() override { calls.push_back("Configured"); }
  bool MouseAnswers() override {
    calls.push_back("MouseAnswers");
    return false;
  }
  void CommandLineRead(const RunState&) override { calls.push_back("CommandLineRead"); }
  void HistoryRead() override { calls.push_back("HistoryRead"); }
  void ShowDisks(const RunState&, const DrivePlan* plan) override {
    calls.push_back("ShowDisks");
    planShown = plan != nullptr;
  }
  void Choose(RunState&, FolderFigures&) override { calls.push_back("Choose"); }
  TapeRunOptions TapeOptions() override {
    calls.push_back("TapeOptions");
    return {};
  }
  void BeforeTapeSoftware() override { calls.push_back("BeforeTapeSoftware"); }
  void NoTape() override { calls.push_back("NoTape"); }
  bool MayVerify(const RunState&) override {
    calls.push_back("MayVerify");
    return true;
  }
  void TapeSoftwareDone(const RunState&, const RunOutcome&, const Elapsed&) override {
    calls.push_back("TapeSoftwareDone");
  }
  void Results(const RunState&, bool) override { calls.push_back("Results"); }
  void BeforeRecord(RunState&, bool) override {
    calls.push_back("BeforeRecord");
    writtenBeforeRecord = testing::ReadFileText(kHistoryFile).find("03-10-2026") != std::string::npos;
  }
  void Recorded() override { calls.push_back("Recorded"); }
  void Closing() override { calls.push_back("Closing"); }
};

class RunSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallScriptedBackend();
    testing::FixDate(2026, 3, 10);
    const char* drives = std::getenv("ZOB_DRIVES");
    if (drives != nullptr) savedDrives = drives;
    testing::WriteFileText("ZOB.DRV", "C: " + cwd.dir() + "\n");
    ::setenv("ZOB_DRIVES", (cwd.dir() + "/ZOB.DRV").c_str(), 1);
  }
  void TearDown() override {
    con.clock().SetLocalTimeSource({});
    if (savedDrives.empty())
      ::unsetenv("ZOB_DRIVES");
    else
      ::setenv("ZOB_DRIVES", savedDrives.c_str(), 1);
  }
  testing::TempCwd cwd;
  std::string savedDrives;
};

// A user-controlled run (/T) runs no tape software: the set is chosen and
// recorded.
TEST_F(RunSteps, AUserControlledRunMeetsEveryStepButTheTapeSoftwaresInOrder) {
  const std::vector<std::string> steps = {"Opening",      "Configured", "MouseAnswers", "CommandLineRead",
                                          "HistoryRead",  "ShowDisks",  "Choose",       "Results",
                                          "BeforeRecord", "Recorded",   "Closing"};
  const struct {
    const char* tail;
    bool plan;
  } cases[] = {{"2 /T /DC", true}, {"2 /T /NC", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    ::unlink(kHistoryFile);
    RunState rs;
    rs.CommandTail = c.tail;
    RecordingFace face;
    const ExitCode code = zob::RunSteps(con, ssh, rs, face);
    EXPECT_EQ(face.calls, steps);
    EXPECT_EQ(face.planShown, c.plan);
    EXPECT_EQ(rs.Drives.dirs.at('C'), cwd.dir());  // the map read at the start
    // The history is replaced only after BeforeRecord (which may still
    // change what it records), with today's date on the set used.
    EXPECT_FALSE(face.writtenBeforeRecord);
    const std::string history = testing::ReadFileText(kHistoryFile);
    EXPECT_EQ(history.find("03-10-2026"), 1u) << history;  // the first set, made today
    EXPECT_EQ(code, SetWritten(rs.rotation.currentSet));
  }
}

}  // namespace
}  // namespace zob
