#include "tape/tar_output.h"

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
  } else if (!line.empty() && !line.ends_with("Exiting with failure status due to previous errors")) {
    errors.push_back(line);
  }
}

void Comparison::TakeOut(const std::string& raw) {
  const std::string line(WithoutBlockNumber(raw));
  if (auto m = ParseListingLine(raw)) {
    bytes += m->size;
    lastName = m->name;
    listed.push_back(std::move(*m));
  } else if (line.starts_with("** ")) {
    // "** Block of NULs **", "** End of File **": the archive's end
  } else if (!line.empty()) {
    size_t at = line.rfind(": ");
    if (at == std::string::npos) differences[line].insert(line);
    else differences[line.substr(0, at)].insert(line.substr(at + 2));
  }
}

void Comparison::TakeErr(const std::string& line, const std::string& archive) {
  if (line.empty() || line.ends_with(": Directory is new") ||
      line.find("Exiting with failure status due to previous errors") != std::string::npos)
    return;
  // What tar says about the archive itself is the archive's fault, whatever
  // follows its name (a reason may itself hold the words of a disk's one).
  if (line.starts_with("tar: " + archive + ": ")) {
    archiveErrors.push_back(line);
    return;
  }
  // A file of the disk that cannot be looked at (gone, a directory
  // replaced by a file, no permission) is a change on the disk.
  if (auto name = SkippedFile(line); name && *name != archive) {
    diskProblems.push_back(line.substr(line.find(' ') + 1));
    return;
  }
  archiveErrors.push_back(line);
}

}  // namespace zobtape
