// Paths beneath a folder reached without following a symbolic link in any
// of their parts, so that whatever a restore finds or was given as a name,
// it writes only beneath its target. Each part is opened relative to the
// one before it with O_NOFOLLOW; ".." is refused.
//
// The folders opened are kept open (the most recently used few), so that a
// restore of many files in one folder opens that folder once, not once a
// file. What a restore itself renames or removes it forgets first.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"

namespace zobtape {

using zob::UniqueFd;

// A member's path as the parts beneath the folder: "./a/b/" -> "a/b";
// "./" and "." -> "" (the folder itself); nothing for a path with "..".
std::optional<std::string> RelativeBeneath(std::string_view memberPath);

// An open folder, shared with the cache of its Beneath: it stays open for
// whoever holds it when the cache lets go of it.
class FolderFd {
 public:
  FolderFd() = default;
  explicit FolderFd(int fd) : fd_(std::make_shared<const UniqueFd>(fd)) {}
  int Get() const { return fd_ ? fd_->Get() : -1; }
  explicit operator bool() const { return fd_ && *fd_; }

 private:
  std::shared_ptr<const UniqueFd> fd_;
};

// The folder a relative path ends in (its leaf), opened beneath root.
struct BeneathParent {
  FolderFd fd;       // the folder holding the leaf; closed on failure
  std::string leaf;  // "" for the root itself
  std::string why;   // when fd is not open: "./a is a symbolic link", ...
};

class Beneath {
 public:
  // Throws TapeError when root cannot be opened as a folder.
  explicit Beneath(const std::string& root);
  int Fd() const { return root_.Get(); }
  const std::string& Root() const { return path_; }
  // The folder that holds rel's leaf; the folders on the way that are
  // missing are made (as tar makes them: the umask decides their mode) when create.
  BeneathParent Parent(const std::string& rel, bool create);
  // rel itself opened as a folder (no link followed); closed with why.
  BeneathParent Folder(const std::string& rel, bool create);
  // rel is renamed or removed: it and what lies beneath it are opened
  // afresh when next asked for.
  void Forget(const std::string& rel);

 private:
  struct Open {
    std::string rel;
    FolderFd fd;
    uint64_t used = 0;
  };
  FolderFd Cached(const std::string& rel);
  void Keep(const std::string& rel, const FolderFd& fd);
  FolderFd root_;
  std::string path_;
  std::vector<Open> open_;
  uint64_t uses_ = 0;
};

}  // namespace zobtape
