// Paths beneath a folder reached without following a symbolic link in any
// of their parts, so that whatever a restore finds or was given as a name,
// it writes only beneath its target. Each part is opened relative to the
// one before it with O_NOFOLLOW; ".." is refused.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zobtape {

// An open descriptor, closed with its holder.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd();
  OwnedFd(OwnedFd&& o) noexcept : fd_(o.Release()) {}
  OwnedFd& operator=(OwnedFd&& o) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// A member's path as the parts beneath the folder: "./a/b/" -> "a/b";
// "./" and "." -> "" (the folder itself); nothing for a path with "..".
std::optional<std::string> RelativeBeneath(std::string_view memberPath);

// The folder a relative path ends in (its leaf), opened beneath root.
struct BeneathParent {
  OwnedFd fd;         // the folder holding the leaf; closed on failure
  std::string leaf;   // "" for the root itself
  std::string why;    // when fd is not open: "./a is a symbolic link", ...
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
  OwnedFd root_;
  std::string path_;
};

}  // namespace zobtape
