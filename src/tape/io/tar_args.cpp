#include "tape/io/tar_args.h"
#include "base/unique_fd.h"
#include "tape/format/listing.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/remote_folder.h"

namespace zobtape {

namespace {

struct RemoteTapeInUse {
  std::string spec, rshCommand;
  RemoteTape tape;
};

// The ssh commands of a remote tape share one connection: the first makes
// it (in a private folder of this run's, removed at its end) and it stays
// a few seconds after the last, so that tar's and mt's turns, one after
// the other, go over it.
std::vector<std::string> Shared(const std::string& controlDir) {
  if (controlDir.empty()) return {};
  return {"-o", "ControlMaster=auto", "-o", "ControlPath=" + controlDir + "/%C", "-o", "ControlPersist=5"};
}

std::string& ControlDir() {
  static std::string dir;
  return dir;
}
std::optional<RemoteTapeInUse>& InUse() {
  static std::optional<RemoteTapeInUse> remote;
  return remote;
}

// A name with a colon ("vault:2026/..." of a relative TAPE) is never a
// host to connect to: only the remote tape the drive was resolved to is.
std::vector<std::string> TarBase(const std::string& mode, const std::string& archive) {
  const auto& remote = InUse();
  const bool far = remote && archive == remote->spec;
  return {"tar",
          mode,
          "-f",
          archive,
          far ? "--rsh-command=" + remote->rshCommand : "--force-local",
          "-b",
          std::to_string(kBlockingFactor)};
}

bool PlainName(const std::string& s) {
  if (s.empty() || s.front() == '-') return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@' || c == '%' || c == '\'' || c == '"' ||
        c == '\\' || c == 0x7f)
      return false;
  return true;
}

}  // namespace

std::optional<RemoteTape> ParseRemoteTape(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || text.compare(colon + 1, 1, "/") != 0) return std::nullopt;
  std::string who = text.substr(0, colon);
  RemoteTape t;
  if (const size_t at = who.find('@'); at != std::string::npos) {
    t.user = who.substr(0, at);
    who = who.substr(at + 1);
    if (!PlainName(t.user)) return std::nullopt;
  }
  if (!PlainName(who)) return std::nullopt;
  t.host = who;
  t.device = text.substr(colon + 1);
  if (t.device.find('\n') != std::string::npos) return std::nullopt;
  return t;
}

void UseRemoteTape(const std::string& spec, const std::string& rshCommand) {
  auto tape = ParseRemoteTape(spec);
  if (!tape) return;
  InUse() = RemoteTapeInUse{spec, rshCommand, *tape};
  if (ControlDir().empty()) {
    std::string dir = "/tmp/zob-ssh-XXXXXX";
    if (::mkdtemp(dir.data())) {
      ControlDir() = dir;
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(ControlDir(), ec);
      });
    }
  }
  // What tar's remote shell (zob-tape itself, see main) knows it by.
  ::setenv(kRemoteShellVariable, ControlDir().empty() ? "-" : ControlDir().c_str(), 1);
}

int RemoteShellMain(const std::vector<std::string>& args) {
  const char* shared = std::getenv(kRemoteShellVariable);
  const std::string controlDir = shared && shared[0] == '/' ? shared : "";
  ::unsetenv(kRemoteShellVariable);
  zob::RemoteFolder far;
  size_t at = 0;
  if (at < args.size()) far.host = args[at++];
  if (at + 1 < args.size() && args[at] == "-l") {
    far.user = args[at + 1];
    at += 2;
  }
  if (!PlainName(far.host) || (!far.user.empty() && !PlainName(far.user)) || at >= args.size()) {
    std::fprintf(stderr, "zob-tape: not a remote shell's command line\n");
    return 2;
  }
  // The command is tar's own (its rmt program), passed on as rsh would.
  std::vector<std::string> argv = zob::SshBase(far);
  const std::vector<std::string> options = Shared(controlDir);
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"--", far.host});
  argv.insert(argv.end(), args.begin() + static_cast<long>(at), args.end());
  std::vector<char*> c;
  for (auto& a : argv) c.push_back(a.data());
  c.push_back(nullptr);
  ::execvp("ssh", c.data());
  std::fprintf(stderr, "zob-tape: %s\n", zob::ErrnoMessage("cannot run ssh").c_str());
  return 127;
}

