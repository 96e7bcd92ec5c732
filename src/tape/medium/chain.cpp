/*
 * Works out which back-ups make up a drive's tree and what became of a name that a modified
 * back-up does not hold. ChainOf pairs the chosen back-up with its full one, through FindFull when
 * that is on the same cartridge. The answers about names come from tar's directory lists:
 * StateInTree reads one directory at its place, while ReadDumpDirs gathers them from the start of
 * the archive for UnchangedIn and UnchangedUnder. Both ways end in DumpDirOf, which takes a list
 * out of a member's bytes, and ParseDumpDir, which splits it into names and flags.
 */
#include "tape/medium/chain.h"

#include <algorithm>
#include <memory>

#include "tape/format/error.h"
#include "tape/io/index_file.h"
#include "tape/io/member_lookup.h"
#include "tape/format/member_extent.h"
#include "tape/io/member_reader.h"
#include "tape/format/listing.h"
#include "tape/format/label.h"
#include "tape/format/base_record.h"

namespace zobtape {
namespace {

// "./a/" -> "./a"; "./" stays.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 2 && path.back() == '/') path.pop_back();
  return path;
}

char DriveOf(const Entry& e) { return e.index ? e.index->drive : 0; }

bool IsFullOf(const Entry& e, char drive, const BaseRecord& base) {
  if (!e.index || e.index->modified || !e.index->complete || e.index->drive != drive) return false;
  // An archive number of 0 in the base sets no condition, and drive and date alone decide.
  if (base.archive != 0 && e.number != base.archive) return false;
  return e.index->date == base.date;
}

// Rounds up to whole tar blocks, as tar pads data: 513 bytes take 1024, and 0 stays 0.
uint64_t WholeBlocks(uint64_t bytes) { return (bytes + kTarBlock - 1) / kTarBlock * kTarBlock; }

// The value of a pax extended header's record, when it has it.
std::optional<std::string_view> PaxValue(std::string_view records, std::string_view key) {
  while (!records.empty()) {
    const size_t sp = records.find(' ');
    // A record is its length in decimal, a space, key=value and a newline, the length counting all
    // of it. In "19 GNU.dumpdir=abc" plus newline, sp is 2 and the text between is 19 - 2 - 2 = 15
    // characters.
    if (sp == std::string_view::npos || sp == 0 || sp > 20) return std::nullopt;
    uint64_t len = 0;
    for (char c : records.substr(0, sp)) {
      if (c < '0' || c > '9') return std::nullopt;
      len = len * 10 + static_cast<uint64_t>(c - '0');
    }
    // Requiring room for the space and the newline keeps the subtraction below from wrapping and
    // makes each pass move forward.
    if (len <= sp + 1 || len > records.size() || records[len - 1] != '\n') return std::nullopt;
    const std::string_view record = records.substr(sp + 1, len - sp - 2);
    // The '=' must follow directly, or a longer key that starts the same would match.
    if (record.size() > key.size() && record.starts_with(key) && record[key.size()] == '=')
      return record.substr(key.size() + 1);
    records.remove_prefix(len);
  }
  return std::nullopt;
}

// A directory's list of names from its member's bytes: the data of a
// dumpdir member (GNU format), or a record of its extended header (pax).
std::optional<std::string> DumpDirOf(std::string_view member) {
  uint64_t at = 0;
  // Walks the headers in front of the member's own, stepping over each one's padded data, until
  // one carries the list.
  while (at + kTarBlock <= member.size()) {
    const std::string_view header = member.substr(at, kTarBlock);
    uint64_t size = 0;
    if (!ParseTarNumber(header.substr(124, 12), size) || size > member.size()) return std::nullopt;
    // Clipped to the bytes at hand, as the last data may stop short of its stated size.
    const std::string_view data =
        member.substr(at + kTarBlock, std::min<uint64_t>(size, member.size() - at - kTarBlock));
    switch (header[156]) {
      case 'D': return std::string(data);
      case 'x':
        if (auto v = PaxValue(data, "GNU.dumpdir")) return std::string(*v);
        break;
      case 'g':
      case 'L':
      case 'K': break;
      default: return std::nullopt;  // the member's own header: no list before it
    }
    at += kTarBlock + WholeBlocks(size);
  }
  return std::nullopt;
}

// The data of a dumped directory, read from its place alone.
std::optional<std::string> DumpDirData(const ArchivePlace& place, const Member& dir, std::string& why) {
  try {
    std::unique_ptr<CheckedFile> file;
    // A device has no file to check against block digests, so the damage test further down applies
    // to files alone.
    if (!place.device) file = std::make_unique<CheckedFile>(place.path, place.digest);
    std::unique_ptr<TarStream> stream = StreamFrom(place, file.get(), dir.block * kTarBlock, why);
    if (!stream) return std::nullopt;
    MemberBytes bytes(*stream);
    const ExtentParse found = bytes.Start();
    if (found.kind != ExtentParse::Kind::kFound) {
      why = found.why;
      return std::nullopt;
    }
    const MemberExtent& x = found.extent;
    // The place comes from the member list, so the member found there must prove to be the
    // directory asked for. Slashes are stripped on both sides because the two spellings may differ
    // in them.
    if (x.type != 'd' || WithoutTrailingSlash(x.path) != WithoutTrailingSlash(MemberPath(dir))) {
      why = "another member is at the place of its directory";
      return std::nullopt;
    }
    std::string all;
    while (all.size() < x.bytes) {
      std::string piece = bytes.Next();
      if (piece.empty()) break;
      all += piece;
    }
    // Asked after the reading, since it covers the blocks read by then, and before the length
    // test, so that damage is named as the cause rather than a cut.
    if (file && !file->DamagedBlocks().empty()) {
      why = "the bytes of its directory are damaged";
      return std::nullopt;
    }
    if (all.size() < x.bytes) {
      why = "its directory is cut short in the archive";
      return std::nullopt;
    }
    // Pieces may run past the member, and what follows it must not be parsed as part of it.
    if (auto names = DumpDirOf(std::string_view(all).substr(0, x.bytes))) return names;
    why = "the archive keeps no list of the names of its directory";
    return std::nullopt;
  } catch (const TapeError& e) {
    why = e.what();
    return std::nullopt;
  }
}

std::string DirKey(const std::string& path) { return WithoutTrailingSlash(path); }

// A tar stream read into a buffer as far as the reader needs it.
class TarBuffer {
 public:
  // Keeps a reference, so the stream must outlive the buffer.
  explicit TarBuffer(TarStream& stream) : stream_(stream) {}
  std::string_view Bytes() const { return buffer_; }
  bool Ended() const { return ended_; }
  // One more piece; false once the stream has ended.
  bool More() {
    std::string piece = stream_.Next();
    if (piece.empty()) ended_ = true;
    buffer_ += piece;
    return !ended_;
  }
  // Whether n bytes are held, read for as far as the stream goes.
  bool Hold(uint64_t n) {
    while (buffer_.size() < n && !ended_) More();
    return buffer_.size() >= n;
  }
  // n bytes passed over; false when the stream ends first.
  bool Skip(uint64_t n) {
    // Drops data piece by piece, so a large file is never held whole. With 600 bytes buffered and
    // 1000 to skip, 600 go, more is read, and the other 400 go from that.
    while (n > 0) {
      if (buffer_.empty()) More();
      if (ended_ && buffer_.empty()) return false;
      const uint64_t k = std::min<uint64_t>(n, buffer_.size());
      buffer_.erase(0, k);
      n -= k;
    }
    return true;
  }

