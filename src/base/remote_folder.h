// A folder on another machine, reached over OpenSSH: a drive map's entry
// "E: ssh://[user@]host[:port]/path". What is run there is one line for the
// far side's shell, made only by ShellLine from an argument vector, so that
// no name (a folder with a blank or a quote in it, a file called "; rm")
// ever changes what the far side runs.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zob {

struct RemoteFolder {
  std::string user;  // empty: ssh's choice (the config's User, else the local name)
  std::string host;  // a name, an address or a name of the ssh config
  int port = 0;      // 0: ssh's choice
  std::string path;  // absolute, without a trailing slash (but "/")
};

bool IsRemoteUrl(std::string_view text);  // "ssh://..."
// Nothing unless text is a well-formed ssh:// URL whose host and user
// cannot be taken for an option of ssh and whose path is absolute.
std::optional<RemoteFolder> ParseRemoteFolder(std::string_view text);
std::string RemoteUrl(const RemoteFolder& folder);
// "user@host", or "host".
std::string Destination(const RemoteFolder& folder);

// A word for a POSIX shell: itself when it is made of characters no shell
// gives a meaning to, else in single quotes ('\'' for a quote in it).
std::string ShellQuote(std::string_view word);
// The words quoted and joined by blanks: what the far side's shell reads
// back into exactly these words.
std::string ShellLine(const std::vector<std::string>& argv);

// The start of every ssh command line: ssh, the config of $ZOB_SSH_CONFIG
// when set, no questions (BatchMode), no host key accepted that
// known_hosts does not hold, and the folder's user and port.
std::vector<std::string> SshBase(const RemoteFolder& folder);
// ssh with extra options, the destination, and the far side's command as
// one quoted line.
std::vector<std::string> SshCommand(const RemoteFolder& folder, const std::vector<std::string>& options,
                                    const std::vector<std::string>& remoteArgv);

// What ssh said when it could not do its job, in a line: its last line
// (the reason: "Permission denied (publickey).", "ssh: connect to host ...:
// Connection refused"), saying first when the host's key has changed.
std::string SshReason(std::string_view err);

}  // namespace zob
