// The preload library: presents DIR/nst0 and DIR/st0 of the emulated drive
// named by ZOB_TAPE_EMULATOR as character devices, and serves their opens,
// reads, writes, ioctls and closes from the drive folder (drive.h). Every
// other file passes straight to the C library.
// The wrappers below define open and friends themselves.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/mtio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "tape_emulator/drive.h"

namespace {

// Size of gFds and the limit on device descriptors. HandleOf finds nothing for a number of 4096 or
// more, so OpenDevice refuses such a descriptor with EMFILE instead of handing out one that later
// calls would take for an ordinary file.
constexpr int kMaxFds = 4096;
constexpr unsigned kStMajor = 9;
constexpr unsigned kNoRewindMinor = 128;

// One successful open of a device, shared by all descriptors duplicated from it. refs counts those
// descriptors: an open gives 1, a dup makes it 2, the first close brings it back to 1 and the tape
// stays open, and the second reaches 0 and closes the drive.
struct Handle {
  tapeemu::Drive* drive = nullptr;
  int refs = 0;
  bool rewinding = false;
};

// Held while entries of gFds or reference counts change and while a drive operation runs. It is
// not recursive, so code running under it must not reach the close or dup wrappers, which lock it
// again.
std::mutex gMutex;
Handle* gFds[kMaxFds];

struct Devices {
  bool ready = false;
  std::string dir;
  dev_t dev[2] = {0, 0};
  ino_t ino[2] = {0, 0};
};

// Asks the kernel directly, because the stat wrappers below would call DeviceOf and so Known,
// re-entering Known while its static is still being initialised. They would also report a
// placeholder as a character device, which DeviceOf does not match.
int RawStat(int dirfd, const char* path, struct stat* st, int flags) {
  return static_cast<int>(syscall(SYS_newfstatat, dirfd, path, st, flags));
}

// Works out the drive folder and the identity of both placeholders on first use and keeps them for
// the life of the process; a later change of the variable or a replaced placeholder goes
// unnoticed. With the variable unset or empty, or either placeholder missing, ready stays false
// and every path goes to the C library.
const Devices& Known() {
  static Devices d = [] {
    Devices k;
    const char* dir = std::getenv("ZOB_TAPE_EMULATOR");
    if (!dir || !*dir) return k;
    k.dir = dir;
    const char* names[2] = {"/nst0", "/st0"};
    for (int i = 0; i < 2; ++i) {
      struct stat st {};
      if (RawStat(AT_FDCWD, (k.dir + names[i]).c_str(), &st, 0) != 0) return k;
      k.dev[i] = st.st_dev;
      k.ino[i] = st.st_ino;
    }
    k.ready = true;
    return k;
  }();
  return d;
}

// 0: the non-rewinding device, 1: the rewinding one, -1: not the drive.
int DeviceOf(const struct stat& st) {
  const Devices& k = Known();
  // The placeholders are regular files on disk, so other types are ruled out first. Comparing
  // device and inode rather than names lets relative paths and links to a placeholder match too.
  if (!k.ready || !S_ISREG(st.st_mode)) return -1;
  for (int i = 0; i < 2; ++i)
    if (st.st_dev == k.dev[i] && st.st_ino == k.ino[i]) return i;
  return -1;
}

// Follows symbolic links, as flags are 0. A null path or a failed stat gives -1, which leaves it
// to the real call to report the error.
int DeviceAt(int dirfd, const char* path) {
  if (!path || !Known().ready) return -1;
  struct stat st {};
  if (RawStat(dirfd, path, &st, 0) != 0) return -1;
  return DeviceOf(st);
}

void AsDevice(struct stat* st, int which) {
  // Only the file type changes and the permission bits stay: a regular file of mode 0644 becomes a
  // character device of mode 0644. Device 0 gets number 9:128 and device 1 gets 9:0.
  st->st_mode = S_IFCHR | (st->st_mode & 07777);
  st->st_rdev = makedev(kStMajor, which == 0 ? kNoRewindMinor : 0);
  st->st_size = 0;
  st->st_blocks = 0;
}

// Null means "not the tape": negative numbers, numbers past the table and ordinary files all end
// up there, and the wrappers then pass the call on.
Handle* HandleOf(int fd) {
  if (fd < 0 || fd >= kMaxFds) return nullptr;
  return gFds[fd];
}

template <typename F>
F Real(const char* name) {
  // RTLD_NEXT searches the libraries loaded after this one. Calling the function by its plain name
  // would come straight back to the wrapper. F has to match the real signature, as the cast checks
  // nothing.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int Fail(int err) {
  errno = err;
  return -1;
}

// Opens the emulated drive first and takes a descriptor second, so a refused open uses up no
// number. The descriptor comes from a direct system call, since the open wrapper would recognise
// the placeholder and land here again. The drive reports failures as negative errno values, which
// Fail turns into -1 and errno.
int OpenDevice(int which, int flags) {
  const Devices& k = Known();
  auto* drive = new tapeemu::Drive(k.dir);
  if (!drive->Begin()) {
    delete drive;
    return Fail(EIO);
  }
  // O_RDONLY is 0 and cannot be tested as a bit, so the access mode is masked out and compared.
  // Both O_WRONLY and O_RDWR count as writing.
  const bool forWrite = (flags & O_ACCMODE) != O_RDONLY;
  int rc = drive->Open(forWrite, which == 1);
  if (rc == 0) drive->Save();
  drive->End();
  if (rc < 0) {
    delete drive;
    return Fail(-rc);
  }
  // A real descriptor stands for the device, so that its number is the
  // process's own; it is the placeholder file, read-only.
  int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, (k.dir + (which == 0 ? "/nst0" : "/st0")).c_str(),
                                    O_RDONLY | O_CLOEXEC, 0));
  if (fd < 0 || fd >= kMaxFds) {
    // errno is taken before the close below can overwrite it.
    int err = fd < 0 ? errno : EMFILE;
    if (fd >= 0) syscall(SYS_close, fd);
    // The successful open has already been saved, so it is undone with a close and a second save
    // before the error is returned.
    drive->Begin();
    drive->Close();
    drive->Save();
    drive->End();
    delete drive;
    return Fail(err);
  }
  std::lock_guard<std::mutex> g(gMutex);
  gFds[fd] = new Handle{drive, 1, which == 1};
  return fd;
}

