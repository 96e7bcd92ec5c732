// The steps of a run, from the names of the tape software to the exit code:
// one list for the run at the keyboard and the unattended one. What differs
// between them (the screens and keys of the one, the report of the other)
// is a RunFace.
#pragma once
#include <string>

#include "app/results.h"
#include "app/tape_run.h"
#include "model/drive_plan.h"
#include "model/outcome.h"
#include "model/run_state.h"
#include "screens/folder_figures.h"
#include "base/ssh_connections.h"
#include "console/console.h"

namespace zob {

// How one kind of run meets the user at each step. The steps call these in
// the order they are declared.
class RunFace {
 public:
  virtual ~RunFace() = default;

  // The names of the tape software are read; the configuration is next.
  virtual void Opening() = 0;
  // The configuration is read; the command line is next.
  virtual void Configured() = 0;
  // The command line is read: whether a mouse is there to be used.
  virtual bool MouseAnswers() = 0;
  // The mouse is known; the history is next.
  virtual void CommandLineRead(const RunState& rs) = 0;
  // The history and the rotation are read.
  virtual void HistoryRead() = 0;
  // The disk window: with statistics, plan is the range measured; without
  // them (/N), nullptr.
  virtual void ShowDisks(const RunState& rs, const DrivePlan* plan) = 0;
  // Up to Go: the choices of the run (the main menu at the keyboard, the
  // schedule unattended). May end the program.
  virtual void Choose(RunState& rs, FolderFigures& figures) = 0;
  // How the tape software's commands are run.
  virtual TapeRunOptions TapeOptions() = 0;
  // Before the tape software's screen replaces the program's.
  virtual void BeforeTapeSoftware() = 0;
  // The tape check found no cartridge.
  virtual void NoTape() = 0;
  // The verification is due after the back-up: whether it goes ahead.
  virtual bool MayVerify(const RunState& rs) = 0;
  // The tape software has run; its outcome as reported and as it counts.
  virtual void TapeSoftwareDone(const RunState& rs, const RunOutcome& outcome, const Elapsed& elapsed) = 0;
  // After the tape software (or none, without a back-up); verifyRan: the
  // verification ran to its end.
  virtual void Results(const RunState& rs, bool verifyRan) = 0;
  // The outcome is recorded: the last changes to the run before the history
  // is written.
  virtual void BeforeRecord(RunState& rs, bool verifyRan) = 0;
  // The history is written.
  virtual void Recorded() = 0;
  // The last step before the exit code.
  virtual void Closing() = 0;
};

// The whole run; returns its exit code. The run's CommandTail is set.
ExitCode RunSteps(Console& con, SshConnections& ssh, RunState& rs, RunFace& face);

}  // namespace zob
