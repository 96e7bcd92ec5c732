#include "base/remote_figures.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/child_start.h"
#include "base/text.h"

namespace zob {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::minutes(10);  // du of a large folder takes a while

// Runs argv with no input, its standard output kept (standard error
// dropped); its exit status, or -1 when it could not run or was stopped.
int Capture(std::vector<std::string> argv, std::string& out, std::stop_token stop) {
  std::optional<CapturingChild> child = StartCapturing(std::move(argv));
  if (!child) return -1;
  const auto end = Clock::now() + kLimit;
  bool stopped = false;
  char buf[4096];
  while (true) {
    pollfd fd{child->output.Get(), POLLIN, 0};
    if (::poll(&fd, 1, 100) > 0) {
      const ssize_t n = ::read(child->output.Get(), buf, sizeof buf);
      if (n > 0) {
        if (out.size() < (1u << 16)) out.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || errno != EINTR) break;
    }
    if (stop.stop_requested() || Clock::now() >= end) {
      stopped = true;
      ::kill(child->pid, SIGTERM);
      break;
    }
  }
  child->output.Reset();
  int status = 0;
  while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::optional<int64_t> Number(std::string_view s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::optional<DriveSpace> ParseDfSizes(std::string_view text) {
  // Filesystem 1-blocks Used Available Capacity Mounted on; the name of
  // the file system and of its mount point may hold blanks, the figures
  // are the four words before the one that ends in "%".
  std::vector<std::string_view> lines;
  for (std::string_view line : SplitLines(text))
    if (!Trim(line).empty()) lines.push_back(line);
  if (lines.size() != 2) return std::nullopt;
  const std::vector<std::string_view> w = Words(lines[1]);
  for (size_t i = 3; i < w.size(); ++i) {
    if (!w[i].ends_with('%')) continue;
    auto total = Number(w[i - 3]), used = Number(w[i - 2]), avail = Number(w[i - 1]);
    if (!total || !used || !avail) return std::nullopt;
    return DriveSpace{DriveStatus::kReady, *total, *avail, *used};
  }
  return std::nullopt;
}

std::optional<int64_t> ParseDuBytes(std::string_view text) {
  const std::vector<std::string_view> w = Words(Trim(text.substr(0, text.find('\n'))));
  if (w.empty()) return std::nullopt;
  return Number(w[0]);
}

DriveSpace MeasureRemoteDrive(const RemoteFolder& folder, SshConnections& ssh) {
  std::string out;
  const int status = Capture(
      SshCommand(folder, ssh.Options(), {"env", "LC_ALL=C", "df", "-P", "-B1", "--", folder.path}), out, {});
  if (status != 0) return DriveSpace{DriveStatus::kProbeFailed, 0, 0, 0};
  return ParseDfSizes(out).value_or(DriveSpace{DriveStatus::kSizeUnknown, 0, 0, 0});
}

int64_t MeasureRemoteFolderData(const RemoteFolder& folder, SshConnections& ssh, std::stop_token stop) {
  std::string out;
  // Apparent sizes, each file once, on the folder's file system alone: as
  // a back-up takes them.
  const int status = Capture(
      SshCommand(folder, ssh.Options(), {"env", "LC_ALL=C", "du", "-s", "-x", "-b", "--", folder.path}), out,
      stop);
  if (status != 0 && status != 1) return 0;  // 1: some folders could not be read
  return ParseDuBytes(out).value_or(0);
}

}  // namespace zob