std::vector<std::string> TarCreate(const CreateArgs& a) {
  auto v = TarBase("-c", a.archive);
  v.insert(v.end(),
           {"-C", a.dir, "--one-file-system", "--ignore-failed-read", "--warning=no-new-directory",
            "--warning=no-xdev", "--quoting-style=escape", "--full-time", "--sparse", "--xattrs",
            "--xattrs-include=*", "--acls", "--selinux",
            // Extended attributes need the POSIX format; its
            // per-member times would double the size of an archive
            // of small files, and whole seconds are what the
            // GNU format keeps too.
            "--pax-option=delete=atime,delete=ctime,delete=mtime", "--listed-incremental=" + a.snapshot,
            // Where each member's header starts, so that a restore
            // can go straight to it.
            "-R", "-vv"});
  if (!a.excludes.empty()) v.insert(v.end(), {"--anchored", "--no-wildcards"});
  for (const auto& e : a.excludes) v.push_back("--exclude=" + e);
  v.push_back("--");
  v.push_back(".");
  return v;
}

std::vector<std::string> TarList(const std::string& archive) {
  auto v = TarBase("-t", archive);
  v.insert(v.end(), {"-v", "--quoting-style=escape", "--full-time", "--xattrs", "--acls"});
  return v;
}

std::vector<std::string> TarCompare(const std::string& archive, const std::string& dir) {
  auto v = TarBase("-d", archive);
  v.insert(v.end(), {"-C", dir, "--quoting-style=escape", "--full-time", "--xattrs", "--acls", "-R", "-vv"});
  return v;
}

std::vector<std::string> TarExtract(const std::string& archive, const std::string& dir,
                                    const std::vector<std::string>& members, bool incremental, bool owners) {
  auto v = TarBase("-x", archive);
  // Past zeros: a compressed frame that cannot be read is handed on as
  // zeros of its length, and what follows it is still to be had.
  v.insert(v.end(), {"-C", dir, "--quoting-style=escape", "--xattrs", "--xattrs-include=*", "--acls",
                     "--selinux", "--ignore-zeros"});
  if (incremental) v.push_back("--listed-incremental=/dev/null");
  if (!owners) v.insert(v.end(), {"--no-same-owner", "--no-same-permissions"});
  if (!members.empty()) {
    // The names are the members' own bytes, backslashes and all.
    v.push_back("--no-unquote");
    v.push_back("--");
    v.insert(v.end(), members.begin(), members.end());
  }
  return v;
}

std::vector<std::string> TarExtractToStdout(const std::string& archive, const std::string& member) {
  auto v = TarBase("-x", archive);
  v.insert(v.end(), {"-O", "--", member});
  return v;
}

std::vector<std::string> TarCreateFrom(const std::string& archive, const std::string& dir,
                                       const std::string& member) {
  auto v = TarBase("-c", archive);
  v.insert(v.end(), {"-C", dir, "--", member});
  return v;
}

std::vector<std::string> Mt(const std::string& device, const std::string& op, int count) {
  const auto& remote = InUse();
  const bool far = remote && device == remote->spec;
  std::vector<std::string> v = {"mt", "-f", far ? remote->tape.device : device, op};
  if (count >= 0) v.push_back(std::to_string(count));
  if (!far) return v;
  v.insert(v.begin(), {"env", "LC_ALL=C"});
  return zob::SshCommand(zob::RemoteFolder{remote->tape.user, remote->tape.host, 0, remote->tape.device},
                         Shared(ControlDir()), v);
}

}  // namespace zobtape
