// What tar says while it runs, gathered line by line: while it writes an
// archive (its listing of the members and its warnings about files it
// could not read) and while it compares one with the disk (its listing,
// the differences, and what it could not read on either side).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tape/format/listing.h"

namespace zobtape {

// What tar told while it wrote the archive. The members are handed on as
// they come rather than kept, each once tar has listed the next one: tar
// warns about a file it could not read whole before it goes on to the next,
// so by the end of the round of reads that brought the next listing line
// the warning has come too, and the member is handed on as kUncertain.
struct Written {
  std::function<void(Member&)> take;
  std::vector<std::string> skipped;  // drive-rooted paths of files it could not read
  std::set<std::string> skippedNames;
  std::vector<std::string> errors;
  uint64_t files = 0, listedBytes = 0;
  std::string lastName;

  void TakeOut(const std::string& line);
  void TakeErr(const std::string& line, const std::string& dir);
  // After each round of reads of tar's output and errors: hands on every
  // member but the last one listed.
  void EndOfRound();
  // Once tar has ended: hands on the rest.
  void Finish();

 private:
  void HandOn(size_t count);
  std::vector<Member> held_;
};

// tar's "tar: FILE: Wrote only N of M bytes": a write that stopped short,
// which tar says without the cause (a full file system, most often).
struct ShortWrite {
  std::string file;
  uint64_t wanted = 0;  // M
};
std::optional<ShortWrite> ParseShortWrite(const std::string& line);

// What differs on disk for a member: name -> "Mod time differs", ...
using Differences = std::map<std::string, std::set<std::string>>;

// One archive read by tar --compare, line by line: each member of its
// listing handed on with what differs on disk for it (tar prints those
// lines right after the member's own), and what tar could not read on
// either side. Nothing is kept per member, whatever the size of the archive.
struct Comparison {
  // A member once its lines are all read; member is null for differences
  // tar gave before it listed any member.
  std::function<void(const Member* member, const Differences& differences)> onMember;
  std::vector<std::string> diskProblems;  // files the disk does not give
  std::vector<std::string> archiveErrors;
  // Past the first thousand of each, lines are counted, not kept.
  uint64_t diskProblemsNotKept = 0, archiveErrorsNotKept = 0;
  uint64_t bytes = 0, members = 0;
  std::string lastName;

  void TakeOut(const std::string& raw);
  void TakeErr(const std::string& line, const std::string& archive);
  // After tar's last line: hands on the last member.
  void Finish();

 private:
  void HandOn();
  std::optional<Member> current_;
  Differences differences_;
};

}  // namespace zobtape
