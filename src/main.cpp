// zob: the back-up manager's entry point. Every way out goes through here (or
// through the terminal's signal handlers), so the terminal is always given
// back as it was found.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/config_file.h"
#include "app/driver.h"
#include "app/unattended.h"
#include "base/cli_info.h"
#include "base/command_file_search.h"
#include "base/exit_code.h"
#include "base/folder_lock.h"
#include "base/program_exit.h"
#include "base/root_trust.h"
#include "base/ssh_connections.h"
#include "console/console.h"
#include "console/terminal.h"
#include "model/run_state.h"

namespace zob {
namespace {

using Args = std::vector<std::string>;

// The long options count anywhere on the command line before a "--":
// "zob 3 --unattended" is "zob --unattended 3".
Args::iterator LongOption(Args& args, const char* name) {
  for (auto it = args.begin(); it != args.end() && *it != "--"; ++it)
    if (*it == name) return it;
  return args.end();
}

// The command tail as typed: the arguments joined by single blanks.
std::string TailOf(const Args& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) tail += (i > 0 ? " " : "") + args[i];
  return tail;
}

// --help and --version answer on standard output; nothing when neither was
// asked for.
std::optional<ExitCode> AnswerOnStandardOutput(Args& args) {
  if (LongOption(args, "--help") != args.end()) {
    const CommandFilePlaces places = CommandFilePlacesFromEnvironment();
    std::fputs((UsageText() + CommandFileHelp(places, FindCommandFile(places))).c_str(), stdout);
    return ExitCode::kNoSetWritten;
  }
  if (LongOption(args, "--version") != args.end()) {
    std::fputs(VersionText().c_str(), stdout);
    return ExitCode::kNoSetWritten;
  }
  return std::nullopt;
}

// Why the program cannot run at a keyboard here, on standard error; false
// when it can.
bool RefusedHere() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("zob: standard input and output must be a terminal (try zob --help).\n", stderr);
    return true;
  }
  if (const std::optional<std::string> refusal = RootRefusal()) {
    std::fprintf(stderr, "zob: %s\n", refusal->c_str());
    return true;
  }
  return false;
}

// The run at the keyboard, from taking the terminal to giving it back.
ExitCode RunAtTheKeyboard(Console& con, SshConnections& ssh, RunState& run, const std::string& tail) {
  // The tape software waits for keys on its screens: somebody is there.
  ::unsetenv("ZOB_UNATTENDED");
  ExitCode code = ExitCode::kNoSetWritten;
  FinalScreen screen = FinalScreen::Cleared;
  std::string fatal;
  try {
    con.Install(OpenTerminal());
    run.CommandTail = tail;
    code = RunProgram(con, ssh, run, ResolveOwnExecutable());
  } catch (const ProgramExit& e) {
    code = e.code;
    screen = e.screen;
  } catch (const std::exception& e) {
    fatal = e.what();
    code = ExitCode::kNoSetWritten;
  }
  con.Present();
  RestoreTerminal(screen);
  if (!fatal.empty()) std::fprintf(stderr, "zob: %s\n", fatal.c_str());
  return code;
}

}  // namespace
}  // namespace zob

int main(int argc, char** argv) {
  using namespace zob;
  Args args(argv + 1, argv + argc);
  const std::string tail = TailOf(args);
  // The run, the console it is shown on and the connections it shares with
  // other machines live here, and every step is handed what it uses; what
  // the signal handlers act on outlives them all.
  TerminalSignals signals;
  RunState run;
  Console con;
  SshConnections ssh;
  if (auto it = LongOption(args, "--unattended"); it != args.end()) {
    args.erase(it);
    return StatusOf(UnattendedMain(con, ssh, run, args));
  }
  if (const std::optional<ExitCode> answered = AnswerOnStandardOutput(args)) return StatusOf(*answered);
  if (RefusedHere()) return StatusOf(ExitCode::kNothingRun);
  // Held until the process ends: one zob at a time in this folder.
  FolderLockResult lock = TakeFolderLock(".");
  if (!lock.lock.Held()) {
    std::fprintf(stderr, "%s\n", lock.Refusal().c_str());
    return StatusOf(ExitCode::kNothingRun);
  }
  return StatusOf(RunAtTheKeyboard(con, ssh, run, tail));
}
