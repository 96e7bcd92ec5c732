#include "tape/format/listing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "tape/format/fields.h"
#include "tape/format/tar_names.h"

namespace zobtape {

// Sizes and positions in an archive are added up and rounded to blocks:
// figures beyond this are garbled lines, not members.
constexpr uint64_t kMaxArchiveBytes = uint64_t{1} << 62;

std::string_view WithoutBlockNumber(std::string_view line, uint64_t* block) {
  if (!line.starts_with("block ")) return line;
  size_t colon = line.find(": ");
  uint64_t n = 0;
  if (colon == std::string_view::npos || !ParseDecimal(line.substr(6, colon - 6), n)) return line;
  // Past where an archive's byte offsets fit: not one of tar's block numbers.
  if (n > kMaxArchiveBytes / 512) return line;
  if (block) *block = n;
  return line.substr(colon + 2);
}

namespace {

// "drwxr-xr-x": a type letter tar knows and nine permission letters.
bool IsModeField(std::string_view mode) {
  if (mode.size() < 10 || std::string_view("-dlbcphsCDMNSV").find(mode[0]) == std::string_view::npos)
    return false;
  for (size_t i = 1; i < 10; ++i)
    if (std::string_view("rwxsStTlL-").find(mode[i]) == std::string_view::npos) return false;
  return true;
}

// The size field, taken from rest; a device's numbers, which may be
// written "1, 3" with a blank, read as "0". Empty when it is missing.
std::string_view TakeSize(std::string_view& rest) {
  std::string_view size = NextField(rest);
  if (!size.empty() && size.back() == ',') {
    std::string_view minor = NextField(rest);
    if (minor.empty()) return {};
    size = "0";
  }
  return size;
}

// The name after the time: one blank, then the padding full times get to
// the width of nanoseconds (whose trailing zeros are dropped). The names of
// zob-tape's archives all start with "./", never with a blank. Empty when
// there is none.
std::string_view NameAfterTime(std::string_view rest) {
  if (rest.empty() || rest.front() != ' ') return {};
  rest.remove_prefix(1);
  while (rest.size() > 1 && rest.front() == ' ') rest.remove_prefix(1);
  return rest;
}

}  // namespace

std::optional<Member> ParseListingLine(std::string_view line) {
  // drwxr-xr-x root/root         0 2026-12-22 12:26 ./sub/
  // crw-rw-rw- root/root       1,3 2026-12-22 12:26 ./null
  uint64_t block = 0;
  std::string_view rest = WithoutBlockNumber(line, &block);
  std::string_view mode = NextField(rest);
  if (!IsModeField(mode)) return std::nullopt;
  std::string_view owner = NextField(rest);
  if (owner.empty()) return std::nullopt;
  std::string_view size = TakeSize(rest);
  if (size.empty()) return std::nullopt;
  std::string_view date = NextField(rest);
  std::string_view time = NextField(rest);
  if (date.size() < 8 || time.size() < 4 || time.find(':') == std::string_view::npos) return std::nullopt;
  const std::string_view name = NameAfterTime(rest);
  if (name.empty()) return std::nullopt;
  Member m;
  m.type = mode.front();
  if (size.find(',') != std::string_view::npos) {
    m.size = 0;
  } else if (!ParseDecimal(size, m.size) || m.size > kMaxArchiveBytes) {
    return std::nullopt;
  }
  m.name = std::string(name);
  m.mode = std::string(mode);
  m.owner = std::string(owner);
  // The archive keeps whole seconds; tar shows the disk's nanoseconds while
  // it writes.
  m.mtime = std::string(date) + " " + std::string(time.substr(0, time.find('.')));
  m.block = block;
  return m;
}

std::string MemberPath(const Member& m) {
  std::string_view name = m.name;
  if (m.type == 'l') {
    size_t at = name.rfind(" -> ");
    if (at != std::string_view::npos) name = name.substr(0, at);
  } else if (m.type == 'h') {
    size_t at = name.rfind(" link to ");
    if (at != std::string_view::npos) name = name.substr(0, at);
  }
  return UnquoteTarName(name);
}

std::optional<std::string> SkippedFile(std::string_view line) {
  constexpr std::string_view kPrefix = "tar: ";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  line.remove_prefix(kPrefix.size());
  // The name may itself hold ": ", so the reason is looked for from the end.
  static constexpr std::string_view kReasons[] = {
      ": file changed as we read it",
      ": File removed before we read it",
      ": File shrank by ",
      ": Warning: Cannot stat: ",
      ": Cannot stat: ",
      ": Warning: Cannot open: ",
      ": Cannot open: ",
      ": Warning: Read error at byte ",
      ": Read error at byte ",
      ": Warning: Cannot read: ",
      ": Cannot read: ",
      ": Warning: Cannot savedir: ",
      ": Cannot savedir: ",
      ": Warning: Cannot opendir: ",
      ": Cannot opendir: ",
      ": Warning: Cannot readlink: ",
      ": Cannot readlink: ",
      ": Warning: Cannot close: ",
      ": Cannot close: ",
      ": Warning: Cannot seek: ",
      ": Cannot seek: ",
      ": socket ignored",
  };
  size_t best = std::string_view::npos;
  for (std::string_view r : kReasons) {
    size_t at = line.rfind(r);
    if (at == std::string_view::npos || at == 0) continue;
    // A reason that ends the message must end the line.
    if (r.back() != ' ' && at + r.size() != line.size()) continue;
    if (best == std::string_view::npos || at < best) best = at;
  }
  if (best == std::string_view::npos) return std::nullopt;
  return UnquoteTarName(line.substr(0, best));
}

std::string JoinDrivePath(const std::string& dir, const std::string& member) {
  std::string_view m = member;
  while (m.starts_with("./")) m.remove_prefix(2);
  if (m == ".") m = {};
  std::string out = dir;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (m.empty()) return out;
  if (out != "/") out += '/';
  out += m;
  return out;
}

std::optional<int64_t> TimeTarCannotHold(const std::string& mtime) {
  // The largest time of the header's 11 octal digits.
  constexpr int64_t kLastTime = 077777777777;
  // Nearly every time is of a year that fits: seen from its four digits
  // alone, without sscanf (once a member, for every member of a list).
  if (mtime.size() > 4 && mtime[4] == '-' &&
      std::all_of(mtime.begin(), mtime.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) {
    const int year =
        (mtime[0] - '0') * 1000 + (mtime[1] - '0') * 100 + (mtime[2] - '0') * 10 + (mtime[3] - '0');
    if (year > 1970 && year < 2242) return std::nullopt;
  }
  const std::optional<struct timespec> t = ListedTime(mtime);
  if (!t || (t->tv_sec >= 0 && t->tv_sec <= kLastTime)) return std::nullopt;
  return t->tv_sec;
}

std::optional<struct timespec> ListedTime(const std::string& mtime) {
  std::tm tm{};
  int used = 0;
  if (std::sscanf(mtime.c_str(), "%d-%d-%d %d:%d:%d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &used) != 6)
    return std::nullopt;
  long ns = 0;
  size_t at = static_cast<size_t>(used);
  if (at < mtime.size() && mtime[at] == '.') {
    int digits = 0;
    for (++at; at < mtime.size() && mtime[at] >= '0' && mtime[at] <= '9'; ++at)
      if (digits++ < 9) ns = ns * 10 + (mtime[at] - '0');
    if (digits == 0) return std::nullopt;
    for (; digits < 9; ++digits) ns *= 10;
  }
  if (at != mtime.size()) return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  const std::tm asked = tm;
  const time_t t = std::mktime(&tm);
  // mktime's -1 is also one second before 1970: the fields tell which.
  if (t == -1 && (tm.tm_year != asked.tm_year || tm.tm_mday != asked.tm_mday || tm.tm_sec != asked.tm_sec))
    return std::nullopt;
  return timespec{t, ns};
}

}  // namespace zobtape
