// Starting a child program the one way zob does: its signals as a new
// program's (default actions, none blocked), none of our descriptors but
// its three standard ones, and a process group of its own (or a session,
// when it gets a terminal), so that ending it ends what it started.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace zob {

struct ChildStart {
  std::vector<std::string> argv;
  // The file to run; empty: argv[0], looked for along PATH.
  std::string program;
  // "NAME=value" entries; nothing: this process's environment.
  std::optional<std::vector<std::string>> environment;
  // The child's side of a terminal: its standard input, output and error
  // and its controlling terminal, in a session of its own. -1: standard
  // input and error are /dev/null and output is outputTo, in a process
  // group of its own.
  int terminal = -1;
  int outputTo = -1;  // -1: /dev/null
};

struct StartedChild {
  pid_t pid = -1;
  int error = 0;  // errno when it did not start (pid -1)
};
// A program that cannot be run once started (not executable, say) ends
// with status 127, as the shell's do.

StartedChild StartChild(const ChildStart& start);

// A child whose standard output is read through a pipe.
struct CapturingChild {
  pid_t pid = -1;
  UniqueFd output;
};
// Nothing (errno set) when the pipe or the child could not be made.
std::optional<CapturingChild> StartCapturing(std::vector<std::string> argv);

}  // namespace zob
