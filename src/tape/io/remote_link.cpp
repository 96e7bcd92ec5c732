#include "tape/io/remote_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "tape/io/checked_folder.h"
#include "tape/format/error.h"
#include "tape/io/tar_args.h"

namespace zobtape {
namespace {

using Clock = std::chrono::steady_clock;
// ssh's own ConnectTimeout decides for a host that does not answer; this
// is the limit for everything a connection takes beyond that.
constexpr auto kConnectLimit = std::chrono::seconds(120);
constexpr int kConnectTimeoutSeconds = 30;

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// ssh's lines, one sentence: "ssh: connect to host ... refused".
std::string OneLine(std::string s) {
  s = Trimmed(std::move(s));
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

std::string PrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // A control socket's path must be short: a fixed short root, not TMPDIR,
  // unless /tmp is not there.
  std::string pattern =
      std::string(::access("/tmp", W_OK) == 0 ? "/tmp" : (tmp ? tmp : ".")) + "/zob-ssh-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw TapeError(zob::ErrnoMessage("cannot make a folder for ssh"));
  return pattern;
}

// The size the session gives before the snapshot's bytes (blanks before
// it, as wc prints it); nothing for any other line.
std::optional<uint64_t> SnapshotSize(const std::string& line) {
  size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  uint64_t size = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) size = size * 10 + (line[at] - '0');
  if (at != line.size() || line.empty()) return std::nullopt;
  return size;
}

}  // namespace

std::optional<zob::RemoteFolder> RemoteFolderOf(const std::string& dir) {
  if (!zob::IsRemoteUrl(dir)) return std::nullopt;
  auto f = zob::ParseRemoteFolder(dir);
  if (!f) throw BadInput("not a remote folder that can be used: " + dir + " (ssh://[user@]host[:port]/path)");
  return f;
}

std::vector<std::string> WithOutputOnFd3(const std::vector<std::string>& argv) {
  std::vector<std::string> v = {"sh", "-c", "exec \"$@\" >&3 3>&-", "zob-tape"};
  v.insert(v.end(), argv.begin(), argv.end());
  return v;
}

bool IsListingLine(const std::string& line) { return line.starts_with("block "); }

// The master's own session: it looks at the folder and tar, makes the work
// folder when one is wanted, says so in a line ("ok DIR", or "fail WHAT
// WHY"), and then stays, answering "get" with the size and bytes of the
// snapshot tar left in the work folder, until its input ends; then it
// removes the work folder. So the connection costs the far side one
// session besides tar's, as each session costs it a new shell.
constexpr const char* kAgentScript =
    "test -d \"$1\" || { echo 'fail folder'; exit 0; }\n"
    "first() { printf '%s\\n' \"$1\" | { read -r l; printf '%s' \"$l\"; }; }\n"
    "v=$(tar --version 2>&1) || { printf 'fail tar %s\\n' \"$(first \"$v\")\"; exit 0; }\n"
    "case \"$v\" in 'tar (GNU tar)'*) ;; *) printf 'fail tar %s\\n' \"$(first \"$v\")\"; exit 0 ;; esac\n"
    "w=\n"
    "if [ \"$2\" = work ]; then w=$(mktemp -d) || { echo 'fail work'; exit 0; }; fi\n"
    "printf 'ok %s\\n' \"$w\"\n"
    "while read -r c; do\n"
    "  case $c in\n"
    "    get) if [ -f \"$w/snapshot\" ]; then wc -c < \"$w/snapshot\" && cat -- \"$w/snapshot\"; else echo "
    "none; fi ;;\n"
    "  esac\n"
    "done\n"
    "if [ -n \"$w\" ]; then rm -rf -- \"$w\"; fi\n";

RemoteLink::RemoteLink(zob::RemoteFolder folder, bool workFolder) : folder_(std::move(folder)) {
  controlDir_ = PrivateFolder();
  controlPath_ = controlDir_ + "/c";
  StartMaster(workFolder);
  std::string line;
  if (!AgentLine(line)) NotConnected();
  if (line.starts_with("ok ")) {
    workFolder_ = line.substr(3);
    if (!workFolder || (!workFolder_.empty() && workFolder_.front() == '/')) return;
  }
  Refused(line);
}

