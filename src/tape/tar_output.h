// What tar says while it runs, gathered line by line: while it writes an
// archive (its listing of the members and its warnings about files it
// could not read) and while it compares one with the disk (its listing,
// the differences, and what it could not read on either side).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tape/text.h"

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

// One archive read by tar --compare: its own listing, what differs on disk,
// and what tar could not read in the archive.
struct Comparison {
  std::vector<Member> listed;
  std::map<std::string, std::set<std::string>> differences;  // name -> "Mod time differs", ...
  std::vector<std::string> diskProblems;                     // files the disk does not give
  std::vector<std::string> archiveErrors;
  uint64_t bytes = 0;
  std::string lastName;

  void TakeOut(const std::string& raw);
  void TakeErr(const std::string& line, const std::string& archive);
};

}  // namespace zobtape
