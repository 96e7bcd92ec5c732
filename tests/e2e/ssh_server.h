// A private OpenSSH server for the end-to-end tests of remote drives: its
// own sshd on 127.0.0.1 at a free high port, with its own host key and
// authorized_keys, run as the current user and stopped at the end; and the
// client side that the programs read through ZOB_SSH_CONFIG (a config of
// its own: a key, a known_hosts file that knows the server's key, BatchMode).
// Every wait has a time limit, so that a server that does not come up
// fails the test instead of hanging it.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace zobtest {

class SshServer {
 public:
  // Starts the server; Ready() says whether it came up, Problem() why not.
  SshServer();
  ~SshServer();  // stops the server and removes its folder
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  bool Ready() const { return pid_ > 0; }
  const std::string& Problem() const { return problem_; }

  // The host the client config names ("zobhost": 127.0.0.1 at Port()).
  static constexpr const char* kHost = "zobhost";
  // A second name of the same server, for drives of two machines.
  static constexpr const char* kOtherHost = "zobother";
  // A name of it that the system resolves too (tar looks up the host of a
  // remote tape itself).
  static constexpr const char* kResolvedHost = "localhost";
  int Port() const { return port_; }
  // A port of 127.0.0.1 where nothing listens: a host that is down.
  static int ClosedPort();
  // The client's known_hosts, which nothing but the tests may change.
  std::string KnownHosts() const { return dir_ + "/known_hosts"; }
  // The ssh config file of the client side.
  std::string ClientConfig() const { return dir_ + "/ssh_config"; }
  // ZOB_SSH_CONFIG=..., for the programs' environment.
  std::string Env() const { return "ZOB_SSH_CONFIG=" + ClientConfig(); }
  // "ssh://zobhost/<path>", a drive map's entry for a remote folder.
  static std::string Url(const std::string& path, const char* host = kHost) {
    return std::string("ssh://") + host + path;
  }

  // The far side's files: FarSide() is where the tests put and read them,
  // FarView() the same folder as the sessions of the server see it. Run as
  // root, the server has a mount namespace of its own in which FarView() is
  // FarSide(), while here FarView() is an empty folder: a program that
  // looked at its own disk where it should ask the far side finds nothing.
  // Elsewhere the two are one folder.
  std::string FarSide() const { return dir_ + "/far"; }
  std::string FarView() const { return separate_ ? dir_ + "/view" : FarSide(); }
  bool SeparateView() const { return separate_; }

  // The server gets a new host key (the client's known_hosts keeps the old
  // one) and is started again on the same port.
  bool ChangeHostKey();
  // The client offers a key the server does not know.
  void UseUnknownKey();
  // Sessions get PATH=dir, so that only the programs put there are found.
  bool RestartWithPath(const std::string& dir);
  // Sessions get these NAME=value variables (the emulated tape drive's).
  bool RestartWithEnv(const std::vector<std::string>& vars);
  // Runs a command on the far side through the client config; its exit
  // status (-1 on a timeout), standard output and error in output.
  int Run(const std::string& command, std::string* output = nullptr) const;

  // The pids of the ssh clients that are children of parent.
  static std::vector<pid_t> SshChildrenOf(pid_t parent);

 private:
  bool Start(const std::string& extraConfig = {});
  void Stop();
  void WriteServerConfig(const std::string& extra);
  void WriteClientConfig(const std::string& identity);

  std::string dir_;
  std::string problem_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool separate_ = false;
};

}  // namespace zobtest
