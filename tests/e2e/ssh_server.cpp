/*
 * Runs a private sshd as a child process and writes the keys, known_hosts and config files through
 * which ssh clients reach it on 127.0.0.1. The constructor makes the folder and keys, tries ports
 * until Start sets pid_, and only then writes the client's files, because they name the port. A
 * restart calls Stop before Start, since the new sshd binds the same port_. Spawn starts the child
 * processes and WaitFor reaps them under a time limit.
 */
#include "e2e/ssh_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "e2e/harness.h"

namespace zobtest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr int kStartMs = 10000;
constexpr int kCommandMs = 30000;

// Starts argv with stdin from /dev/null and stdout and stderr into the file
// out (or /dev/null).
pid_t Spawn(const std::vector<std::string>& argv, const std::string& out) {
  const pid_t pid = ::fork();
  // The parent, or a failed fork (-1), returns here. What follows runs in the child and ends in
  // execvp or _exit, so the child never goes back into the test program.
  if (pid != 0) return pid;
  const int in = ::open("/dev/null", O_RDONLY);
  const int o = ::open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || o < 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(o, 1);
  ::dup2(o, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// The exit status of pid, waiting up to ms (-1 when it has not ended).
int WaitFor(pid_t pid, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    int status = 0;
    // WNOHANG polls instead of blocking, so the deadline holds; with ms 0 this asks just once
    // whether pid has ended.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // Death by a signal also gives a status of 0 or more (SIGKILL, 9, gives 137), which leaves -1
    // free to mean "no status".
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs argv to its end (killed after ms); its exit status, -1 on a timeout.
int RunFor(const std::vector<std::string>& argv, int ms, const std::string& out = {}) {
  const pid_t pid = Spawn(argv, out);
  if (pid < 0) return -1;
  const int status = WaitFor(pid, ms);
  // The child is killed and reaped so that no zombie stays, but status remains -1 for the caller.
  if (status < 0) {
    ::kill(pid, SIGKILL);
    WaitFor(pid, 5000);
  }
  return status;
}

// Binding to port 0 lets the kernel choose, and getsockname tells the number. The socket is closed
// again, so the port is held for nobody; 0 means failure.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

std::string UserName() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw ? pw->pw_name : "root";
}

bool MakeKey(const std::string& path) {
  // ssh-keygen asks before it overwrites a key, and with stdin at /dev/null nobody could answer.
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".pub");
  return RunFor({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "zob-test", "-f", path}, kCommandMs) ==
         0;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

SshServer::SshServer() {
  if (::access(kSshd, X_OK) != 0) {
    problem_ = std::string("no OpenSSH server (") + kSshd + ")";
    return;
  }
  // sshd run by root wants its empty privilege separation folder.
  if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);
  dir_ = MakeTempDir("zob-sshd");
  std::filesystem::create_directories(FarSide());
  std::filesystem::create_directories(dir_ + "/view");
  // A trial run of the bind mount in a short-lived mount namespace: it shows whether Start can do
  // the same for sshd, and the mount goes away with the command.
  separate_ =
      ::geteuid() == 0 && ::access("/usr/bin/unshare", X_OK) == 0 &&
      RunFor({"unshare", "--mount", "--propagation", "private", "mount", "--bind", FarSide(), dir_ + "/view"},
             kCommandMs) == 0;
  if (!MakeKey(dir_ + "/host_key") || !MakeKey(dir_ + "/client_key") || !MakeKey(dir_ + "/other_key")) {
    problem_ = "ssh-keygen failed";
    return;
  }
  WriteFile(dir_ + "/authorized_keys", ReadFile(dir_ + "/client_key.pub"), 0600);
  // Another process may take the port between FreePort and sshd's bind, so a failed start is tried
  // again with a new port, five times at most.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = FreePort();
    if (port_ != 0) Start();
  }
  if (pid_ < 0) return;
  // A port other than 22 is written as [address]:port. ssh looks the key up under HostName, so
  // this one line serves all three host names.
  WriteFile(dir_ + "/known_hosts",
            "[127.0.0.1]:" + std::to_string(port_) + " " + ReadFile(dir_ + "/host_key.pub"), 0600);
  WriteClientConfig(dir_ + "/client_key");
}

