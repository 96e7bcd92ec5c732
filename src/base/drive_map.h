// Drive letters name directories through a drive map: the file ZOB.DRV in
// the current directory (or the file named by ZOB_DRIVES), one drive a line,
// "D: /home"; empty lines and lines beginning with "*" are comments. Without
// a map, C: is "/" and D:, E:, ... are the other local file systems on block
// devices, in mount order, each device once. A folder of another machine is
// "E: ssh://[user@]host[:port]/path" (base/remote_folder.h).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zob {

struct DriveMap {
  std::map<char, std::string> dirs;   // 'C' -> "/"
  std::string source;                 // the map file read, or empty
  std::vector<std::string> problems;  // lines that were not understood
};

// The drive map's file: $ZOB_DRIVES, else ZOB.DRV in the current folder.
std::string DriveMapPath();
DriveMap LoadDriveMap();  // reads ZOB_DRIVES / ZOB.DRV / the mounts (once a run)
DriveMap ParseDriveMap(std::string_view text);
// The map without a map file, from the text of /proc/self/mountinfo.
DriveMap DriveMapFromMounts(std::string_view mountinfo);

// The directory the map gives a letter A to Z (either case); nothing for any
// other character or an unmapped letter.
std::optional<std::string> DriveDirectory(const DriveMap& map, char letter);
// A drive-rooted name such as ":\SkipList.txt" on drive D, as a path:
// "<dir of D>/SkipList.txt".
std::optional<std::string> DrivePath(const DriveMap& map, char letter, std::string_view rootRelative);
// ZOB_DRIVE_C=/ and so on, one per mapped drive, for child programs.
std::vector<std::string> DriveEnvironment(const DriveMap& map);

}  // namespace zob
