// zob-tape list --all: the tree of a drive's newest back-up as the chain of
// back-ups makes it, each member with the archive it comes from.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "tape/format/asked_name.h"
#include "tape/medium/chain.h"
#include "tape/cmd/command_line.h"
#include "tape/cmd/commands.h"
#include "tape/format/error.h"
#include "tape/io/index_file.h"
#include "tape/medium/lock.h"
#include "tape/medium/medium.h"
#include "tape/cmd/report.h"
#include "tape/format/base_record.h"
#include "tape/format/figures.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"
#include "tape/format/tar_names.h"

namespace zobtape {
namespace {

// The path is the sort key and what the filters of Add see; the name printed comes from the member
// itself.
struct TreeLine {
  std::string path;  // as on disk, for the order
  int archive = 0;
  Member member;
};

// Folders before what follows their name: "./a", "./a/b", "./a b".
bool TreeOrder(const TreeLine& a, const TreeLine& b) {
  // A plain byte order would put "./a b" before "./a/b", since a space is 32 and a slash 47. Here
  // the slash ranks -1, so what a folder holds stays right under it, ahead of longer names that
  // begin alike.
  return std::lexicographical_compare(
      a.path.begin(), a.path.end(), b.path.begin(), b.path.end(), [](char x, char y) {
        const auto rank = [](char c) {
          // The step through unsigned char keeps bytes above 127 positive; as a signed char, 0xFF
          // would be -1 and tie with the slash.
          return c == '/' ? -1 : static_cast<int>(static_cast<unsigned char>(c));
        };
        return rank(x) < rank(y);
      });
}

// Gathers lines from one or two archives, then sorts and prints them together. Good for one Print:
// neither the lines nor the problem count is reset, so a second call would show the first tree
// again.
class TreeListing {
 public:
  TreeListing(const DriveSpec& drive, Medium& medium, Contents& contents, std::string cartridgeId)
      : drive_(drive), medium_(medium), contents_(contents), cartridgeId_(std::move(cartridgeId)) {}
  // Prints the tree of top; returns the number of problems told.
  int Print(Entry& top);

 private:
  bool Add(const Entry& e, const std::function<bool(const std::string&)>& wanted);
  void AddUnchanged(const Chain& chain);
  // Goes to stderr, apart from the tree on stdout, and is counted so that the exit status can tell
  // that the tree has gaps.
  void Problem(const std::string& text) {
    std::fprintf(stderr, "zob-tape: %s\n", Printable(text).c_str());
    ++problems_;
  }

