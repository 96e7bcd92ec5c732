#include "tape/format/tar_output.h"
#include "tape/format/tar_names.h"
#include "tape/format/listing.h"
#include "tape/format/fields.h"

namespace zobtape {

void Written::TakeOut(const std::string& line) {
  auto m = ParseListingLine(line);
  if (!m) return;
  if (!IsDirectory(*m)) {
    ++files;
    listedBytes += 512 + (m->size + 511) / 512 * 512;
  } else {
    listedBytes += 512;
  }
  lastName = m->name;
  held_.push_back(std::move(*m));
}

void Written::HandOn(size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Member& m = held_[i];
    // Whether tar kept a file it could not read whole, or none of it, is
    // not known: the verification looks for such members neither way.
    if (!skippedNames.empty() && skippedNames.count(UnquoteTarName(m.name))) m.type = kUncertain;
    if (take) take(m);
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
}

void Written::EndOfRound() {
  if (held_.size() > 1) HandOn(held_.size() - 1);
}

void Written::Finish() { HandOn(held_.size()); }

void Written::TakeErr(const std::string& line, const std::string& dir) {
  if (auto name = SkippedFile(line)) {
    skippedNames.insert(*name);
    skipped.push_back(JoinDrivePath(dir, *name));
  } else if (!line.empty() && !line.ends_with("Exiting with failure status due to previous errors") &&
             // What -vv says of every directory of a full back-up, not a fault.
             !line.ends_with(": Directory is new")) {
    errors.push_back(line);
  }
}

namespace {
// Past this many, a line is counted, not kept: the screen shows a few, and
// a disk emptied since a back-up of a million files would give a line each.
constexpr size_t kLinesKept = 1000;

void Keep(std::vector<std::string>& lines, std::string line, uint64_t& notKept) {
  if (lines.size() < kLinesKept)
    lines.push_back(std::move(line));
  else
    ++notKept;
}
}  // namespace

void Comparison::HandOn() {
  if ((current_ || !differences_.empty()) && onMember)
    onMember(current_ ? &*current_ : nullptr, differences_);
  current_.reset();
  differences_.clear();
}

void Comparison::TakeOut(const std::string& raw) {
  const std::string line(WithoutBlockNumber(raw));
  if (auto m = ParseListingLine(raw)) {
    HandOn();
    bytes += m->size;
    ++members;
    lastName = m->name;
    current_ = std::move(*m);
  } else if (line.starts_with("** ")) {
    // "** Block of NULs **", "** End of File **": the archive's end
  } else if (!line.empty()) {
    size_t at = line.rfind(": ");
    if (at == std::string::npos)
      differences_[line].insert(line);
    else
      differences_[line.substr(0, at)].insert(line.substr(at + 2));
  }
}

void Comparison::Finish() { HandOn(); }

void Comparison::TakeErr(const std::string& line, const std::string& archive) {
  if (line.empty() || line.ends_with(": Directory is new") ||
      line.find("Exiting with failure status due to previous errors") != std::string::npos)
    return;
  // What tar says about the archive itself is the archive's fault, whatever
  // follows its name (a reason may itself hold the words of a disk's one).
  if (line.starts_with("tar: " + archive + ": ")) {
    Keep(archiveErrors, line, archiveErrorsNotKept);
    return;
  }
  // A file of the disk that cannot be looked at (gone, a directory
  // replaced by a file, no permission) is a change on the disk.
  if (auto name = SkippedFile(line); name && *name != archive) {
    Keep(diskProblems, line.substr(line.find(' ') + 1), diskProblemsNotKept);
    return;
  }
  Keep(archiveErrors, line, archiveErrorsNotKept);
}

std::optional<ShortWrite> ParseShortWrite(const std::string& line) {
  constexpr std::string_view kTar = "tar: ", kWrote = ": Wrote only ", kOf = " of ", kBytes = " bytes";
  std::string_view l = line;
  if (!l.starts_with(kTar) || !l.ends_with(kBytes)) return std::nullopt;
  l.remove_prefix(kTar.size());
  l.remove_suffix(kBytes.size());
  const size_t wrote = l.rfind(kWrote);
  if (wrote == std::string_view::npos) return std::nullopt;
  std::string_view counts = l.substr(wrote + kWrote.size());
  const size_t of = counts.find(kOf);
  uint64_t done = 0, wanted = 0;
  if (of == std::string_view::npos || !ParseDecimal(counts.substr(0, of), done) ||
      !ParseDecimal(counts.substr(of + kOf.size()), wanted) || done >= wanted)
    return std::nullopt;
  return ShortWrite{std::string(l.substr(0, wrote)), wanted};
}

}  // namespace zobtape
