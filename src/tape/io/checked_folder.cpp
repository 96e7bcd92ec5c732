#include "tape/io/checked_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "base/unique_fd.h"
#include "tape/format/error.h"

namespace zobtape {

using zob::UniqueFd;

namespace {

constexpr int kMaxLinks = 40;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string Why(const std::string& what, const std::string& path, int err) {
  return zob::ErrnoMessage(what + " " + path, err);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::deque<std::string> NamesOf(const std::string& path) {
  std::deque<std::string> out;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(at, slash - at);
    if (!name.empty() && name != ".") out.push_back(std::move(name));
    at = slash + 1;
  }
  return out;
}

bool Trusted(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// A group no one but the user is in: the user's private group (named as
// the user, as umask 002 makes folders writable by it) lets no one else
// write.
bool OnlyTheUsersGroup(gid_t gid) {
  if (gid != ::getegid()) return false;
  std::vector<char> gbuf(16384), pbuf(16384);
  struct group gr {};
  struct group* group = nullptr;
  struct passwd pw {};
  struct passwd* me = nullptr;
  if (::getgrgid_r(gid, &gr, gbuf.data(), gbuf.size(), &group) != 0 || !group) return false;
  if (::getpwuid_r(::geteuid(), &pw, pbuf.data(), pbuf.size(), &me) != 0 || !me) return false;
  if (std::strcmp(group->gr_name, me->pw_name) != 0) return false;
  for (char** member = group->gr_mem; member && *member; ++member)
    if (std::strcmp(*member, me->pw_name) != 0) return false;
  return true;
}

// What the check has to guarantee: that the path, from "/" to the folder,
// and every name inside the folder, can be changed by no one but the user
// and root, so that a file made there is the file meant. A name can be
// renamed, removed or replaced only by whoever may write in its folder. In
// a folder only the user and root may write in, only they can; in a sticky
// folder others may write in (/tmp), a name can still be taken away only by
// its owner or the folder's, so the next folder on the way is safe as long
// as it is the user's or root's (which the next step checks). The folder
// written in must be closed to others all the same: in a sticky folder they
// could make a name first (a link where the next file is to be made).
std::optional<std::string> Unsafe(const struct stat& st, bool last) {
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (!Trusted(st.st_uid)) return "belongs to another user";
  mode_t writers = st.st_mode & (S_IWGRP | S_IWOTH);
  if ((writers & S_IWGRP) && OnlyTheUsersGroup(st.st_gid)) writers &= ~S_IWGRP;
  if (writers == 0) return std::nullopt;
  if (!last && (st.st_mode & S_ISVTX)) return std::nullopt;
  return "can be written by other users";
}

void Check(const UniqueFd& fd, const std::string& shown, bool last) {
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) throw TapeError(Why("cannot look at", shown, errno));
  if (auto why = Unsafe(st, last))
    throw TapeError("the folder " + shown + " " + *why + ": zob-tape does not use it");
}

std::string ReadLinkAt(int fd, const std::string& name, const std::string& shown) {
  std::string target(4096, '\0');
  ssize_t n = ::readlinkat(fd, name.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<size_t>(n) >= target.size())
    throw TapeError(Why("cannot read the link", shown, errno));
  target.resize(static_cast<size_t>(n));
  return target;
}

// The path from "/": a relative one from the current folder.
std::string AbsolutePath(const std::string& path) {
  if (path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) throw TapeError(Why("cannot tell the current folder for", path, errno));
  std::string full = std::string(cwd) + "/" + path;
  std::free(cwd);
  return full;
}

// "/", opened and checked: where a walk starts, and starts again after a
// link to a path from "/".
UniqueFd OpenRootChecked(bool last) {
  UniqueFd fd(::open("/", kFolderFlags));
  if (!fd) throw TapeError(Why("cannot open", "/", errno));
  Check(fd, "/", last);
  return fd;
}

// The folder name in fd (shown as here), made first when it is missing and
// create says so; nothing, errno set, when it cannot be opened.
UniqueFd OpenStep(const UniqueFd& fd, const std::string& name, const std::string& here, bool create) {
  UniqueFd next(::openat(fd.Get(), name.c_str(), kFolderFlags));
  if (!next && errno == ENOENT && create) {
    if (::mkdirat(fd.Get(), name.c_str(), 0700) != 0 && errno != EEXIST)
      throw TapeError(Why("cannot create", here, errno));
    next.Reset(::openat(fd.Get(), name.c_str(), kFolderFlags));
  }
  return next;
}

// The target of name in fd when it is a link, which is followed only when
// it is the user's or root's: a link is as safe as its owner, and in a
// folder checked so far only they could have put it there (in a sticky
// one, its owner). Nothing when it is no link.
std::optional<std::string> LinkTarget(const UniqueFd& fd, const std::string& name, const std::string& here,
                                      const std::string& path, int& links) {
  struct stat ls {};
  if (::fstatat(fd.Get(), name.c_str(), &ls, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(ls.st_mode))
    return std::nullopt;
  if (++links > kMaxLinks) throw TapeError("too many links on the way to " + path);
  if (!Trusted(ls.st_uid))
    throw TapeError("the link " + here + " belongs to another user: zob-tape does not follow it");
  return ReadLinkAt(fd.Get(), name, here);
}

// Opens the folder one name at a time from "/", each with O_NOFOLLOW and
// checked through its descriptor, so that what is checked is what is used.
// Holds nothing when a name is missing and create is false.
UniqueFd OpenWalking(const std::string& path, bool create) {
  if (path.empty()) throw TapeError("a folder without a name");
  std::deque<std::string> names = NamesOf(AbsolutePath(path));
  UniqueFd fd = OpenRootChecked(names.empty());
  std::string shown = "/";
  int links = 0;
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    const std::string here =
        name == ".." ? shown.substr(0, std::max<size_t>(1, shown.rfind('/'))) : Join(shown, name);
    UniqueFd next = OpenStep(fd, name, here, create);
    if (!next && (errno == ELOOP || errno == ENOTDIR)) {
      if (const auto target = LinkTarget(fd, name, here, path, links)) {
        std::deque<std::string> more = NamesOf(*target);
        names.insert(names.begin(), more.begin(), more.end());
        if (!target->empty() && (*target)[0] == '/') {
          fd = OpenRootChecked(names.empty());
          shown = "/";
        }
        continue;
      }
      errno = ENOTDIR;
    }
    if (!next) {
      if (errno == ENOENT && !create) return UniqueFd();
      throw TapeError(Why("cannot open", here, errno));
    }
    fd = std::move(next);
    shown = here;
    Check(fd, shown, names.empty());
  }
  return fd;
}

std::string RandomSuffix() {
  std::random_device rd;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
  return buf;
}

}  // namespace

CheckedFolder CheckedFolder::Open(const std::string& path, bool create) {
  UniqueFd fd = OpenWalking(path, create);
  if (!fd) throw TapeError(Why("cannot open", path, ENOENT));
  return CheckedFolder(std::move(fd), path);
}

std::optional<CheckedFolder> CheckedFolder::OpenIfThere(const std::string& path) {
  UniqueFd fd = OpenWalking(path, false);
  if (!fd) return std::nullopt;
  return CheckedFolder(std::move(fd), path);
}

CheckedFolder CheckedFolder::OpenAsItIs(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) throw TapeError(Why("cannot open", path, errno));
  return CheckedFolder(std::move(fd), path, false);
}

