#include "tape/io/tar_args.h"
#include "tape/format/listing.h"

namespace zobtape {

namespace {
// The archive is always a file or a device here: a name with a colon
// ("vault:2026/..." of a relative TAPE) is never a host to connect to.
// zob-tape uses only drives it finds on this machine, so no remote drive is
// ever meant.
std::vector<std::string> TarBase(const std::string& mode, const std::string& archive) {
  return {"tar", mode, "-f", archive, "--force-local", "-b", std::to_string(kBlockingFactor)};
}
}  // namespace

std::vector<std::string> TarCreate(const CreateArgs& a) {
  auto v = TarBase("-c", a.archive);
  v.insert(v.end(), {"-C", a.dir, "--one-file-system", "--ignore-failed-read",
                     "--warning=no-new-directory",
                     "--warning=no-xdev", "--quoting-style=escape", "--full-time", "--sparse",
                     "--xattrs", "--xattrs-include=*", "--acls", "--selinux",
                     // Extended attributes need the POSIX format; its
                     // per-member times would double the size of an archive
                     // of small files, and whole seconds are what the
                     // GNU format keeps too.
                     "--pax-option=delete=atime,delete=ctime,delete=mtime",
                     "--listed-incremental=" + a.snapshot,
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
  std::vector<std::string> v = {"mt", "-f", device, op};
  if (count >= 0) v.push_back(std::to_string(count));
  return v;
}

}  // namespace zobtape
