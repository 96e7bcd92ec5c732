/*
 * Works out which directory each drive letter stands for and turns drive-rooted names into paths.
 * LoadDriveMap passes the map file to ParseDriveMap, or falls back to the mounts when the file
 * cannot be read. Letters are stored in upper case, and DriveDirectory converts its argument
 * before looking it up. Bad lines and an unreadable named file do not stop the loading: they are
 * noted in problems, beside the drives that were understood.
 */
#include "base/drive_map.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "base/atomic_file.h"
#include "base/remote_folder.h"
#include "base/text.h"

namespace zob {
namespace {

constexpr const char* kDefaultMapFile = "ZOB.DRV";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Carriage returns go too, so a map with CR LF line ends reads the same.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<char> DriveLetter(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return std::nullopt;
}

// Mount points in mountinfo escape blanks, tabs, newlines and backslashes as
// three octal digits.
std::string Unescape(std::string_view s) {
  auto oct = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && oct(s[i + 1]) && oct(s[i + 2]) && oct(s[i + 3])) {
      // "\040" gives 0*64 + 4*8 + 0 = 32, a blank. Skipping the three digits also keeps the
      // backslash made from "\134" from starting another escape.
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

// The views point into line and last only as long as its text. Runs of blanks give no empty
// fields, so positions can be relied on.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Types are compared whole: "fuse.sshfs" is skipped, other "fuse." types are not.
bool IsSkippedType(std::string_view type) {
  // Network, pseudo and read-only image file systems are no drives.
  static const std::set<std::string_view> kSkip = {
      "nfs",        "nfs4",   "cifs",  "smb3",     "smbfs",   "ceph",   "glusterfs", "9p",
      "fuse.sshfs", "afs",    "tmpfs", "devtmpfs", "proc",    "sysfs",  "overlay",   "squashfs",
      "ramfs",      "autofs", "nsfs",  "cgroup",   "cgroup2", "devpts", "mqueue",    "debugfs"};
  return kSkip.count(type) != 0;
}

}  // namespace

DriveMap ParseDriveMap(std::string_view text) {
  DriveMap map;
  int lineNo = 0;
  for (std::string_view raw : SplitLines(text)) {
    // Counted before comments and empty lines are passed over, so the numbers in problems match
    // the file.
    ++lineNo;
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '*') continue;
    auto problem = [&](const std::string& why) {
      map.problems.push_back("line " + std::to_string(lineNo) + ": " + why + ": " + std::string(line));
    };
    std::optional<char> letter = DriveLetter(line.front());
    if (!letter || line.size() < 2 || line[1] != ':') {
      problem("expected a drive letter A to Z and a colon");
      continue;
    }
    std::string_view dir = Trim(line.substr(2));
    if (dir.empty()) {
      problem("no directory");
      continue;
    }
    // The first line for a letter stands. "d:" and "D:" are the same drive, as the letter is
    // already in upper case.
    if (map.dirs.count(*letter) != 0) {
      problem(std::string("drive ") + *letter + ": is named twice");
      continue;
    }
    if (IsRemoteUrl(dir)) {
      auto remote = ParseRemoteFolder(dir);
      if (!remote) {
        problem("not a folder of another machine that can be reached (ssh://[user@]host[:port]/path)");
        continue;
      }
      map.dirs[*letter] = RemoteUrl(*remote);
      continue;
    }
    map.dirs[*letter] = std::string(dir);
  }
  return map;
}

// Works in two passes: the first gathers candidates and the device of "/", the second gives out
// letters. The root's device is thus known wherever its line comes, and its other mounts get no
// second letter.
DriveMap DriveMapFromMounts(std::string_view mountinfo) {
  DriveMap map;
  map.dirs['C'] = "/";
  std::set<std::string> devices;
  std::vector<std::pair<std::string, std::string>> others;  // device id, mount point
  for (std::string_view line : SplitLines(mountinfo)) {
    std::vector<std::string_view> f = Fields(line);
    // id parent major:minor root mount-point options [optional...] - type source options
    size_t dash = 0;
    // The optional fields vary in number, so the type is found from the lone "-" after them. Six
    // fields come before it, so the search starts at 6 and a dash of 0 can mean that none was
    // found.
    for (size_t i = 6; i < f.size(); ++i) {
      if (f[i] == "-") {
        dash = i;
        break;
      }
    }
    if (dash == 0 || dash + 2 >= f.size()) continue;
    const std::string device(f[2]);
    const std::string_view root = f[3];
    const std::string mountPoint = Unescape(f[4]);
    const std::string_view type = f[dash + 1];
    const std::string_view source = f[dash + 2];
    if (mountPoint == "/") {
      devices.insert(device);
      continue;
    }
    if (root != "/") continue;  // a bind mount of part of a file system
    if (source.substr(0, 5) != "/dev/" || IsSkippedType(type)) continue;
    others.emplace_back(device, mountPoint);
  }
  char next = 'D';
  for (const auto& [device, mountPoint] : others) {
    if (next > 'Z') break;
    // With 8:1 on "/", then 8:2 on /home, 8:2 on /mnt and 8:3 on /data, D: is /home and E: is
    // /data.
    if (!devices.insert(device).second) continue;  // each device once
    map.dirs[next++] = mountPoint;
  }
  return map;
}

std::string DriveMapPath() {
  const char* env = std::getenv("ZOB_DRIVES");
  return env != nullptr && *env != '\0' ? env : kDefaultMapFile;
}

DriveMap LoadDriveMap() {
  const char* env = std::getenv("ZOB_DRIVES");
  // Only a file named by ZOB_DRIVES is reported when it cannot be read; having no ZOB.DRV is an
  // ordinary case.
  const bool named = env != nullptr && *env != '\0';
  const std::string path = DriveMapPath();
  if (std::optional<std::string> text = ReadWholeFile(path)) {
    DriveMap map = ParseDriveMap(*text);
    map.source = path;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base = fs::absolute(fs::path(path), ec).parent_path();
    for (auto& [letter, dir] : map.dirs) {
      if (IsRemoteUrl(dir)) continue;
      fs::path p(dir);
      // A relative directory counts from the map file's folder, not the current one: "D: data" in
      // /etc/zob.drv gives /etc/data.
      if (p.is_relative() && !ec) dir = (base / p).lexically_normal().string();
      // The size test keeps "/" whole, while "/home/" becomes "/home".
      if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    }
    return map;
  }
  // source stays empty from here on, the sign that no map file was read.
  DriveMap map;
  if (std::optional<std::string> info = ReadWholeFile("/proc/self/mountinfo")) {
    map = DriveMapFromMounts(*info);
  } else {
    map.dirs['C'] = "/";
  }
  if (named) map.problems.push_back("cannot read the drive map " + path);
  return map;
}

std::optional<std::string> DriveDirectory(const DriveMap& map, char letter) {
  std::optional<char> l = DriveLetter(letter);
  if (!l) return std::nullopt;
  const auto& dirs = map.dirs;
  auto it = dirs.find(*l);
  if (it == dirs.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> DrivePath(const DriveMap& map, char letter, std::string_view rootRelative) {
  std::optional<std::string> dir = DriveDirectory(map, letter);
  if (!dir) return std::nullopt;
  std::string rest(rootRelative);
  if (!rest.empty() && rest.front() == ':') rest.erase(0, 1);
  for (char& c : rest)
    if (c == '\\') c = '/';
  // Leading slashes are dropped and one is put back only if the directory lacks it: ":\a\b" gives
  // "/a/b" for "/" and "/home/a/b" for "/home". With nothing left, the result is the directory
  // itself.
  size_t skip = rest.find_first_not_of('/');
  rest = skip == std::string::npos ? std::string{} : rest.substr(skip);
  std::string out = *dir;
  if (rest.empty()) return out;
  if (out.empty() || out.back() != '/') out += '/';
  return out + rest;
}

std::vector<std::string> DriveEnvironment(const DriveMap& map) {
  std::vector<std::string> env;
  // Entries come in letter order, as the map is sorted; a drive on another machine is given as its
  // ssh address.
  for (const auto& [letter, dir] : map.dirs) env.push_back(std::string("ZOB_DRIVE_") + letter + "=" + dir);
  return env;
}

}  // namespace zob
