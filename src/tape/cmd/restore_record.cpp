// Which back-ups were restored into a folder, and what they hold: a
// modified back-up is laid only over the full back-up it builds on.
#include "tape/cmd/restore_run.h"

namespace fs = std::filesystem;

namespace zobtape::restoring {
namespace {

std::string Identity(const std::string& cartridgeId, const std::string& date) {
  return cartridgeId + " " + date;
}

// The paths of what archive e holds, one quoted a line, after what the
// file at from held (when given), written as they are read to the file at
// path, which they replace whole.
void WritePaths(const Entry& e, const std::string& path, const std::string* from = nullptr) {
  auto [folder, name] = SplitPath(path);
  const CheckedFolder checked = CheckedFolder::Open(folder, false);
  Replacement paths(checked, name);
  if (from) {
    const zob::UniqueFd old = OpenMediaFile(*from);
    if (!old) throw TapeError(zob::ErrnoMessage("cannot read " + *from));
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(old.Get(), buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw TapeError(zob::ErrnoMessage("cannot read " + *from));
      paths.Write(std::string_view(buf, static_cast<size_t>(n)));
    }
  }
  (void)ForEachMember(e, [&](const Member& m) {
    paths.Write(QuoteTarName(PathOf(m)));
    paths.Write("\n");
    return true;
  });
  paths.Commit();
}

}  // namespace

std::string RestoredPath(const DriveSpec& drive, const std::string& target) {
  return drive.stateDir + "/restored-" + Sha256Hex(Canonical(target)).substr(0, 16);
}

std::string ChainPath(const DriveSpec& drive, const std::string& target) {
  return RestoredPath(drive, target) + ".members";
}

std::optional<PathSet> ReadChain(const DriveSpec& drive, const std::string& target) {
  auto text = ReadFile(ChainPath(drive, target));
  if (!text) return std::nullopt;
  PathSet paths;
  for (auto line : SplitLines(*text))
    if (!line.empty()) paths.insert(UnquoteTarName(line));
  return paths;
}

// A modified back-up laid over another full back-up than its own gives a
// tree that never was: it needs --force.
bool RestoreRun::BuildsOnWhatIsThere(const Entry& e, const std::string& target) {
  if (!e.index->modified || !e.index->base) return true;
  const BaseRecord& base = *e.index->base;
  std::printf("Archive %d builds on %s.\n", e.number, Printable(DescribeBase(base)).c_str());
  // A folder emptied since a restore into it holds no full back-up,
  // whatever the record of that restore says.
  std::error_code ec;
  auto there = fs::is_empty(target, ec) ? std::nullopt : ReadFile(RestoredPath(drive_, target));
  if (!there) {
    // Alone, it gives a tree that never was.
    if (!rq_.names.empty()) return true;
    if (rq_.force) {
      std::printf(
          "Note: no record of a full back-up restored into %s: the changed files alone are restored.\n",
          Printable(target).c_str());
      return true;
    }
    Problem("archive " + std::to_string(e.number) +
            " is not restored: it holds only the files changed since " + DescribeBase(base) +
            "; restore that into " + target + " first, or give --force to restore the changed files alone");
    return false;
  }
  std::string line = there->substr(0, there->find('\n'));
  if (line == Identity(base.cartridgeId, base.date)) return true;
  std::fprintf(stderr,
               "zob-tape: warning: the full back-up restored into %s is not the one archive %d builds on\n",
               Printable(target).c_str(), e.number);
  if (rq_.force) return true;
  Problem("archive " + std::to_string(e.number) +
          " is not restored: give --force to lay it over another full back-up");
  return false;
}

void RestoreRun::NoteRestoredFull(const Entry& e, const std::string& target) {
  try {
    MakeStateFolder(drive_);
    WritePaths(e, ChainPath(drive_, target));
    WriteFile(RestoredPath(drive_, target), Identity(cartridgeId_, e.index->date) + "\n" + target + "\n");
  } catch (const TapeError& err) {
    std::printf("Note: which back-up was restored into %s cannot be recorded: %s\n",
                Printable(target).c_str(), Printable(err.what()).c_str());
  }
}

// What a modified back-up restored over its full one holds joins what the
// target's back-ups hold.
void RestoreRun::NoteChainGrows(const Entry& e, const std::string& target) {
  const std::string chain = ChainPath(drive_, target);
  struct stat st {};
  if (::lstat(chain.c_str(), &st) != 0) return;
  try {
    WritePaths(e, chain, &chain);
  } catch (const TapeError& err) {
    std::printf("Note: what was restored into %s cannot be recorded: %s\n", Printable(target).c_str(),
                Printable(err.what()).c_str());
  }
}

}  // namespace zobtape::restoring
