#include "tape/io/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"
#include "tape/format/error.h"

namespace zobtape {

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

// Why a part of a path cannot be gone through.
std::string WhyNotThrough(int at, const std::string& part, const std::string& shown, int error) {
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

}  // namespace

Beneath::Beneath(const std::string& root) : root_(::open(root.c_str(), kFolderFlags)), path_(root) {
  if (!root_) throw TapeError(zob::ErrnoMessage("cannot open " + root));
}

BeneathParent Beneath::Folder(const std::string& rel, bool create) {
  BeneathParent p;
  p.fd = UniqueFd(::dup(root_.Get()));
  if (!p.fd) return Failed(zob::ErrnoMessage(path_));
  std::string shown;
  size_t at = 0;
  while (at < rel.size()) {
    size_t slash = rel.find('/', at);
    if (slash == std::string::npos) slash = rel.size();
    const std::string part = rel.substr(at, slash - at);
    shown = rel.substr(0, slash);
    at = slash + 1;
    int next = ::openat(p.fd.Get(), part.c_str(), kFolderFlags);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(p.fd.Get(), part.c_str(), 0777) != 0 && errno != EEXIST)
        return Failed(zob::ErrnoMessage("./" + shown));
      next = ::openat(p.fd.Get(), part.c_str(), kFolderFlags);
    }
    if (next < 0) return Failed(WhyNotThrough(p.fd.Get(), part, shown, errno));
    p.fd = UniqueFd(next);
  }
  return p;
}

BeneathParent Beneath::Parent(const std::string& rel, bool create) {
  const size_t slash = rel.rfind('/');
  BeneathParent p = Folder(slash == std::string::npos ? "" : rel.substr(0, slash), create);
  p.leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
  return p;
}

}  // namespace zobtape
