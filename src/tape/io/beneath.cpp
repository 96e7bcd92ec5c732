/*
 * Walks a path from an open root with one openat per part, so that a link on the way ends the
 * walk. Parent asks Folder for all but the last part; Folder calls itself for the folder above
 * until it meets the root or a cached one, then opens and caches each on the way back. Forget must
 * follow renames and removals, or the cache would keep giving the old folder.
 */
#include "tape/io/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/unique_fd.h"
#include "tape/format/error.h"

namespace zobtape {

// An empty result is the folder itself, no result a refusal: "a/../b" is refused though it would
// stay beneath.
std::optional<std::string> RelativeBeneath(std::string_view memberPath) {
  std::string out;
  size_t at = 0;
  while (at <= memberPath.size()) {
    size_t slash = memberPath.find('/', at);
    if (slash == std::string_view::npos) slash = memberPath.size();
    std::string_view part = memberPath.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Folders kept open: a tree is restored in the order it was backed up, so
// the few last used are nearly always the next ones asked for.
constexpr size_t kKeptOpen = 32;

// Why a part of a path cannot be gone through.
std::string WhyNotThrough(int at, const std::string& part, const std::string& shown, int error) {
  // Looked at only once the open has failed; error is passed in because fstatat may overwrite
  // errno.
  struct stat st {};
  if (::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return "./" + shown + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "./" + shown + " is not a folder";
  }
  return zob::ErrnoMessage("./" + shown, error);
}

BeneathParent Failed(std::string why) {
  BeneathParent p;
  p.why = std::move(why);
  return p;
}

// The '/' test lets "a/b" cover "a/b/c" but not "a/bc".
bool IsAtOrBeneath(const std::string& path, const std::string& rel) {
  return rel.empty() ||
         (path.compare(0, rel.size(), rel) == 0 && (path.size() == rel.size() || path[rel.size()] == '/'));
}

}  // namespace

Beneath::Beneath(const std::string& root) : root_(::open(root.c_str(), kFolderFlags)), path_(root) {
  if (!root_) throw TapeError(zob::ErrnoMessage("cannot open " + root));
}

FolderFd Beneath::Cached(const std::string& rel) {
  for (Open& o : open_)
    if (o.rel == rel) {
      o.used = ++uses_;
      return o.fd;
    }
  return {};
}

// Called only after Cached found nothing, so a rel is listed once.
void Beneath::Keep(const std::string& rel, const FolderFd& fd) {
  if (open_.size() == kKeptOpen)
    open_.erase(std::min_element(open_.begin(), open_.end(),
                                 [](const Open& a, const Open& b) { return a.used < b.used; }));
  open_.push_back({rel, fd, ++uses_});
}

void Beneath::Forget(const std::string& rel) {
  open_.erase(
      std::remove_if(open_.begin(), open_.end(), [&](const Open& o) { return IsAtOrBeneath(o.rel, rel); }),
      open_.end());
}

// Expects rel as RelativeBeneath gives it: ".." is not looked for here.
BeneathParent Beneath::Folder(const std::string& rel, bool create) {
  BeneathParent p;
  if (rel.empty()) {
    p.fd = root_;
    return p;
  }
  if ((p.fd = Cached(rel))) return p;
  const size_t slash = rel.rfind('/');
  const std::string part = slash == std::string::npos ? rel : rel.substr(slash + 1);
  BeneathParent up = Folder(slash == std::string::npos ? "" : rel.substr(0, slash), create);
  // For "a/b/c" with a link at a, why names "./a", not rel.
  if (!up.fd) return up;
  int next = ::openat(up.fd.Get(), part.c_str(), kFolderFlags);
  if (next < 0 && errno == ENOENT && create) {
    // EEXIST means another process made it meanwhile; the second open decides whether it is a
    // folder.
    if (::mkdirat(up.fd.Get(), part.c_str(), 0777) != 0 && errno != EEXIST)
      return Failed(zob::ErrnoMessage("./" + rel));
    next = ::openat(up.fd.Get(), part.c_str(), kFolderFlags);
  }
  if (next < 0) return Failed(WhyNotThrough(up.fd.Get(), part, rel, errno));
  p.fd = FolderFd(next);
  Keep(rel, p.fd);
  return p;
}

// The leaf is neither opened nor checked, and is set even when fd is not open.
BeneathParent Beneath::Parent(const std::string& rel, bool create) {
  const size_t slash = rel.rfind('/');
  BeneathParent p = Folder(slash == std::string::npos ? "" : rel.substr(0, slash), create);
  p.leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
  return p;
}

}  // namespace zobtape
