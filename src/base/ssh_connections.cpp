/*
 * Makes at most one temporary folder per object, points ssh's control sockets into it, and deletes
 * it with the object.
 */
#include "base/ssh_connections.h"

#include <stdlib.h>

#include <filesystem>

namespace zob {
namespace {

constexpr int kConnectTimeoutSeconds = 15;

}  // namespace

SshConnections::~SshConnections() {
  if (folder_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> SshConnections::Options() {
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    if (!tried_) {
      // Set before the attempt, so a failed mkdtemp is not tried again and later calls return the
      // timeout alone.
      tried_ = true;
      std::string pattern = "/tmp/zob-ssh-XXXXXX";
      if (::mkdtemp(pattern.data())) folder_ = pattern;
    }
    folder = folder_;
  }
  std::vector<std::string> v = {"-o", "ConnectTimeout=" + std::to_string(kConnectTimeoutSeconds)};
  if (!folder.empty())
    v.insert(v.end(),
             {"-o", "ControlMaster=auto", "-o", "ControlPath=" + folder + "/%C", "-o", "ControlPersist=5"});
  return v;
}

}  // namespace zob
