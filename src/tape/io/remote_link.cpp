#include "tape/io/remote_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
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
  std::string pattern = std::string(::access("/tmp", W_OK) == 0 ? "/tmp" : (tmp ? tmp : ".")) + "/zob-ssh-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw TapeError(std::string("cannot make a folder for ssh: ") + std::strerror(errno));
  return pattern;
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

RemoteLink::RemoteLink(zob::RemoteFolder folder) : folder_(std::move(folder)) {
  controlDir_ = PrivateFolder();
  controlPath_ = controlDir_ + "/c";
  std::vector<std::string> argv = zob::SshBase(folder_);
  // A far side that stops answering (a cable pulled, a machine gone to
  // sleep) ends the connection within a minute or so, with ssh's words,
  // rather than leaving the back-up waiting for ever.
  argv.insert(argv.end(), {"-M", "-S", controlPath_, "-o", "ControlPersist=no", "-o",
                           "ConnectTimeout=" + std::to_string(kConnectTimeoutSeconds), "-o",
                           "ServerAliveInterval=15", "-o", "ServerAliveCountMax=4", "-N", "--", folder_.host});
  try {
    master_ = std::make_unique<Child>(argv);
  } catch (const TapeError& e) {
    std::filesystem::remove_all(controlDir_);
    throw TapeError(std::string("ssh cannot be started: ") + e.what());
  }
  // The master makes its socket once it is in; it ends, saying why, when
  // it cannot get in.
  const auto end = Clock::now() + kConnectLimit;
  struct stat st {};
  while (::stat(controlPath_.c_str(), &st) != 0) {
    pollfd p{master_->ErrFd(), POLLIN, 0};
    ::poll(&p, 1, 20);
    if (!master_->ReadErr(masterErr_) || Clock::now() >= end) {
      master_->Kill();
      const int status = master_->Wait();
      master_.reset();
      std::filesystem::remove_all(controlDir_);
      std::string why = zob::SshReason(masterErr_);
      if (why.empty()) why = "ssh ended with exit status " + std::to_string(status);
      throw TapeError("cannot connect to " + Name() + ": " + why);
    }
  }
}

RemoteLink::~RemoteLink() {
  if (master_) {
    std::vector<std::string> argv = zob::SshBase(folder_);
    argv.insert(argv.end(), {"-S", controlPath_, "-O", "exit", "--", folder_.host});
    (void)RunToEnd(argv);
    master_->Kill();
    master_->Wait();
  }
  std::error_code ec;
  std::filesystem::remove_all(controlDir_, ec);
}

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
  std::string why = OneLine(masterErr_);
  if (why.empty())
    why = status > 128 ? "ssh was ended by signal " + std::to_string(status - 128)
                       : "ssh ended with exit status " + std::to_string(status);
  return "the connection to " + Name() + " was lost: " + why;
}

std::string RemoteLink::WhyFailed(int status) {
  if (std::string lost = Lost(); !lost.empty()) return lost;
  if (status > 128 && status < 255) return "ssh to " + Name() + " was ended by signal " + std::to_string(status - 128);
  if (status == 255) return "ssh to " + Name() + " failed (exit status 255)";
  return {};
}

// One session for the lot, as each costs the far side a new shell: the
// folder, tar (its first line, or what the shell said instead), and the
// work folder when one is wanted.
constexpr const char* kCheckScript =
    "test -d \"$1\" || exit 3\n"
    "v=$(tar --version 2>&1) || { printf '%s\\n' \"$v\" >&2; exit 4; }\n"
    "case \"$v\" in 'tar (GNU tar)'*) ;; *) printf '%s\\n' \"$v\" | { read -r l; printf '%s\\n' \"$l\"; } >&2; exit 4 ;; esac\n"
    "if [ \"$2\" = work ]; then mktemp -d || exit 5; fi\n";

std::string RemoteLink::CheckFarSide(bool workFolder) const {
  const std::string& path = folder_.path;
  Result r = Run({"sh", "-c", kCheckScript, "sh", path, workFolder ? "work" : "none"});
  const std::string why = OneLine(r.err);
  if (r.status == 3)
    throw TapeError("the folder " + path + " is not there on " + Name() + " (" + zob::RemoteUrl(folder_) + ")");
  if (r.status == 4) throw TapeError("no GNU tar on " + Name() + (why.empty() ? std::string() : ": " + why));
  if (r.status == 5) throw TapeError("cannot make a folder on " + Name() + ": " + why);
  if (r.status != 0)
    throw TapeError("cannot look at " + path + " on " + Name() + ": " +
                    (why.empty() ? "exit status " + std::to_string(r.status) : why));
  if (!workFolder) return {};
  std::string dir = Trimmed(r.out);
  if (dir.empty() || dir.front() != '/' || dir.find('\n') != std::string::npos)
    throw TapeError("cannot make a folder on " + Name() + ": mktemp said " + OneLine(r.out));
  return dir;
}

void RemoteLink::RemoveWorkFolder(const std::string& dir) const { (void)Run({"rm", "-rf", "--", dir}); }

void RemoteLink::Put(const std::string& local, const std::string& remotePath) const {
  ChildIo io;
  io.stdinFd = ::open(local.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (io.stdinFd < 0) throw TapeError("cannot read " + local + ": " + std::strerror(errno));
  Result r = Run({"sh", "-c", "cat > \"$1.new\" && mv -f -- \"$1.new\" \"$1\"", "sh", remotePath}, io);
  if (r.status != 0) throw TapeError("cannot copy " + local + " to " + Name() + ": " + OneLine(r.err));
}

void RemoteLink::Get(const std::string& remotePath, const std::string& local, const std::string& thenRemove) const {
  const std::string part = local + ".part";
  ::unlink(part.c_str());
  ChildIo io;
  io.stdoutFile = part;
  Result r = thenRemove.empty()
                 ? Run({"cat", "--", remotePath}, io)
                 : Run({"sh", "-c", "cat -- \"$1\" && rm -rf -- \"$2\"", "sh", remotePath, thenRemove}, io);
  if (r.status != 0) {
    ::unlink(part.c_str());
    throw TapeError("cannot copy " + remotePath + " from " + Name() + ": " + OneLine(r.err));
  }
  if (::rename(part.c_str(), local.c_str()) != 0) {
    const int e = errno;
    ::unlink(part.c_str());
    throw TapeError("cannot write " + local + ": " + std::strerror(e));
  }
}

void RemoteLink::SendTree(const std::string& localDir) const {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw TapeError(std::string("cannot make a pipe: ") + std::strerror(errno));
  const std::vector<std::string> attributes = {"--xattrs", "--xattrs-include=*", "--acls", "--selinux"};
  std::vector<std::string> create = {"tar", "-c", "-f", "/dev/fd/3", "-b", std::to_string(kBlockingFactor), "-C",
                                     localDir};
  create.insert(create.end(), attributes.begin(), attributes.end());
  create.insert(create.end(), {"--", "."});
  std::vector<std::string> extract = {"tar", "-x", "-f", "-", "-b", std::to_string(kBlockingFactor), "-C",
                                      folder_.path, "--preserve-permissions"};
  extract.insert(extract.end(), attributes.begin(), attributes.end());
  ChildIo here;
  here.fd3 = pipe[1];
  ChildIo there;
  there.stdinFd = pipe[0];
  std::unique_ptr<Child> reader;
  try {
    reader = std::make_unique<Child>(create, here);
  } catch (...) {
    ::close(pipe[0]);
    throw;
  }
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
