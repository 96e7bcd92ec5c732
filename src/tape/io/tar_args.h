// The argument vectors of tar and mt, argv[0] first.
#pragma once
#include <string>
#include <vector>

#include "tape/format/listing.h"

namespace zobtape {

struct CreateArgs {
  std::string archive;   // -f
  std::string dir;       // -C
  std::string snapshot;  // --listed-incremental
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
// mt -f device op [count]
std::vector<std::string> Mt(const std::string& device, const std::string& op, int count = -1);

}  // namespace zobtape