  const DriveSpec& drive_;
  Medium& medium_;
  Contents& contents_;
  std::string cartridgeId_;
  std::vector<TreeLine> lines_;
  int problems_ = 0;
};

// Members read before any damage stay in the list. Callers may ignore the result, because damage
// has already been told and counted here.
bool TreeListing::Add(const Entry& e, const std::function<bool(const std::string&)>& wanted) {
  std::string damage;
  const bool whole = ForEachMember(
      e,
      [&](const Member& m) {
        std::string path = WithoutTrailingSlashes(MemberPath(m));
        // The filter is asked first, since the path is then moved into the line.
        if (wanted(path)) lines_.push_back({std::move(path), e.number, m});
        return true;
      },
      &damage);
  if (!whole)
    Problem("the list of members of archive " + std::to_string(e.number) + " is damaged" +
            DamageNote(damage) + ": what it lists after the damage is not shown");
  return whole;
}

// The members of the full back-up that the modified one (chain.top) keeps
// in its tree without holding them.
void TreeListing::AddUnchanged(const Chain& chain) {
  Entry& top = *chain.top;
  // Each obstacle from here on tells one problem and returns, which leaves the top archive's own
  // members to be printed. Past this check at least one of full and elsewhere is set.
  if (!chain.full && !chain.elsewhere) {
    Problem("archive " + std::to_string(top.number) +
            " names no full back-up it builds on: only what it holds is shown");
    return;
  }
  if (top.archiveMissing) {
    Problem("archive " + std::to_string(top.number) +
            " is missing from the cartridge: only what its list holds is shown");
    return;
  }
  ArchivePlace place;
  place.device = drive_.kind == DriveSpec::Device;
  if (top.record && medium_.HoldsFiles()) {
    place.digest = top.record->digest;
    place.compressed = top.record->compression == Compression::Zstd;
  }
  place.path = medium_.PrepareRead(top);
  // Counted from the list of members and handed to ReadDumpDirs. Damage in that list is not told
  // again here: Print ran Add on the same entry before.
  uint64_t directories = 0;
  ForEachMember(top, [&](const Member& m) {
    directories += IsDirectory(m) ? 1 : 0;
    return true;
  });
  std::string why;
  const std::optional<DumpDirs> dirs = ReadDumpDirs(place, directories, why);
  if (!dirs) {
    Problem("the folders of archive " + std::to_string(top.number) + " cannot be read (" + why +
            "): the files unchanged since the full back-up are not shown");
    return;
  }
  // The full back-up is known but is on another cartridge; elsewhere can be dereferenced because
  // the first check returned when both were empty.
  if (!chain.full) {
    Problem("the files unchanged since " + DescribeBase(*chain.elsewhere) + " are on cartridge " +
            chain.elsewhere->cartridge + ", which is not in the drive: they are not shown");
    return;
  }
  // Only members the modified back-up's folders still count as unchanged are taken, so the full
  // back-up does not bring back all it held.
  Add(*chain.full, [&](const std::string& path) { return UnchangedIn(*dirs, path); });
}

// The entry must have its index, which is read without a check; ListTree picks only entries that
// have one.
int TreeListing::Print(Entry& top) {
  const Chain chain = ChainOf(contents_, top, cartridgeId_);
  std::string made =
      "Drive " + std::string(1, top.index->drive) + ": as " + DescribeArchive(top) + " makes it";
  if (chain.Modified() && chain.full)
    made += ", with " + DescribeArchive(*chain.full);
  else if (chain.Modified() && chain.elsewhere)
    made += ", with " + DescribeBase(*chain.elsewhere);
  std::printf("%s\n", Printable(made).c_str());
  // Everything the top archive holds belongs to the tree, so nothing is filtered. A back-up that
  // is not modified needs no second archive.
  Add(top, [](const std::string&) { return true; });
  if (chain.Modified()) AddUnchanged(chain);
  // Lines of both archives are mixed here, so a folder can show files from each, told apart by the
  // archive column.
  std::sort(lines_.begin(), lines_.end(), TreeOrder);
  std::printf("Archive  T            Bytes  Name\n");
  for (const TreeLine& l : lines_)
    std::printf("%7d  %c %15s  %s\n", l.archive, l.member.type, WithCommas(l.member.size).c_str(),
                Printable(l.member.name).c_str());
  return problems_;
}

}  // namespace

int ListTree(const std::vector<std::string>& operands) {
  const ListRequest rq = ParseListRequest(operands);
  DriveSpec drive = ResolveDrive();
  // Held until the function returns, so the label, the contents and the archives are all read
  // under the same lock.
  DriveLock lock(drive);
  auto medium = OpenMedium(drive);
  if (auto why = medium->WhyNotReady(Access::Read)) throw TapeError("no tape: " + *why);
  const auto label = medium->ReadLabel();
  Contents contents = medium->ReadContents();
  // The pointers lead into contents.entries, which must not grow or shrink while they are used.
  // Being a map, it also prints the drives in the order of their letters.
  std::map<char, Entry*> tops;  // the newest complete back-up of each drive, or the one asked for
  for (Entry& e : contents.entries) {
    if (!e.index || !e.index->complete) continue;
    // A number of 0 means none was asked for. Number and drive narrow together when both are
    // given.
    if (rq.number && static_cast<uint64_t>(e.number) != rq.number) continue;
    if (rq.drive && e.index->drive != *rq.drive) continue;
    // A later entry replaces an earlier one of its drive: with archives 1 and 3 of C and 2 of D,
    // in that order, C keeps 3 and D keeps 2.
    tops[e.index->drive] = &e;
  }
  if (tops.empty()) {
    if (rq.number)
      throw BadInput("no complete archive " + std::to_string(rq.number) +
                     " with a list of members on this cartridge");
    if (rq.drive) throw BadInput(std::string("no back-up of drive ") + *rq.drive + ": on this cartridge");
    throw BadInput("no back-up on this cartridge");
  }
  int problems = 0;
  bool first = true;
  for (const auto& [letter, top] : tops) {
    if (!first) std::printf("\n");
    first = false;
    // A fresh listing for each drive, so that lines and problems of one do not run into the next.
    problems += TreeListing(drive, *medium, contents, label ? label->id : "").Print(*top);
  }
  // One problem in one tree is enough for kExitEarly, although all the trees were printed.
  return problems == 0 ? kExitDone : kExitEarly;
}

}  // namespace zobtape