// Drops one reference; the caller holds gMutex and must not use h afterwards, as the last
// reference frees it. fork copies the table and the counts, so a child can reach 0 while its
// parent still has the tape open.
void Release(Handle* h) {
  if (--h->refs > 0) return;
  // A child that closes what it inherited before it runs a program leaves
  // the drive to its parent.
  if (h->drive->Begin()) {
    if (h->drive->state().openPid == ::getpid()) {
      h->drive->Close();
      h->drive->Save();
    }
    h->drive->End();
  }
  delete h->drive;
  delete h;
}

// Records that newfd, already created by the real call, now refers to whatever oldfd does. dup2
// and dup3 close their target without passing through the close wrapper, so a tape handle at newfd
// is released here. With an ordinary file put over a tape descriptor, h is null: the old handle
// goes, the entry becomes null and later reads reach the C library.
int Dup(int oldfd, int newfd) {
  std::lock_guard<std::mutex> g(gMutex);
  Handle* h = HandleOf(oldfd);
  if (newfd < 0 || newfd >= kMaxFds) return newfd;
  if (Handle* old = gFds[newfd]; old && old != h) Release(old);
  gFds[newfd] = h;
  if (h) ++h->refs;
  return newfd;
}

// Runs one operation on the drive under the lock, between Begin and End. Save follows whatever f
// returns, so an operation that reports an error still has its effects on the drive's state saved.
template <typename F>
auto WithDrive(Handle* h, F f) {
  std::lock_guard<std::mutex> g(gMutex);
  h->drive->Begin();
  auto r = f(*h->drive);
  h->drive->Save();
  h->drive->End();
  return r;
}

int OpenAt(int dirfd, const char* path, int flags, mode_t mode, const char* realName) {
  int which = DeviceAt(dirfd, path);
  if (which >= 0) return OpenDevice(which, flags);
  using Fn = int (*)(int, const char*, int, ...);
  static Fn real = Real<Fn>(realName);
  return real(dirfd, path, flags, mode);
}

