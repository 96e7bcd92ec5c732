// The folders zob-tape writes in. It runs as root from a timer, so no
// other user may choose where a file it writes ends up: a folder is used
// only when no one but the user and root can change which folder its path
// names, or what a name inside it stands for (see CheckedFolder::Open), and
// every file is made relative to the opened folder, private (0600, folders
// 0700), without following a link and never over one that was there.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace zobtape {

class CheckedFolder {
 public:
  // The folder at path, made (0700) where it is missing when create says
  // so. Throws TapeError when it cannot be opened, or when a folder on the
  // way, or the folder itself, could let another user change what a path
  // below it names: one that belongs to another user (root excepted), or
  // that others may write in (a sticky folder such as /tmp is fine on the
  // way, not as the folder itself). Links on the way are followed only when
  // they belong to the user or root.
  static CheckedFolder Open(const std::string& path, bool create);
  // Nothing when the folder is not there.
  static std::optional<CheckedFolder> OpenIfThere(const std::string& path);
  // A folder that may be another user's (the folder of a drive being
  // backed up), opened as it is: what is made in it is made with the same
  // care, and what is read from it is read with ReadOwnFile.
  static CheckedFolder OpenAsItIs(const std::string& path);

  int Fd() const { return fd_.Get(); }
  const std::string& Path() const { return path_; }

  // A new file under name, 0600, open with flags (O_WRONLY, O_RDWR) and
  // O_CREAT|O_EXCL|O_NOFOLLOW: what was there under the name is removed
  // first when replace says so. Throws TapeError.
  zob::UniqueFd CreateFile(const std::string& name, int flags, bool replace) const;
  // A file that stays (a lock): opened when it is there and a regular file
  // of the user's, else made 0600. Throws TapeError.
  zob::UniqueFd OpenOrCreate(const std::string& name, int flags) const;
  // The file replaced whole: written under a temporary name, flushed,
  // renamed over name, the folder flushed. Throws TapeError. In a folder of
  // zob-tape's own (not one opened as it is) it first removes the
  // temporaries that writers killed before their rename left behind.
  void Replace(const std::string& name, std::string_view data) const;
  // The file under name when it is a regular file of the user's of at most
  // maxBytes, read without following a link and without waiting on a
  // FIFO; nothing otherwise.
  std::optional<std::string> ReadOwnFile(const std::string& name, size_t maxBytes) const;
  // A folder inside this one, checked the same way (made 0700 when missing
  // and create says so).
  CheckedFolder Sub(const std::string& name, bool create) const;
  // Takes group and others' access away from a folder of the user's, so
  // that what older versions left readable is no longer reachable.
  void MakePrivate() const;

 private:
  CheckedFolder(zob::UniqueFd fd, std::string path, bool own = true)
      : fd_(std::move(fd)), path_(std::move(path)), own_(own) {}
  friend class Replacement;
  zob::UniqueFd LockedTemporary(const std::string& name, std::string& tmp) const;
  void SweepTemporaries() const;
  zob::UniqueFd fd_;
  std::string path_;
  bool own_ = true;  // zob-tape's folder: everything named like its temporaries is its
};

// A file of a checked folder replaced whole, as CheckedFolder::Replace
// does, its bytes given a piece at a time (a list too long to hold): under
// a temporary name, locked so that no sweep takes it, renamed over its
// name by Commit. One dropped uncommitted takes its temporary with it.
class Replacement {
 public:
  // Throws TapeError.
  Replacement(const CheckedFolder& folder, const std::string& name);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  void Write(std::string_view bytes);  // throws TapeError
  void Commit();                       // throws TapeError

 private:
  void Flush();
  [[noreturn]] void Fail(const std::string& what, int err);
  const CheckedFolder& folder_;
  std::string name_, tmp_, buffer_;
  zob::UniqueFd fd_, lock_;
};

// For callers that hold a path: the folder of path checked, then the file
// made in it as CreateFile(..., replace = true) does.
zob::UniqueFd CreateFileAt(const std::string& path, int flags);
// The folder of path checked (made when missing), then the file replaced
// as CheckedFolder::Replace does.
void ReplaceFileAt(const std::string& path, std::string_view data);
// The folder checked and made where it is missing.
void MakeCheckedFolder(const std::string& path);

// A file of a cartridge (or of the state), opened for reading: only a
// regular file, without following a link at its name and without waiting
// on a FIFO. Nothing held, errno set (ELOOP for a link, EINVAL for what
// is not a regular file), otherwise.
zob::UniqueFd OpenMediaFile(const std::string& path);

// The folder part and the name of a path ("/a/b" -> "/a", "b").
std::pair<std::string, std::string> SplitPath(const std::string& path);

}  // namespace zobtape
