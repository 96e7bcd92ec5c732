/*
 * Replaces a file in one step and reads files whole. WriteFileAtomic fills a temporary file, gives
 * it the target's permissions, flushes it and only then renames it. Failures before the rename
 * remove the temporary file and leave the target as it was.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zob {
namespace {
// "a.txt" gives ".", "/a" gives "/" and "/a/b" gives "/a".
std::string DirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
WriteError Fail(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}
}  // namespace

WriteError WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  struct stat old {};
  bool exists = ::stat(path.c_str(), &old) == 0;
  // It lies beside the target because rename cannot cross file systems; mkstemp writes the final
  // name into tmpl.
  std::string tmpl = path + ".XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return Fail("Cannot create a temporary file beside", path, errno);
  // The message is built before this runs, so close and unlink cannot disturb its errno.
  auto cleanup = [&](const WriteError& msg) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return msg;
  };
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return cleanup(Fail("Cannot write", path, errno));
    }
    // write may take only part of the data, so the loop goes on from there.
    p += n;
    left -= static_cast<size_t>(n);
  }
  // mkstemp creates the file for its owner alone, so the mode is set explicitly.
  mode_t m = exists ? (old.st_mode & 07777) : static_cast<mode_t>(mode);
  if (::fchmod(fd, m) != 0) return cleanup(Fail("Cannot set the permissions of", path, errno));
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* keep going: a user cannot give files away */ }
  }
  if (::fsync(fd) != 0) return cleanup(Fail("Cannot write", path, errno));
  // cleanup is not used here, since it would close the descriptor a second time.
  if (::close(fd) != 0) {
    ::unlink(tmpl.c_str());
    return Fail("Cannot write", path, errno);
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    return Fail("Cannot replace", path, err);
  }
  // Flushes the directory so that the rename itself survives a crash; failure here is not
  // reported.
  int dfd = ::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // A directory opens as a stream that reads as empty: it is no file.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

// True only for regular files; a directory gives false.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace zob
