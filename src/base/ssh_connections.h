// The connections to other machines that a run shares: the first ssh
// command to a machine starts one (ControlMaster) in a private folder made
// on first use, the others reuse it, and it ends a few seconds after its
// last use. main owns the one of the run; measuring threads use it too.
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace zob {

class SshConnections {
 public:
  SshConnections() = default;
  ~SshConnections();  // removes the folder (a connection still open ends by itself)
  SshConnections(const SshConnections&) = delete;
  SshConnections& operator=(const SshConnections&) = delete;

  // ssh's options for a command: a time limit to connect and, when the
  // folder could be made, the shared connection.
  std::vector<std::string> Options();

 private:
  std::mutex mutex_;
  bool tried_ = false;
  std::string folder_;  // empty: none could be made
};

}  // namespace zob