 private:
  TarStream& stream_;
  std::string buffer_;
  bool ended_ = false;
};

// The lists of names of the directories tar dumped, member by member, until
// there are directories of them or the stream ends (true either way); false
// (why set) when a header or a list cannot be read.
bool CollectDumpDirs(TarBuffer& tar, uint64_t directories, DumpDirs& out, std::string& why) {
  // Counts distinct paths: a directory met twice replaces its list and does not bring the end
  // nearer.
  while (out.size() < directories) {
    const ExtentParse p = ParseMemberExtent(tar.Bytes());
    if (p.kind == ExtentParse::Kind::kNeedMore) {
      // A stream that ends here is no error to this function; ReadDumpDirs compares the count
      // afterwards.
      if (tar.Ended() || !tar.More()) return true;
      continue;
    }
    if (p.kind == ExtentParse::Kind::kNotAMember) {
      why = p.why;
      return false;
    }
    const MemberExtent& x = p.extent;
    if (x.type != 'd') {
      if (!tar.Skip(x.bytes)) return true;
      continue;
    }
    if (!tar.Hold(x.bytes)) return true;
    // The view points into the buffer, but DumpDirOf returns a copy, so the member may be skipped
    // once its names are parsed.
    auto data = DumpDirOf(tar.Bytes().substr(0, x.bytes));
    auto names = data ? ParseDumpDir(*data) : std::nullopt;
    if (!names) {
      why = "the list of names of its directory " + x.path + " cannot be read";
      return false;
    }
    // Stored without the trailing slash, the form in which ParentOf gives the folder UnchangedIn
    // looks up.
    out[DirKey(x.path)] = std::move(*names);
    (void)tar.Skip(x.bytes);
  }
  return true;
}

// The parent folder of a path as on disk ("./a/b" -> "./a", "./a" -> "./").
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A slash at index 1 or before means the top directory, whose key keeps its slash as "./".
  return slash <= 1 ? "./" : path.substr(0, slash);
}

}  // namespace