UniqueFd CheckedFolder::CreateFile(const std::string& name, int flags, bool replace) const {
  const std::string shown = Join(path_, name);
  struct stat st {};
  if (replace && ::fstatat(Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // Only a file or a link is made afresh, never a device or a folder.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      throw TapeError(shown + " is not a file: it is not replaced");
    if (::unlinkat(Fd(), name.c_str(), 0) != 0 && errno != ENOENT)
      throw TapeError(Why("cannot remove", shown, errno));
  }
  UniqueFd fd(::openat(Fd(), name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) throw TapeError(Why("cannot create", shown, errno));
  return fd;
}

UniqueFd CheckedFolder::OpenOrCreate(const std::string& name, int flags) const {
  const std::string shown = Join(path_, name);
  UniqueFd fd(::openat(Fd(), name.c_str(), flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) throw TapeError(Why("cannot open", shown, errno));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    throw TapeError(shown + " is not a file of zob-tape's: it is not used");
  return fd;
}

// A temporary of Replace: "NAME.<16 hex digits>.tmp".
bool IsTemporaryName(std::string_view n) {
  constexpr std::string_view kEnd = ".tmp";
  constexpr size_t kDigits = 16;
  if (n.size() < 1 + 1 + kDigits + kEnd.size() || !n.ends_with(kEnd)) return false;
  n.remove_suffix(kEnd.size());
  const std::string_view digits = n.substr(n.size() - kDigits);
  n.remove_suffix(kDigits);
  return n.ends_with('.') && digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A writer holds its temporary locked (flock) from before anyone can see
// it under its name until it has been renamed: a temporary that can be
// locked belongs to a writer that is gone.
UniqueFd CheckedFolder::LockedTemporary(const std::string& name, std::string& tmp) const {
  for (int tries = 0; tries < 8; ++tries) {
    tmp = name + "." + RandomSuffix() + ".tmp";
    UniqueFd fd = CreateFile(tmp, O_WRONLY, false);
    if (::flock(fd.Get(), LOCK_EX) != 0 && errno != ENOLCK && errno != EOPNOTSUPP) {
      const int err = errno;
      fd.Reset();
      ::unlinkat(Fd(), tmp.c_str(), 0);
      throw TapeError(Why("cannot lock", Join(path_, tmp), err));
    }
    // A sweep may have taken it between its making and the lock.
    struct stat mine {
    }, named{};
    if (::fstat(fd.Get(), &mine) == 0 && ::fstatat(Fd(), tmp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
      return fd;
  }
  throw TapeError(Why("cannot create a temporary file in", path_, EEXIST));
}

// Removes the temporaries of writers that were killed before their rename:
// only files of the user's, named as Replace names them, that no writer
// holds.
void CheckedFolder::SweepTemporaries() const {
  UniqueFd dirFd(::openat(Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd) return;
  DIR* d = ::fdopendir(dirFd.Get());
  if (!d) return;
  (void)dirFd.Release();  // the stream's now, closed with it
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (IsTemporaryName(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  for (const std::string& n : names) {
    const UniqueFd fd(::openat(Fd(), n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    struct stat held {
    }, named{};
    if (::fstat(fd.Get(), &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(Fd(), n.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlinkat(Fd(), n.c_str(), 0);  // best effort: the next sweep tries again
  }
}

void CheckedFolder::Replace(const std::string& name, std::string_view data) const {
  Replacement r(*this, name);
  r.Write(data);
  r.Commit();
}

namespace {

// Written to the temporary in pieces of about this size.
constexpr size_t kReplacementBuffer = 1 << 20;

}  // namespace

Replacement::Replacement(const CheckedFolder& folder, const std::string& name)
    : folder_(folder), name_(name) {
  if (folder_.own_) folder_.SweepTemporaries();
  fd_ = folder_.LockedTemporary(name_, tmp_);
  // The lock stays held through this second descriptor until the rename.
  lock_ = UniqueFd(::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0));
  if (!lock_) Fail("cannot write", errno);
}

Replacement::~Replacement() {
  if (tmp_.empty()) return;
  // The temporary goes before the lock does, so no sweep takes it first.
  fd_.Reset();
  ::unlinkat(folder_.Fd(), tmp_.c_str(), 0);
  lock_.Reset();
}

void Replacement::Fail(const std::string& what, int err) {
  fd_.Reset();
  ::unlinkat(folder_.Fd(), tmp_.c_str(), 0);
  tmp_.clear();
  lock_.Reset();
  throw TapeError(Why(what, Join(folder_.Path(), name_), err));
}

void Replacement::Flush() {
  if (!zob::WriteAll(fd_.Get(), buffer_)) Fail("cannot write", errno);
  buffer_.clear();
}

void Replacement::Write(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= kReplacementBuffer) Flush();
}

void Replacement::Commit() {
  Flush();
  if (::fsync(fd_.Get()) != 0) Fail("cannot write to disk", errno);
  if (!fd_.Close()) Fail("cannot write", errno);
  CrashPoint("temporary-written", name_);
  if (::renameat(folder_.Fd(), tmp_.c_str(), folder_.Fd(), name_.c_str()) != 0) Fail("cannot replace", errno);
  tmp_.clear();
  lock_.Reset();
  if (::fsync(folder_.Fd()) != 0) throw TapeError(Why("cannot write to disk", folder_.Path(), errno));
}

std::optional<std::string> CheckedFolder::ReadOwnFile(const std::string& name, size_t maxBytes) const {
  const UniqueFd fd(::openat(Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      static_cast<uint64_t>(st.st_size) <= maxBytes) {
    std::string text;
    char buf[65536];
    while (true) {
      ssize_t n = ::read(fd.Get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || text.size() + static_cast<size_t>(n) > maxBytes) {
        if (n == 0) out = std::move(text);
        break;
      }
      text.append(buf, static_cast<size_t>(n));
    }
  }
  return out;
}

CheckedFolder CheckedFolder::Sub(const std::string& name, bool create) const {
  const std::string shown = Join(path_, name);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    throw TapeError("not a folder's name: " + shown);
  UniqueFd fd(::openat(Fd(), name.c_str(), kFolderFlags));
  if (!fd && errno == ENOENT && create) {
    if (::mkdirat(Fd(), name.c_str(), 0700) != 0 && errno != EEXIST)
      throw TapeError(Why("cannot create", shown, errno));
    fd.Reset(::openat(Fd(), name.c_str(), kFolderFlags));
  }
  if (!fd) throw TapeError(Why("cannot open", shown, errno));
  Check(fd, shown, true);
  return CheckedFolder(std::move(fd), shown);
}

void CheckedFolder::MakePrivate() const {
  struct stat st {};
  if (::fstat(Fd(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return;
  if (::fchmod(Fd(), st.st_mode & 07700) != 0) throw TapeError(Why("cannot make private", path_, errno));
}

UniqueFd OpenMediaFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fd;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fd.Reset();
    errno = EINVAL;
    return fd;
  }
  // Reads of a regular file never wait; the flag is dropped all the same.
  (void)::fcntl(fd.Get(), F_SETFL, O_RDONLY);
  return fd;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

UniqueFd CreateFileAt(const std::string& path, int flags) {
  auto [folder, name] = SplitPath(path);
  return CheckedFolder::Open(folder, false).CreateFile(name, flags, true);
}

void ReplaceFileAt(const std::string& path, std::string_view data) {
  auto [folder, name] = SplitPath(path);
  CheckedFolder::Open(folder, false).Replace(name, data);
}

void MakeCheckedFolder(const std::string& path) { CheckedFolder::Open(path, true); }

}  // namespace zobtape
