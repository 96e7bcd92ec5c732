// tar's long listing of an archive's members, and its warnings about files
// it could not back up.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zobtape {

// The blocks of 512 bytes in each of tar's records: 64 KiB records, also on
// tape.
inline constexpr int kBlockingFactor = 128;

// One member as tar's long listing shows it (tar -tv, or tar -cvv while it
// writes): the type letter of the mode column, the size (0 for devices),
// and the rest of the line after the time: the quoted name, for links with
// " -> target" or " link to target".
struct Member {
  char type = '-';
  uint64_t size = 0;
  std::string name;
  // As the listing shows them ("-rw-r--r--", "root/root", "2026-12-22
  // 12:26:01" with --full-time); empty when not known (an older index).
  std::string mode, owner, mtime;
  // Where its header starts in the archive, in blocks of 512 bytes, when
  // the listing says so (tar -R); kept in an index of format 2.
  uint64_t block = 0;
  bool operator==(const Member&) const = default;
};
std::optional<Member> ParseListingLine(std::string_view line);
// tar -R puts "block N: " before every line it prints; this takes it off.
std::string_view WithoutBlockNumber(std::string_view line, uint64_t* block = nullptr);
inline bool IsDirectory(const Member& m) { return m.type == 'd'; }
// The type of a member tar complained about while writing it: it may be
// in the archive or not.
inline constexpr char kUncertain = '?';
// The name of a member as it is on disk: tar's escapes undone and, for a
// link, the " -> target" or " link to target" after it dropped.
std::string MemberPath(const Member& m);

// A member's time (as the listing shows it, local time) when tar's
// archive cannot hold it: before 1970 or past 2242, beyond the header's
// field of unsigned octal seconds. tar then writes 1970-01-01 00:00:00;
// the member list keeps the time, which the restore gives the file.
std::optional<int64_t> TimeTarCannotHold(const std::string& mtime);
// A member's time as the listing shows it ("2027-01-02 12:26:01", with a
// fraction of a second after a dot when it has one), read as local time;
// nothing when it does not read so.
std::optional<struct timespec> ListedTime(const std::string& mtime);

// A warning of tar about a file it could not back up: permission denied,
// vanished, changed while read, shrank, read errors. Gives the file's name
// as tar wrote it (relative to the drive's directory, unquoted); nothing
// for any other line.
std::optional<std::string> SkippedFile(std::string_view stderrLine);
// The drive-rooted path of a skipped member: "./a/b" in "/srv" is "/srv/a/b".
std::string JoinDrivePath(const std::string& dir, const std::string& member);

}  // namespace zobtape
