// Paths beneath a folder reached without following a symbolic link in any
// of their parts, so that whatever a restore finds or was given as a name,
// it writes only beneath its target. Each part is opened relative to the
// one before it with O_NOFOLLOW; ".." is refused.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace zobtape {

using zob::UniqueFd;

// A member's path as the parts beneath the folder: "./a/b/" -> "a/b";
// "./" and "." -> "" (the folder itself); nothing for a path with "..".
std::optional<std::string> RelativeBeneath(std::string_view memberPath);

// The folder a relative path ends in (its leaf), opened beneath root.
struct BeneathParent {
  UniqueFd fd;       // the folder holding the leaf; closed on failure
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

 private:
  UniqueFd root_;
  std::string path_;
};

}  // namespace zobtape
