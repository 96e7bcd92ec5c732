// The operands of zob-tape's commands read into requests, apart from the
// commands themselves so that reading them does nothing to a drive. Bad
// operands throw BadInput.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tape/cmd/commands.h"
#include "tape/format/label.h"

namespace zobtape {

BackupRequest ParseBackup(const std::vector<std::string>& operands);

struct RestoreRequest {
  std::optional<char> drive;
  int archive = 0;  // 0: the latest of each drive; else 1 to 9999
  // A modified back-up over another full one than its own, or with none
  // restored before it; and removing what it records as deleted from the
  // drive itself.
  bool force = false;
  // Removing whatever a modified back-up's folders did not hold, also what
  // no back-up holds (files made since).
  bool removeUnlisted = false;
  // Into a folder given with --to: the owners, modes and set-user-ID bits
  // the archive holds, and its device files, only when asked for (a
  // foreign cartridge restored as root would make them); into the drive's
  // own directory everything is kept.
  bool keepOwners = false;
  bool devices = false;
  std::string to;                  // absolute; empty: the drive's own directory
  std::vector<std::string> names;  // as list shows them, "./" added when missing
};
RestoreRequest ParseRestore(const std::vector<std::string>& operands);

// list [N]: 0 for the cartridge's archives, else the archive asked for.
uint64_t ParseListNumber(const std::vector<std::string>& operands);
// list --all [--drive LETTER] [N]: the tree of each drive's newest
// back-up (or of archive N) as the chain of back-ups makes it.
struct ListRequest {
  uint64_t number = 0;
  bool all = false;
  std::optional<char> drive;
};
ListRequest ParseListRequest(const std::vector<std::string>& operands);
// label SET [--compression=none|zstd]: the set 1 to 8, and the compression
// when asked for.
struct LabelRequest {
  int set = 0;
  std::optional<Compression> compression;
  std::optional<uint64_t> capacity;  // --capacity SIZE (directory cartridges)
};
// A size as "500M", "2G", "700000000" (K, M, G, T: powers of 1024); at
// least kLeastCapacity. Throws BadInput.
inline constexpr uint64_t kLeastCapacity = 10u << 20;
uint64_t ParseCapacity(std::string_view text);
LabelRequest ParseLabelRequest(const std::vector<std::string>& operands);

}  // namespace zobtape