Chain ChainOf(Contents& contents, Entry& top, const std::string& cartridgeId) {
  Chain chain;
  chain.top = &top;
  // A back-up without a readable index counts as its own full one, as nothing says it builds on
  // another.
  if (!top.index || !top.index->modified) {
    chain.full = &top;
    return chain;
  }
  // Modified but with no base recorded: both full and elsewhere stay empty, and callers must
  // expect that.
  if (!top.index->base) return chain;
  const BaseRecord& base = *top.index->base;
  // Without an id for this cartridge nothing shows that the base is here, so it is taken to be
  // elsewhere.
  if (cartridgeId.empty() || base.cartridgeId != cartridgeId) {
    chain.elsewhere = base;
    return chain;
  }
  // May be null when no archive here matches the base.
  chain.full = FindFull(contents, top.index->drive, base);
  return chain;
}

Entry* FindFull(Contents& contents, char drive, const BaseRecord& base) {
  Entry* found = nullptr;
  for (Entry& e : contents.entries)
    if (!e.archiveMissing && IsFullOf(e, drive, base)) found = &e;
  return found;
}

std::string CartridgeHolding(const std::string& driveDir, const BaseRecord& base) {
  std::vector<std::string> names = CartridgeNames(driveDir);
  // The recorded name only decides which cartridge is tried first; the id in the label settles the
  // match. The others keep their order.
  std::stable_partition(names.begin(), names.end(),
                        [&](const std::string& n) { return n == base.cartridge; });
  for (const auto& name : names) {
    auto text = ReadFile(driveDir + "/cartridges/" + name + "/label");
    // A label that is absent or cannot be parsed leaves this empty, and the search goes on to the
    // next cartridge.
    auto label = text ? ParseLabel(*text) : std::nullopt;
    if (label && label->id == base.cartridgeId) return name;
  }
  return {};
}

std::string KindOf(const Entry& e) {
  if (!e.index) return "back-up of unknown kind";
  return std::string(e.index->modified ? "modified files" : "full") + " back-up of " + e.index->date;
}

std::string DescribeArchive(const Entry& e) {
  return "archive " + std::to_string(e.number) + ", " + KindOf(e);
}

std::optional<DumpDir> ParseDumpDir(std::string_view data) {
  DumpDir names;
  while (!data.empty()) {
    const size_t end = data.find('\0');
    // Each item is a flag, a name and a NUL, so "Ya", NUL, "Nb", NUL, NUL gives a as 'Y' and b as
    // 'N'. Text without its NUL means a cut list.
    if (end == std::string_view::npos) return std::nullopt;
    if (end == 0) return names;  // the empty name that ends the list
    const char flag = data[0];
    // Items with other flags, or with no name after the flag, are passed over without failing the
    // list. For a repeated name the first flag stays.
    if (end > 1 && (flag == 'Y' || flag == 'N' || flag == 'D'))
      names.emplace(std::string(data.substr(1, end - 1)), flag);
    data.remove_prefix(end + 1);
  }
  return std::nullopt;  // no empty name: the list is cut
}

std::optional<Member> FindMember(const Entry& e, const std::string& listed) {
  // The index file is asked first; a miss there still falls through to the walk over all members.
  if (!e.indexFile.empty())
    if (auto m = FindListedMember(e.indexFile, listed)) return m;
  std::optional<Member> found;
  ForEachMember(e, [&](const Member& m) {
    if (m.name == listed) found = m;
    // Returning false stops the walk at the first match.
    return !found;
  });
  return found;
}

