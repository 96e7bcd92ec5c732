// The argument vectors of tar and mt, argv[0] first.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tape/format/listing.h"

namespace zobtape {

struct CreateArgs {
  std::string archive;                // -f
  std::string dir;                    // -C
  std::string snapshot;               // --listed-incremental
  std::vector<std::string> excludes;  // relative to dir, "./x"
};
std::vector<std::string> TarCreate(const CreateArgs& a);
std::vector<std::string> TarList(const std::string& archive);
std::vector<std::string> TarCompare(const std::string& archive, const std::string& dir);
// incremental: apply the directory records of a modified back-up, so that
// what was renamed or deleted before it is so again.
// owners: the owners and modes the archive holds (tar's default as root);
// else the user's own and the umask's.
std::vector<std::string> TarExtract(const std::string& archive, const std::string& dir,
                                    const std::vector<std::string>& members, bool incremental = false,
                                    bool owners = true);
// One member written to standard output (the label and index files on tape).
std::vector<std::string> TarExtractToStdout(const std::string& archive, const std::string& member);
std::vector<std::string> TarCreateFrom(const std::string& archive, const std::string& dir,
                                       const std::string& member);
// mt -f device op [count]; on the remote tape, run there over ssh.
std::vector<std::string> Mt(const std::string& device, const std::string& op, int count = -1);

// The tape of another machine ("host:/dev/nst0", "user@host:/dev/nst0"):
// its parts, when text has that form (a host that could be an option of
// ssh does not).
struct RemoteTape {
  std::string user, host, device;
};
std::optional<RemoteTape> ParseRemoteTape(const std::string& text);
// From now on, tar reads and writes archive spec (and only that one) on
// the far side through tar's remote tape protocol: rmt there, reached by
// ssh, which zob-tape's own program (rshCommand) starts for tar (see
// RemoteShellMain); mt runs there over ssh.
void UseRemoteTape(const std::string& spec, const std::string& rshCommand);
// zob-tape started by tar as its remote shell: "host [-l user] command";
// runs ssh with zob-tape's options, over the connection the remote tape's
// commands share. Set for tar (to that connection's folder) by
// UseRemoteTape.
inline constexpr const char* kRemoteShellVariable = "ZOB_TAPE_RSH";
int RemoteShellMain(const std::vector<std::string>& args);

}  // namespace zobtape