int OpenPath(const char* path, int flags, mode_t mode, const char* realName) {
  int which = DeviceAt(AT_FDCWD, path);
  if (which >= 0) return OpenDevice(which, flags);
  using Fn = int (*)(const char*, int, ...);
  Fn real = Real<Fn>(realName);
  return real(path, flags, mode);
}

mode_t ModeArg(int flags, va_list ap) {
  // The mode argument exists only with O_CREAT or O_TMPFILE, and reading it otherwise is
  // undefined. O_TMPFILE contains the O_DIRECTORY bit, so it is compared as a whole: O_DIRECTORY
  // alone gives a nonzero mask but is not equal, and the mode is 0.
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  static auto* name = "open";
  return OpenPath(path, flags, mode, name);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenPath(path, flags, mode, "open64");
}

// Programs built with _FORTIFY_SOURCE may call these entry points in place of open, and would
// otherwise miss the emulated drive. They carry no mode.
int __open_2(const char* path, int flags) { return OpenPath(path, flags, 0, "open"); }
int __open64_2(const char* path, int flags) { return OpenPath(path, flags, 0, "open64"); }

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenAt(dirfd, path, flags, mode, "openat");
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenAt(dirfd, path, flags, mode, "openat64");
}

int __openat_2(int dirfd, const char* path, int flags) { return OpenAt(dirfd, path, flags, 0, "openat"); }
int __openat64_2(int dirfd, const char* path, int flags) { return OpenAt(dirfd, path, flags, 0, "openat64"); }

int creat(const char* path, mode_t mode) {
  // On a device only the access mode counts, so this opens the tape for writing; O_TRUNC never
  // reaches the placeholder.
  return OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC, mode, "open");
}
int creat64(const char* path, mode_t mode) {
  return OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC, mode, "open64");
}

int close(int fd) {
  static auto real = Real<int (*)(int)>("close");
  Handle* h = nullptr;
  {
    std::lock_guard<std::mutex> g(gMutex);
    h = HandleOf(fd);
    if (h) {
      // The entry is cleared before the real close. Once that frees the number, another thread's
      // open may receive it, and clearing afterwards would wipe out the new entry.
      gFds[fd] = nullptr;
      Release(h);
    }
  }
  return real(fd);
}

ssize_t read(int fd, void* buf, size_t n) {
  static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
  Handle* h = HandleOf(fd);
  if (!h) return real(fd, buf, n);
  ssize_t r = WithDrive(h, [&](tapeemu::Drive& d) { return d.Read(buf, n); });
  if (r < 0) return Fail(static_cast<int>(-r));
  return r;
}

ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  Handle* h = HandleOf(fd);
  if (!h) return real(fd, buf, n);
  ssize_t r = WithDrive(h, [&](tapeemu::Drive& d) { return d.Write(buf, n); });
  if (r < 0) return Fail(static_cast<int>(-r));
  return r;
}

// A tape has no file position: seeking does nothing and reports 0.
off_t lseek(int fd, off_t offset, int whence) {
  static auto real = Real<off_t (*)(int, off_t, int)>("lseek");
  if (HandleOf(fd)) return 0;
  return real(fd, offset, whence);
}
off64_t lseek64(int fd, off64_t offset, int whence) {
  static auto real = Real<off64_t (*)(int, off64_t, int)>("lseek64");
  if (HandleOf(fd)) return 0;
  return real(fd, offset, whence);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  static auto real = Real<int (*)(int, unsigned long, void*)>("ioctl");
  Handle* h = HandleOf(fd);
  if (!h) return real(fd, request, arg);
  int rc = WithDrive(h, [&](tapeemu::Drive& d) -> int {
    if (request == MTIOCTOP) {
      auto* op = static_cast<struct mtop*>(arg);
      return d.Operation(op->mt_op, op->mt_count);
    }
    if (request == MTIOCGET) {
      d.Status(static_cast<struct mtget*>(arg));
      return 0;
    }
    if (request == MTIOCPOS) {
      // loaded is the slot number of the cartridge, and 0 means an empty drive, which has no
      // position to report.
      if (d.state().loaded == 0) return -ENOMEDIUM;
      static_cast<struct mtpos*>(arg)->mt_blkno = d.Position();
      return 0;
    }
    // The usual answer for a request that a device does not know.
    return -ENOTTY;
  });
  if (rc < 0) return Fail(-rc);
  return rc;
}

