/*
 * Reads and writes files through raw descriptors and reports failures as text or as a missing
 * result. WriteFileAtomic and WriteNewFileAtomic both go through Replace, which fills a temporary
 * file beside the target and renames it into place; they differ only in whether the old file's
 * mode and owner are carried over. AppendToOwnFile and ReadOwnFile open first and examine the open
 * descriptor, so the file they check is the one they use.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zob {
namespace {
// The folder to flush after a rename: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".",
// since an empty name could not be opened.
std::string DirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
WriteError Fail(const std::string& what, const std::string& path, int err) {
  return ErrnoMessage(what + " " + path, err);
}
}  // namespace

WriteError AppendToOwnFile(const std::string& path, std::string_view data) {
  // Non-blocking, so that a FIFO planted at path cannot hold the open.
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) {
    // Kept at once, because building a message may change errno.
    const int err = errno;
    if (err == ELOOP) return path + " is a link: it is not written through";
    if (err == ENXIO) return path + " is not a regular file";  // a FIFO or socket nobody reads
    return Fail("Cannot open", path, err);
  }
  struct stat st {};
  // The first refusal stands, and nothing is written before the last branch. There F_SETFL
  // replaces the flags, so O_NONBLOCK goes and O_APPEND has to be named again to stay.
  WriteError refusal;
  if (::fstat(fd.Get(), &st) != 0) {
    refusal = Fail("Cannot examine", path, errno);
  } else if (!S_ISREG(st.st_mode)) {
    refusal = path + " is not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    refusal = path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  } else if (::fcntl(fd.Get(), F_SETFL, O_WRONLY | O_APPEND) != 0 || !WriteAll(fd.Get(), data)) {
    refusal = Fail("Cannot write", path, errno);
  }
  // Closing can report a write error too, but an earlier refusal is kept as the cause.
  if (!fd.Close() && !refusal) refusal = Fail("Cannot write", path, errno);
  return refusal;
}

OwnFile ReadOwnFile(const std::string& path, size_t maxBytes) {
  OwnFile file;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    // Nothing at path is no refusal: missing is set and refusal stays empty, so the caller can
    // tell the two apart.
    file.missing = errno == ENOENT;
    if (!file.missing) file.refusal = errno == ELOOP ? path + " is a link" : ErrnoMessage(path);
    return file;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    file.refusal = ErrnoMessage(path);
  } else if (!S_ISREG(st.st_mode)) {
    file.refusal = path + " is not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    file.refusal = path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  } else if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
    file.refusal = path + " is longer than " + std::to_string(maxBytes) + " bytes";
  } else {
    std::string text;
    char buf[65536];
    ssize_t n;
    // An interrupted read is tried again. The size is tested after each piece because the file may
    // have grown since fstat, so text never passes maxBytes by more than one buffer.
    while ((n = ::read(fd.Get(), buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) text.append(buf, static_cast<size_t>(n));
      if (text.size() > maxBytes) break;  // grown while read
    }
    if (n < 0) {
      file.refusal = ErrnoMessage(path);
    } else if (text.size() > maxBytes) {
      file.refusal = path + " is longer than " + std::to_string(maxBytes) + " bytes";
    } else {
      file.text = std::move(text);
    }
  }
  return file;
}

namespace {

WriteError Replace(const std::string& path, std::string_view data, unsigned mode, bool keepOld) {
  // What is at path itself: a link's target lends neither mode nor owner.
  struct stat old {};
  // Without keepOld this stays false, and the old file's mode and owner are never used.
  bool exists = keepOld && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // It has to be in the same folder, as rename cannot cross file systems. mkstemp fills in the
  // X's, so tmpl then holds the real name.
  std::string tmpl = path + ".XXXXXX";
  UniqueFd fd(::mkstemp(tmpl.data()));
  if (!fd) return Fail("Cannot create a temporary file beside", path, errno);
  // The message is an argument, so it is made from errno before the close and the unlink can
  // change it.
  auto cleanup = [&](const WriteError& msg) {
    fd.Reset();
    ::unlink(tmpl.c_str());
    return msg;
  };
  if (!WriteAll(fd.Get(), data)) return cleanup(Fail("Cannot write", path, errno));
  // mkstemp makes the file with mode 0600, so the mode must be set; fchmod is not cut down by the
  // umask.
  mode_t m = exists ? (old.st_mode & 07777) : static_cast<mode_t>(mode);
  if (::fchmod(fd.Get(), m) != 0) return cleanup(Fail("Cannot set the permissions of", path, errno));
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    if (::fchown(fd.Get(), old.st_uid, old.st_gid) != 0) { /* keep going: a user cannot give files away */
    }
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on a
  // partial file.
  if (::fsync(fd.Get()) != 0) return cleanup(Fail("Cannot write", path, errno));
  if (!fd.Close()) return cleanup(Fail("Cannot write", path, errno));
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    return Fail("Cannot replace", path, err);
  }
  // Flushes the folder entry, so that the rename itself outlasts a crash. A failure is not
  // reported, as the new file is already in place.
  if (const UniqueFd dir(::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
    ::fsync(dir.Get());
  return std::nullopt;
}

}  // namespace

WriteError WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  return Replace(path, data, mode, true);
}

WriteError WriteNewFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  return Replace(path, data, mode, false);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Plain reads, no stream: a read needs one descriptor and nothing more.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  // A directory is no file.
  if (::fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

// Follows links, unlike IsOwnRegularFile: a link to a regular file counts here.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsOwnRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace zob