// The master connection, its session (the agent script) reading from a
// pipe of ours.
void RemoteLink::StartMaster(bool workFolder) {
  std::vector<std::string> argv = zob::SshBase(folder_);
  // A far side that stops answering (a cable pulled, a machine gone to
  // sleep) ends the connection within a minute or so, with ssh's words,
  // rather than leaving the back-up waiting for ever.
  argv.insert(argv.end(), {"-M", "-S", controlPath_, "-o", "ControlPersist=no", "-o",
                           "ConnectTimeout=" + std::to_string(kConnectTimeoutSeconds), "-o",
                           "ServerAliveInterval=15", "-o", "ServerAliveCountMax=4", "--", folder_.host,
                           zob::ShellLine({"env", "LC_ALL=C", "sh", "-c", kAgentScript, "sh", folder_.path,
                                           workFolder ? "work" : "none"})});
  auto in = zob::MakePipe(O_CLOEXEC);
  if (!in) throw TapeError(zob::ErrnoMessage("cannot make a pipe"));
  toAgent_ = std::move(in->write);
  ChildIo io;
  io.stdinFd = in->read.Release();  // the Child's, even when it cannot start
  try {
    master_ = std::make_unique<Child>(argv, io);
  } catch (const TapeError& e) {
    Close();
    throw TapeError(std::string("ssh cannot be started: ") + e.what());
  }
}

// The session said nothing: ssh's own words say why.
void RemoteLink::NotConnected() {
  master_->Kill();
  const int status = master_->Wait();
  std::string why = zob::SshReason(masterErr_);
  if (why.empty()) why = "ssh ended with exit status " + std::to_string(status);
  Close();
  throw TapeError("cannot connect to " + Name() + ": " + why);
}

// The session's "fail WHAT" (or a line it should not have said), in words.
void RemoteLink::Refused(const std::string& line) {
  const std::string path = folder_.path;
  std::string why = line.starts_with("fail ") ? line.substr(5) : "it said " + line;
  Close();
  if (why == "folder")
    throw TapeError("the folder " + path + " is not there on " + Name() + " (" + zob::RemoteUrl(folder_) +
                    ")");
  if (why.starts_with("tar"))
    throw TapeError("no GNU tar on " + Name() + (why.size() > 4 ? ": " + why.substr(4) : std::string()));
  throw TapeError("cannot make a folder on " + Name() + ": " + why);
}

// The next line the master's session writes; false when it ends first (or
// says nothing for longer than the connection may take).
bool RemoteLink::AgentLine(std::string& line) {
  const auto end = Clock::now() + kConnectLimit;
  while (true) {
    if (const size_t nl = fromAgent_.find('\n'); nl != std::string::npos) {
      line = fromAgent_.substr(0, nl);
      fromAgent_.erase(0, nl + 1);
      return true;
    }
    if (master_->OutFd() < 0 || Clock::now() >= end) return false;
    pollfd p[2] = {{master_->OutFd(), POLLIN, 0}, {master_->ErrFd(), POLLIN, 0}};
    ::poll(p, master_->ErrFd() >= 0 ? 2 : 1, 100);
    (void)master_->ReadErr(masterErr_);
    (void)master_->ReadOut(fromAgent_);
  }
}

void RemoteLink::Close() {
  toAgent_.Reset();
  if (master_) {
    // Its input ended, the session removes the work folder and ends, and
    // the master with it.
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (master_->OutFd() >= 0 && Clock::now() < end) {
      pollfd p{master_->OutFd(), POLLIN, 0};
      ::poll(&p, 1, 100);
      (void)master_->ReadOut(fromAgent_);
      (void)master_->ReadErr(masterErr_);
    }
    master_->Kill();
    master_->Wait();
    master_.reset();
  }
  std::error_code ec;
  if (!controlDir_.empty()) std::filesystem::remove_all(controlDir_, ec);
  controlDir_.clear();
}

RemoteLink::~RemoteLink() { Close(); }

std::vector<std::string> RemoteLink::Command(const std::vector<std::string>& argv) const {
  std::vector<std::string> remote = {"env", "LC_ALL=C"};
  remote.insert(remote.end(), argv.begin(), argv.end());
  return zob::SshCommand(folder_, {"-S", controlPath_, "-o", "ControlMaster=no"}, remote);
}

Result RemoteLink::Run(const std::vector<std::string>& argv, const ChildIo& io) const {
  return RunToEnd(Command(argv), io);
}

std::string RemoteLink::Lost() {
  if (!master_) return "the connection is closed";
  (void)master_->ReadErr(masterErr_);
  if (master_->ErrFd() >= 0) return {};
  const int status = master_->Wait();
  std::string why;
  if (status > 128 && status < 255) {
    why = "ssh was ended by signal " + std::to_string(status - 128);
  } else {
    why = zob::SshReason(masterErr_);  // "Timeout, server not responding.", "Connection reset ..."
    if (why.empty()) why = "ssh ended with exit status " + std::to_string(status);
  }
  return "the connection to " + Name() + " was lost: " + why;
}

std::string RemoteLink::WhyFailed(int status) {
  if (std::string lost = Lost(); !lost.empty()) return lost;
  if (status > 128 && status < 255)
    return "ssh to " + Name() + " was ended by signal " + std::to_string(status - 128);
  if (status == 255) return "ssh to " + Name() + " failed (exit status 255)";
  return {};
}