SshServer::~SshServer() {
  Stop();
  if (!dir_.empty()) {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

// sshd keeps the first value it reads for most keywords, so extra, standing last, can add settings
// but hardly replace those above.
void SshServer::WriteServerConfig(const std::string& extra) {
  WriteFile(dir_ + "/sshd_config",
            "ListenAddress 127.0.0.1\n"
            "Port " +
                std::to_string(port_) +
                "\n"
                "HostKey " +
                dir_ +
                "/host_key\n"
                "AuthorizedKeysFile " +
                dir_ +
                "/authorized_keys\n"
                "PidFile none\n"
                "StrictModes no\n"
                "UsePAM no\n"
                "PasswordAuthentication no\n"
                "KbdInteractiveAuthentication no\n"
                "PermitRootLogin prohibit-password\n"
                "AcceptEnv LD_PRELOAD ZOB_TAPE_EMULATOR\n"
                "MaxSessions 50\n"
                "MaxStartups 50\n" +
                extra,
            0600);
}

// IdentitiesOnly keeps an agent's keys from being offered, so identity alone decides the login.
// BatchMode and StrictHostKeyChecking make ssh fail where it would otherwise ask.
void SshServer::WriteClientConfig(const std::string& identity) {
  WriteFile(ClientConfig(),
            std::string("Host ") + kHost + " " + kOtherHost + " " + kResolvedHost +
                "\n"
                "  HostName 127.0.0.1\n"
                "  Port " +
                std::to_string(port_) +
                "\n"
                "Host *\n"
                "  User " +
                UserName() +
                "\n"
                "  IdentityFile " +
                identity +
                "\n"
                "  IdentitiesOnly yes\n"
                "  UserKnownHostsFile " +
                dir_ +
                "/known_hosts\n"
                "  GlobalKnownHostsFile /dev/null\n"
                "  StrictHostKeyChecking yes\n"
                "  BatchMode yes\n"
                "  ConnectTimeout 10\n",
            0600);
}

bool SshServer::Start(const std::string& extraConfig) {
  WriteServerConfig(extraConfig);
  // -D keeps sshd in the foreground, so the spawned pid stays the server's, and -e sends its log
  // to stderr, which Spawn puts into sshd.log. In the sh line below, $0 is FarSide() and $1 the
  // view; shift drops $1, leaving the sshd command in "$@".
  std::vector<std::string> argv = {kSshd, "-D", "-e", "-f", dir_ + "/sshd_config"};
  if (separate_) {
    // unshare and sh each run the next program in their own process, so
    // that the pid is sshd's.
    argv.insert(argv.begin(),
                {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                 "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"", FarSide(), dir_ + "/view"});
  }
  const pid_t pid = Spawn(argv, dir_ + "/sshd.log");
  if (pid < 0) {
    problem_ = "cannot start sshd";
    return false;
  }
  const auto end = Clock::now() + std::chrono::milliseconds(kStartMs);
  while (Clock::now() < end) {
    // A status of 0 or more means sshd has already ended, for example because it could not bind;
    // its log then becomes the problem text.
    if (WaitFor(pid, 0) >= 0) {
      problem_ = "sshd ended: " + Trimmed(ReadFile(dir_ + "/sshd.log"));
      return false;
    }
    if (Accepts(port_)) {
      // Set only once the port accepts, so Ready() stays false during the start and after a failed
      // one.
      pid_ = pid;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  WaitFor(pid, 5000);
  problem_ = "sshd did not come up within " + std::to_string(kStartMs / 1000) + " s";
  return false;
}

void SshServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (WaitFor(pid_, 5000) < 0) {
    ::kill(pid_, SIGKILL);
    WaitFor(pid_, 5000);
  }
  // By now the old process has normally been reaped; clearing pid_ makes a second Stop do nothing.
  pid_ = -1;
}

int SshServer::ClosedPort() { return FreePort(); }

bool SshServer::ChangeHostKey() {
  Stop();
  // known_hosts is left alone, so strict checking now meets a key it does not expect. If MakeKey
  // fails, the server stays stopped.
  return MakeKey(dir_ + "/host_key") && Start();
}

// No restart is needed: each ssh run reads the config afresh.
void SshServer::UseUnknownKey() { WriteClientConfig(dir_ + "/other_key"); }

bool SshServer::RestartWithPath(const std::string& dir) {
  Stop();
  return Start("SetEnv PATH=" + dir + "\n");
}

bool SshServer::RestartWithEnv(const std::vector<std::string>& vars) {
  std::string line = "SetEnv";
  // {"A=1", "B=2"} becomes SetEnv "A=1" "B=2"; the quotes keep values with spaces whole. Start
  // rewrites the whole config, so settings from an earlier restart are gone.
  for (const auto& v : vars) line += " \"" + v + "\"";
  Stop();
  return Start(line + "\n");
}

int SshServer::Run(const std::string& command, std::string* output) const {
  const std::string out = dir_ + "/run.out";
  // ssh passes on the remote command's exit status and uses 255 for its own errors. Each run
  // overwrites run.out.
  const int status = RunFor({"ssh", "-F", ClientConfig(), kHost, command}, kCommandMs, out);
  if (output) *output = ReadFile(out);
  return status;
}

std::vector<pid_t> SshServer::SshChildrenOf(pid_t parent) {
  std::vector<pid_t> out;
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  while (const dirent* e = ::readdir(d)) {
    // Entries of /proc that are not processes have names atoi turns into 0.
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    const std::string stat = ReadFile("/proc/" + std::string(e->d_name) + "/stat");
    // pid (comm) state ppid ...
    const size_t close = stat.rfind(')');
    // The closing parenthesis in "(ssh)" keeps sshd out.
    if (close == std::string::npos || stat.find("(ssh)") == std::string::npos) continue;
    // In "412 (ssh) S 300", close + 3 is the blank after the state S; atoi skips it and reads the
    // parent, 300.
    if (std::atoi(stat.c_str() + close + 3) == parent) out.push_back(pid);
  }
  ::closedir(d);
  return out;
}

}  // namespace zobtest