int dup(int fd) {
  static auto real = Real<int (*)(int)>("dup");
  int n = real(fd);
  return n >= 0 && HandleOf(fd) ? Dup(fd, n) : n;
}

int dup2(int fd, int to) {
  static auto real = Real<int (*)(int, int)>("dup2");
  int n = real(fd, to);
  // dup2 onto the same number changes nothing, so counting it would leave a reference that no
  // close drops. Otherwise Dup runs even when fd is an ordinary file, because the target may have
  // been a tape.
  return n >= 0 && fd != to ? Dup(fd, n) : n;
}

int dup3(int fd, int to, int flags) {
  static auto real = Real<int (*)(int, int, int)>("dup3");
  int n = real(fd, to, flags);
  // Equal numbers need no test here: dup3 fails on them.
  return n >= 0 ? Dup(fd, n) : n;
}

static int Fcntl(const char* name, int fd, int cmd, va_list ap) {
  void* arg = va_arg(ap, void*);
  auto real = Real<int (*)(int, int, void*)>(name);
  int n = real(fd, cmd, arg);
  // Only these two commands return a new descriptor. Other results are not descriptor numbers: an
  // F_GETFD on a tape that returns 1 would otherwise put the tape's handle in the entry of
  // descriptor 1.
  if (n >= 0 && (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) && HandleOf(fd)) return Dup(fd, n);
  return n;
}

int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  int n = Fcntl("fcntl", fd, cmd, ap);
  va_end(ap);
  return n;
}

int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  int n = Fcntl("fcntl64", fd, cmd, ap);
  va_end(ap);
  return n;
}

// The stat family: the placeholders are character devices of the st
// driver's major number.
int fstat(int fd, struct stat* st) {
  static auto real = Real<int (*)(int, struct stat*)>("fstat");
  int rc = real(fd, st);
  // The real call sees the regular placeholder file; the handle tells which of the two devices was
  // opened.
  if (rc == 0 && HandleOf(fd)) AsDevice(st, HandleOf(fd)->rewinding ? 1 : 0);
  return rc;
}
// The cast relies on both structures having the same layout, as they do on 64-bit Linux.
int fstat64(int fd, struct stat64* st) { return fstat(fd, reinterpret_cast<struct stat*>(st)); }

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  static auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
  int rc = real(dirfd, path, st, flags);
  if (rc == 0) {
    // With AT_SYMLINK_NOFOLLOW, a link to a placeholder is reported as the link itself; it is no
    // regular file, so it is left as it is.
    int which = DeviceOf(*st);
    if (which >= 0) AsDevice(st, which);
  }
  return rc;
}
int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
  return fstatat(dirfd, path, reinterpret_cast<struct stat*>(st), flags);
}
int stat(const char* path, struct stat* st) { return fstatat(AT_FDCWD, path, st, 0); }
int stat64(const char* path, struct stat64* st) { return fstatat64(AT_FDCWD, path, st, 0); }
int lstat(const char* path, struct stat* st) { return fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW); }
int lstat64(const char* path, struct stat64* st) {
  return fstatat64(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}

int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) {
  static auto real = Real<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
  int rc = real(dirfd, path, flags, mask, out);
  if (rc != 0) return rc;
  // Carries just the three fields that DeviceOf compares; the caller's structure is changed
  // directly below.
  struct stat st {};
  st.st_mode = out->stx_mode;
  st.st_dev = makedev(out->stx_dev_major, out->stx_dev_minor);
  st.st_ino = out->stx_ino;
  // An empty path with AT_EMPTY_PATH names dirfd itself: the placeholder
  // behind a device descriptor matches by its inode too.
  int which = DeviceOf(st);
  if (which >= 0) {
    out->stx_mode = static_cast<uint16_t>(S_IFCHR | (out->stx_mode & 07777));
    out->stx_rdev_major = kStMajor;
    out->stx_rdev_minor = which == 0 ? kNoRewindMinor : 0;
    out->stx_size = 0;
    out->stx_blocks = 0;
  }
  return rc;
}

}  // extern "C"