void RemoteLink::Put(const std::string& local, const std::string& remotePath) const {
  ChildIo io;
  io.stdinFd = ::open(local.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (io.stdinFd < 0) throw TapeError(zob::ErrnoMessage("cannot read " + local));
  Result r = Run({"sh", "-c", "cat > \"$1.new\" && mv -f -- \"$1.new\" \"$1\"", "sh", remotePath}, io);
  if (r.status != 0) throw TapeError("cannot copy " + local + " to " + Name() + ": " + OneLine(r.err));
}

// Up to size bytes of what the session writes, into fd: how many came
// before it ended or the time ran out (ok false: a write failed).
uint64_t RemoteLink::CopyFromAgent(const zob::UniqueFd& fd, uint64_t size, bool& ok) {
  uint64_t done = 0;
  const auto end = Clock::now() + kConnectLimit;
  while (done < size && ok) {
    if (fromAgent_.empty()) {
      if (master_->OutFd() < 0 || Clock::now() >= end) break;
      pollfd p{master_->OutFd(), POLLIN, 0};
      ::poll(&p, 1, 100);
      (void)master_->ReadOut(fromAgent_);
      continue;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, fromAgent_.size()));
    ok = ::write(fd.Get(), fromAgent_.data(), n) == static_cast<ssize_t>(n);
    fromAgent_.erase(0, n);
    done += n;
  }
  return done;
}

void RemoteLink::TakeSnapshot(const std::string& local) {
  const std::string part = local + ".part";
  ::unlink(part.c_str());
  const std::string ask = "get\n";
  std::string line;
  if (!toAgent_ || ::write(toAgent_.Get(), ask.data(), ask.size()) != static_cast<ssize_t>(ask.size()) ||
      !AgentLine(line))
    throw TapeError("cannot copy tar's snapshot from " + Name() + ": " + WhyFailed(255));
  if (line == "none") throw TapeError("tar left no snapshot on " + Name());
  const std::optional<uint64_t> size = SnapshotSize(line);
  if (!size) throw TapeError("cannot copy tar's snapshot from " + Name() + ": it said " + line);
  zob::UniqueFd fd = CreateFileAt(part, O_WRONLY);
  bool ok = true;
  const uint64_t done = CopyFromAgent(fd, *size, ok);
  const bool closed = fd.Close();
  if (done != *size || !ok || !closed) {
    ::unlink(part.c_str());
    throw TapeError("cannot copy tar's snapshot from " + Name() + ": " +
                    (done != *size ? WhyFailed(255) : std::string("cannot write ") + part));
  }
  if (::rename(part.c_str(), local.c_str()) != 0) {
    const int e = errno;
    ::unlink(part.c_str());
    throw TapeError(zob::ErrnoMessage("cannot write " + local, e));
  }
}

void RemoteLink::SendTree(const std::string& localDir, bool keepFolders) const {
  auto pipe = zob::MakePipe(O_CLOEXEC);
  if (!pipe) throw TapeError(zob::ErrnoMessage("cannot make a pipe"));
  const std::vector<std::string> attributes = {"--xattrs", "--xattrs-include=*", "--acls", "--selinux"};
  std::vector<std::string> create = {"tar", "-c",    "-f", "/dev/fd/3", "-b", std::to_string(kBlockingFactor),
                                     "-C",  localDir};
  create.insert(create.end(), attributes.begin(), attributes.end());
  create.insert(create.end(), {"--", "."});
  std::vector<std::string> extract = {"tar", "-x",         "-f",
                                      "-",   "-b",         std::to_string(kBlockingFactor),
                                      "-C",  folder_.path, "--preserve-permissions"};
  extract.insert(extract.end(), attributes.begin(), attributes.end());
  if (keepFolders) extract.push_back("--no-overwrite-dir");
  ChildIo here;
  here.fd3 = pipe->write.Release();  // the Child's, even when it cannot start
  const auto reader = std::make_unique<Child>(create, here);
  ChildIo there;
  there.stdinFd = pipe->read.Release();
  Result far = Run(extract, there);
  std::string err;
  while (reader->ErrFd() >= 0) {
    pollfd p{reader->ErrFd(), POLLIN, 0};
    ::poll(&p, 1, 1000);
    (void)reader->ReadErr(err);
  }
  const int status = reader->Wait();
  if (far.status != 0)
    throw TapeError("tar on " + Name() + " ended with exit status " + std::to_string(far.status) +
                    (far.err.empty() ? std::string() : ": " + OneLine(far.err)));
  if (status != 0)
    throw TapeError("tar reading " + localDir + " ended with exit status " + std::to_string(status) +
                    (err.empty() ? std::string() : ": " + OneLine(err)));
}

}  // namespace zobtape
