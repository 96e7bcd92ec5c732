/*
 * Finds the directory that stands for a drive letter and tells whether one path lies inside
 * another. DriveTarget reads the directory from the environment, then settles it as a remote
 * folder's URL or as an existing local directory made absolute.
 */
#include "tape/cmd/drive_target.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "tape/format/error.h"
#include "tape/format/fields.h"
#include "tape/io/remote_link.h"

namespace fs = std::filesystem;

namespace zobtape {

std::string DriveDirFromEnv(char letter) {
  std::string name = std::string("ZOB_DRIVE_") + letter;
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string{};
}

// Links are resolved as far as the path exists; on an error the path comes back as given.
std::string Canonical(const std::string& p) {
  std::error_code ec;
  auto c = fs::weakly_canonical(p, ec);
  return ec ? p : c.string();
}

std::optional<std::string> RelativeInside(const std::string& dir, const std::string& inside) {
  std::string d = Canonical(dir), i = Canonical(inside);
  if (d != "/" && !d.empty() && d.back() == '/') d.pop_back();
  // The closing slash keeps "/srv/cd" from passing as inside "/srv/c"; "/srv/c/x" gives "./x", and
  // the directory itself gives nothing.
  std::string prefix = d == "/" ? "/" : d + "/";
  if (i.size() <= prefix.size() || i.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return "./" + i.substr(prefix.size());
}

Target DriveTarget(const std::string& arg, bool needDir) {
  auto letter = ParseDriveLetter(arg);
  if (!letter) throw BadInput("not a drive letter: " + arg + " (A to Z)");
  Target t;
  t.letter = *letter;
  t.dir = DriveDirFromEnv(*letter);
  if (needDir && t.dir.empty())
    throw BadInput(std::string("drive ") + *letter + ": has no directory (ZOB_DRIVE_" + *letter +
                   " is not set)");
  // Tried before stat, which knows only local paths.
  if ((t.remote = RemoteFolderOf(t.dir))) {
    t.dir = zob::RemoteUrl(*t.remote);
  } else if (!t.dir.empty()) {
    struct stat st {};
    if (::stat(t.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw BadInput(std::string("the directory of drive ") + *letter + ": does not exist: " + t.dir);
    // Recorded with the archive, so it must not depend on where zob-tape ran.
    t.dir = fs::absolute(t.dir).lexically_normal().string();
    if (t.dir.size() > 1 && t.dir.back() == '/') t.dir.pop_back();
  }
  return t;
}

}  // namespace zobtape