TreeState StateInTree(const Entry& modified, const ArchivePlace& place, const std::string& path,
                      const std::string& listed) {
  // The kind starts as Unknown, so each early return that sets only a reason reports that the
  // state cannot be told.
  TreeState s;
  const size_t slash = listed.rfind('/');
  const size_t rawSlash = path.rfind('/');
  if (slash == std::string::npos || rawSlash == std::string::npos) {
    s.why = "it names no file under the drive's top directory";
    return s;
  }
  // The slash is kept because directories are listed with one: for "./a/b" the member sought is
  // "./a/".
  const std::optional<Member> dir = FindMember(modified, listed.substr(0, slash + 1));
  if (!dir || !IsDirectory(*dir)) {
    s.kind = TreeState::Gone;  // every directory of the tree is dumped
    return s;
  }
  auto data = DumpDirData(place, *dir, s.why);
  if (!data) return s;
  auto names = ParseDumpDir(*data);
  if (!names) {
    s.why = "the list of names of its directory is cut";
    return s;
  }
  // Looked up by the name on disk, not the listed form, since that is what tar wrote in the list.
  auto it = names->find(path.substr(rawSlash + 1));
  // Absent means gone and 'N' means unchanged. Any other flag contradicts the member list, so the
  // state stays Unknown.
  if (it == names->end())
    s.kind = TreeState::Gone;
  else if (it->second == 'N')
    s.kind = TreeState::Unchanged;
  else
    s.why = "its directory lists it as held, yet the archive's list of members does not";
  return s;
}

OlderCopyPlace OlderCopy(const Contents& contents, const Chain& chain, const std::string& listed) {
  const char drive = DriveOf(*chain.top);
  // Goes from the back, so with entries in rising number the first hit is the newest back-up older
  // than top.
  for (auto it = contents.entries.rbegin(); it != contents.entries.rend(); ++it) {
    const Entry& e = *it;
    if (e.number >= chain.top->number || DriveOf(e) != drive || e.archiveMissing || !e.index->complete)
      continue;
    if (FindMember(e, listed))
      return {"an older copy is in archive " + std::to_string(e.number) + " (" + KindOf(e) +
                  "): give --archive " + std::to_string(e.number) + " to restore it",
              true};
  }
  // The other cartridge cannot be looked into from here, hence "may" and known left false.
  if (chain.elsewhere) return {"an older copy may be in " + DescribeBase(*chain.elsewhere), false};
  return {};
}

std::optional<DumpDirs> ReadDumpDirs(const ArchivePlace& place, uint64_t directories, std::string& why) {
  try {
    std::unique_ptr<CheckedFile> file;
    if (!place.device) file = std::make_unique<CheckedFile>(place.path, place.digest);
    // Offset 0: the archive is read from its first byte, as the lists are gathered in passing.
    std::unique_ptr<TarStream> stream = StreamFrom(place, file.get(), 0, why);
    if (!stream) return std::nullopt;
    DumpDirs out;
    TarBuffer tar(*stream);
    if (!CollectDumpDirs(tar, directories, out, why)) return std::nullopt;
    if (file && !file->DamagedBlocks().empty()) {
      why = "the bytes of its directories are damaged";
      return std::nullopt;
    }
    // Catches a stream that ended early, which CollectDumpDirs lets through as success.
    if (out.size() < directories) {
      why = "the archive ends before the lists of names of all its directories";
      return std::nullopt;
    }
    return out;
  } catch (const TapeError& e) {
    why = e.what();
    return std::nullopt;
  }
}

std::vector<std::string> UnchangedUnder(const Entry& full, const DumpDirs& dirs,
                                        const std::vector<std::string>& folders) {
  std::vector<std::string> names;
  ForEachMember(full, [&](const Member& m) {
    if (IsDirectory(m)) return true;
    const std::string path = WithoutTrailingSlash(MemberPath(m));
    const bool under = std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
      // The added slash keeps "./a" from also taking in "./ab/c".
      return path.starts_with(f.ends_with('/') ? f : f + "/");
    });
    // Matching uses the path on disk, while the result carries the name as listed.
    if (under && UnchangedIn(dirs, path)) names.push_back(m.name);
    return true;
  });
  return names;
}

std::string ListOfNames(const std::vector<std::string>& names) {
  constexpr size_t kShown = 3;
  std::string out;
  for (size_t i = 0; i < names.size() && i < kShown; ++i) out += (i ? ", " : "") + names[i];
  // Five names give the first three followed by " and 2 more".
  if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

bool UnchangedIn(const DumpDirs& dirs, const std::string& path) {
  const std::string parent = ParentOf(path);
  auto dir = dirs.find(parent);
  // A parent that was not dumped is gone from the modified tree, and its files with it.
  if (dir == dirs.end()) return false;
  auto it = dir->second.find(path.substr(path.rfind('/') + 1));
  // Only 'N' counts: a name flagged 'Y' is held by the modified back-up itself, which supplies the
  // file.
  return it != dir->second.end() && it->second == 'N';
}

}  // namespace zobtape
