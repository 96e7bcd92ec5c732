/*
 * Emulates a tape drive over one frame file per changer slot, with its state in a text file that
 * separate processes share. A caller brackets its work: Begin takes the lock, reads the state and
 * opens the loaded slot's file; operations change state_ in memory; Save writes it back and End
 * lets the next process in. Reading, writing and spacing walk from frame to frame and move pos,
 * fileno, blkno and logical together. A successful Write leaves a filemark due, which
 * FinishWriting puts down before spacing, rewinding or closing, because WriteFrames cuts the tape
 * at the current position.
 */
#include "tape_emulator/drive.h"

#include <fcntl.h>
#include <linux/mtio.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace tapeemu {
namespace {

constexpr uint32_t kFilemark = 0x80000000u;
constexpr uint32_t kLengthMask = 0x7fffffffu;
// A record of 10 bytes thus takes 18 bytes of the file, and a filemark 8.
constexpr uint64_t kFrameBytes = 8;  // header and trailer

// Close-on-exec keeps a program started by this process from inheriting the lock's descriptor, and
// with it a share in the lock.
int SysOpen(const std::string& path, int flags, mode_t mode = 0600) {
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path.c_str(), flags | O_CLOEXEC, mode));
}
void SysClose(int fd) {
  if (fd >= 0) syscall(SYS_close, fd);
}
uint64_t SysSize(int fd) {
  struct stat st {};
  if (syscall(SYS_fstat, fd, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

// Goes on after short reads and interrupts. Reaching the end of the file before n bytes is a
// failure, so a true result means the buffer is full.
bool PreadAll(int fd, void* buf, size_t n, uint64_t at) {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    at += static_cast<uint64_t>(r);
  }
  return true;
}

bool PwriteAll(int fd, const void* buf, size_t n, uint64_t at) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t r = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    at += static_cast<uint64_t>(r);
  }
  return true;
}

// A process that has ended holds nothing, even while nobody has reaped it
// (its descriptors were closed when it died).
bool Alive(pid_t pid) {
  // Signal 0 sends nothing and tests whether the process exists; EPERM means it does, under
  // another user.
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
  auto stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  // The program name stands in parentheses and may hold blanks or parentheses itself, so the
  // search is for the last one. In "7 (a b) S 1" it is at 6 and the state letter at 8.
  const size_t paren = stat->rfind(')');
  return paren == std::string::npos || paren + 2 >= stat->size() || (*stat)[paren + 2] != 'Z';
}

// Reads key and number pairs and gives the first match. The scan ends at the first pair that does
// not parse, so a key without a number hides those after it; trailing padding ends it too.
long Number(const std::string& text, const std::string& key, long fallback) {
  std::istringstream in(text);
  std::string k;
  long long v = 0;
  while (in >> k >> v)
    if (k == key) return static_cast<long>(v);
  return fallback;
}

}  // namespace

std::optional<std::string> ReadText(const std::string& path) {
  int fd = SysOpen(path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  uint64_t at = 0;
  // Reads until nothing more comes instead of asking for the size, since files under /proc report
  // a size of 0.
  while (true) {
    ssize_t r = ::pread(fd, buf, sizeof buf, static_cast<off_t>(at));
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
    at += static_cast<uint64_t>(r);
  }
  SysClose(fd);
  return out;
}

bool WriteText(const std::string& path, const std::string& text) {
  // Renaming a finished file over the old one lets a reader see the old text or the new, not a
  // half. On a failed write the old file stays as it was.
  const std::string tmp = path + ".new";
  int fd = SysOpen(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = PwriteAll(fd, text.data(), text.size(), 0);
  SysClose(fd);
  return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string FormatSettings(const CartridgeSettings& s) {
  return "capacity " + std::to_string(s.capacity) + "\nearly_warning " + std::to_string(s.earlyWarning) +
         "\nprotected " + (s.writeProtected ? "1" : "0") + "\nsoft_errors " + std::to_string(s.softErrors) +
         "\n";
}

// Missing keys count as 0, so a slot without a settings file is an unlimited, writable cartridge
// with no warning zone. The keys must match those of FormatSettings.
CartridgeSettings ParseSettings(const std::string& text) {
  CartridgeSettings s;
  s.capacity = static_cast<uint64_t>(Number(text, "capacity", 0));
  s.earlyWarning = static_cast<uint64_t>(Number(text, "early_warning", 0));
  s.writeProtected = Number(text, "protected", 0) != 0;
  s.softErrors = Number(text, "soft_errors", 0);
  return s;
}

std::string FormatState(const DriveState& s) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "loaded %d\nlast %d\npos %llu\nfileno %ld\nblkno %ld\nlogical %ld\nat_filemark %d\n"
                "eod_reads %d\nblock_size %ld\nwarn_phase %d\nopen_pid %ld\nwriting %d\nrewind_on_close %d\n",
                s.loaded, s.last, static_cast<unsigned long long>(s.pos), s.fileno, s.blkno, s.logical,
                s.atFilemark ? 1 : 0, s.eodReads, s.blockSize, s.warnPhase, static_cast<long>(s.openPid),
                s.writing ? 1 : 0, s.rewindOnClose ? 1 : 0);
  // snprintf leaves at most 511 characters, so the resize below can pad but not cut, and with the
  // newline a state is 512 bytes.
  std::string out = buf;
  // Padded to one length, so that the state is rewritten in place.
  out.resize(511, ' ');
  out += '\n';
  return out;
}

// The empty text of a newly created state file gives an empty, closed drive. A field added to the
// state needs its key both here and in FormatState.
DriveState ParseState(const std::string& text) {
  DriveState s;
  s.loaded = static_cast<int>(Number(text, "loaded", 0));
  s.last = static_cast<int>(Number(text, "last", 0));
  s.pos = static_cast<uint64_t>(Number(text, "pos", 0));
  s.fileno = Number(text, "fileno", 0);
  s.blkno = Number(text, "blkno", 0);
  s.logical = Number(text, "logical", 0);
  s.atFilemark = Number(text, "at_filemark", 0) != 0;
  s.eodReads = static_cast<int>(Number(text, "eod_reads", 0));
  s.blockSize = Number(text, "block_size", 0);
  s.warnPhase = static_cast<int>(Number(text, "warn_phase", 0));
  s.openPid = static_cast<pid_t>(Number(text, "open_pid", 0));
  s.writing = Number(text, "writing", 0) != 0;
  s.rewindOnClose = Number(text, "rewind_on_close", 0) != 0;
  return s;
}

Drive::Drive(std::string dir) : dir_(std::move(dir)) {}

// Nothing is saved here: changes to state_ since the last Save are lost.
Drive::~Drive() {
  CloseCartridge();
  SysClose(stateFd_);
  SysClose(lockFd_);
}

std::string Drive::SlotDir(int slot) const { return dir_ + "/slots/" + std::to_string(slot); }

bool Drive::Begin() {
  if (lockFd_ < 0) lockFd_ = SysOpen(dir_ + "/lock", O_RDWR | O_CREAT, 0644);
  if (lockFd_ < 0) return false;
  // The lock comes before the state is read; otherwise another process could change the state
  // between this reading and the next Save, and its change would be overwritten.
  while (::flock(lockFd_, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  if (stateFd_ < 0) stateFd_ = SysOpen(dir_ + "/drive", O_RDWR | O_CREAT, 0644);
  if (stateFd_ < 0) return false;
  std::string text(SysSize(stateFd_), '\0');
  if (!text.empty() && !PreadAll(stateFd_, text.data(), text.size(), 0)) return false;
  state_ = ParseState(text);
  // Another process may have changed cartridges since this object last held the lock; the
  // descriptor it still has open then belongs to the wrong slot.
  if (state_.loaded != tapeSlot_) CloseCartridge();
  // A cartridge that cannot be opened makes the drive look empty, so the operations need no check
  // of their own for a missing descriptor.
  if (state_.loaded != 0 && tapeFd_ < 0 && !OpenCartridge()) state_.loaded = 0;
  return true;
}

void Drive::Save() {
  const std::string text = FormatState(state_);
  // The new text goes in first and a longer file is cut afterwards. Number takes the first match
  // of a key, so leftovers behind the new text do not count.
  if (PwriteAll(stateFd_, text.data(), text.size(), 0) && SysSize(stateFd_) > text.size()) {
    [[maybe_unused]] const int cut = ::ftruncate(stateFd_, static_cast<off_t>(text.size()));
  }
}

// The descriptor stays open for the next Begin. Save has to come before this, while the lock is
// still held.
void Drive::End() {
  if (lockFd_ >= 0) ::flock(lockFd_, LOCK_UN);
}

bool Drive::OpenCartridge() {
  // A slot folder without a tape file gets an empty one, a blank cartridge. It is opened for
  // writing even when protected: protection rests on the checks of settings_ in Open, Write and
  // Operation.
  tapeFd_ = SysOpen(SlotDir(state_.loaded) + "/tape", O_RDWR | O_CREAT, 0644);
  if (tapeFd_ < 0) return false;
  tapeSlot_ = state_.loaded;
  size_ = SysSize(tapeFd_);
  settings_ = ParseSettings(ReadText(SlotDir(state_.loaded) + "/settings").value_or(""));
  return true;
}

void Drive::CloseCartridge() {
  SysClose(tapeFd_);
  tapeFd_ = -1;
  tapeSlot_ = 0;
  // With a size of 0 FrameAt finds no frame at any position. settings_ keeps its old values until
  // the next OpenCartridge.
  size_ = 0;
}

bool Drive::FrameAt(uint64_t pos, uint32_t& header) const {
  unsigned char b[4];
  // A frame needs at least 8 bytes before the end. With a 10-byte record at 0 and a filemark at 18
  // the size is 26: positions 0 and 18 give frames, and 26 is the end of data.
  if (pos + kFrameBytes > size_ || !PreadAll(tapeFd_, b, 4, pos)) return false;
  header = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool Drive::FrameBefore(uint64_t pos, uint32_t& header) const {
  unsigned char b[4];
  // The last 4 bytes before pos are the trailer of the frame that ends there, which holds only if
  // pos is a frame boundary. At 0 there is nothing before.
  if (pos < kFrameBytes || !PreadAll(tapeFd_, b, 4, pos - 4)) return false;
  header = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool Drive::InWarningZone(uint64_t end) const {
  // With a capacity of 1000 and a warning zone of 200, an end of 800 is still outside and 801 is
  // inside. An unlimited cartridge has no zone.
  return settings_.capacity > 0 && end + settings_.earlyWarning > settings_.capacity;
}

// Changes the counters alone and writes no filemark that is due, so FinishWriting must come first.
// At the start of the tape the file and block numbers are known again, whatever they were.
void Drive::Rewind() {
  state_.pos = 0;
  state_.fileno = 0;
  state_.blkno = 0;
  state_.logical = 0;
  state_.atFilemark = false;
  state_.eodReads = 0;
  state_.warnPhase = 0;
}

int Drive::Open(bool forWrite, bool rewinding) {
  // One open at a time, as the st driver allows.
  if (Alive(state_.openPid)) return -EBUSY;
  if (state_.openPid != 0) {
    // The holder died without closing: finish as closing would have.
    Close();
  }
  // An empty drive can be opened even for writing, so that a cartridge can then be loaded through
  // the open device.
  if (forWrite && state_.loaded != 0 && settings_.writeProtected) return -EROFS;
  state_.openPid = ::getpid();
  state_.writing = false;
  state_.rewindOnClose = rewinding;
  return 0;
}

void Drive::Close() {
  if (state_.loaded != 0) {
    // The filemark goes in before rewinding: written at position 0 it would cut off the whole
    // tape.
    FinishWriting();
    if (state_.rewindOnClose) Rewind();
  }
  state_.openPid = 0;
  state_.writing = false;
  state_.rewindOnClose = false;
}

int Drive::FinishWriting() {
  if (!state_.writing) return 0;
  // Cleared before the write, so one run of writes gets one filemark and a failed attempt is not
  // repeated.
  state_.writing = false;
  return WriteFrames(nullptr, 0, true);
}

// Writes one filemark, or the records of one write (one record, or in
// fixed-block mode one per block), erasing what followed the position.
int Drive::WriteFrames(const void* data, size_t n, bool filemark) {
  // With 512-byte blocks, 1024 bytes make two records and move the position by 1040; in variable
  // mode they make one and move it by 1032. Write turns away n of 0, which would divide by zero
  // here, and lengths that are no multiple of the block.
  const size_t block = filemark ? 0 : state_.blockSize > 0 ? static_cast<size_t>(state_.blockSize) : n;
  const size_t records = filemark ? 1 : n / block;
  const uint64_t end = state_.pos + (filemark ? kFrameBytes : n + records * kFrameBytes);
  // Filemarks are always written: the early warning zone keeps room for
  // them.
  if (!filemark && settings_.capacity > 0 && end > settings_.capacity) return -ENOSPC;
  // What lies beyond the position has to go first: a shorter frame written over a longer one would
  // leave bytes behind it that do not begin with a header.
  if (state_.pos < size_) {
    if (::ftruncate(tapeFd_, static_cast<off_t>(state_.pos)) != 0) return -EIO;
    size_ = state_.pos;
  }
  std::vector<unsigned char> buf;
  buf.reserve(static_cast<size_t>(end - state_.pos));
  auto put = [&](uint32_t h) {
    for (int i = 0; i < 4; ++i) buf.push_back(static_cast<unsigned char>(h >> (8 * i)));
  };
  for (size_t r = 0; r < records; ++r) {
    const uint32_t h = filemark ? kFilemark : static_cast<uint32_t>(block);
    put(h);
    if (!filemark) {
      const auto* p = static_cast<const unsigned char*>(data) + r * block;
      buf.insert(buf.end(), p, p + block);
    }
    put(h);
  }
  if (!PwriteAll(tapeFd_, buf.data(), buf.size(), state_.pos)) return -EIO;
  // Position and counters move after the whole buffer is written, so a failed write leaves them at
  // the old boundary.
  size_ = state_.pos = end;
  state_.logical += static_cast<long>(records);
  state_.atFilemark = false;
  state_.eodReads = 0;
  if (filemark) {
    // An unknown file number stays unknown, but just behind a filemark the block number is 0
    // whatever it was before.
    if (state_.fileno >= 0) ++state_.fileno;
    state_.blkno = 0;
  } else if (state_.blkno >= 0) {
    state_.blkno += static_cast<long>(records);
  }
  return 0;
}

ssize_t Drive::Write(const void* buf, size_t n) {
  if (state_.loaded == 0) return -ENOMEDIUM;
  if (settings_.writeProtected) return -EROFS;
  if (state_.blockSize > 0 && n % static_cast<size_t>(state_.blockSize) != 0) return -EINVAL;
  if (n == 0) return 0;
  // The length has to fit the low 31 bits of the header; the top bit would turn the record into a
  // filemark.
  if (n > kLengthMask) return -EINVAL;
  // Inside the early warning zone a write succeeds, the next one is
  // refused with ENOSPC, the one after succeeds (room for a trailer), and
  // so on until the medium ends.
  const uint64_t end = state_.pos + n + kFrameBytes;
  // With capacity 1000, a zone of 200 and frames of 100 bytes, the write ending at 800 is free.
  // The one ending at 900 succeeds and sets phase 1, the next is refused and sets 2, and the
  // repeat ending at 1000 succeeds and sets 1. After one more refusal, writes ending at 1100 fail
  // on capacity with the phase left at 2.
  if (InWarningZone(end)) {
    if (state_.warnPhase == 1) {
      state_.warnPhase = 2;
      return -ENOSPC;
    }
    if (settings_.capacity > 0 && end > settings_.capacity) return -ENOSPC;
    state_.warnPhase = 1;
  } else {
    state_.warnPhase = 0;
  }
  if (int rc = WriteFrames(buf, n, false); rc < 0) return rc;
  // A refused write does not get here and leaves the flag alone, so records written before it
  // still get their filemark.
  state_.writing = true;
  return static_cast<ssize_t>(n);
}

ssize_t Drive::Read(void* buf, size_t n) {
  if (state_.loaded == 0) return -ENOMEDIUM;
  state_.writing = false;  // reading after writing: no filemark is due at close
  const size_t block = state_.blockSize > 0 ? static_cast<size_t>(state_.blockSize) : 0;
  if (block > 0 && n % block != 0) return -EINVAL;
  size_t done = 0;
  while (true) {
    uint32_t h = 0;
    // The loop gathers blocks in fixed-block mode; in variable mode it ends after one record.
    if (!FrameAt(state_.pos, h)) {
      if (done > 0) return static_cast<ssize_t>(done);
      // The end of data reads as nothing once; then it is an error.
      if (state_.eodReads++ == 0) return 0;
      return -EIO;
    }
    if (h & kFilemark) {
      if (done > 0) return static_cast<ssize_t>(done);  // the filemark is read next time
      state_.pos += kFrameBytes;
      if (state_.fileno >= 0) ++state_.fileno;
      state_.blkno = 0;
      ++state_.logical;
      // Returning 0 with the position already behind the filemark lets the next read start on the
      // following file.
      state_.atFilemark = true;
      return 0;
    }
    const size_t len = h & kLengthMask;
    state_.atFilemark = false;
    // A record of another size is not passed: the position stays in front of it, and blocks
    // gathered before it are returned first.
    if (block > 0 && len != block) return done > 0 ? static_cast<ssize_t>(done) : -EIO;
    if (len > n - done) {
      if (done > 0) return static_cast<ssize_t>(done);
      // A record longer than the read: it is passed, and the read fails.
      state_.pos += len + kFrameBytes;
      ++state_.logical;
      if (state_.blkno >= 0) ++state_.blkno;
      return -ENOMEM;
    }
    if (!PreadAll(tapeFd_, static_cast<char*>(buf) + done, len, state_.pos + 4)) return -EIO;
    state_.pos += len + kFrameBytes;
    ++state_.logical;
    if (state_.blkno >= 0) ++state_.blkno;
    done += len;
    // With 512-byte blocks a read of 1024 takes two frames. In variable mode a read of 1024 that
    // meets a 512-byte record returns 512.
    if (block == 0 || done == n) return static_cast<ssize_t>(done);
  }
}

// Positions past count filemarks (forward: after the last; backward: on
// its beginning-of-tape side). Stops with EIO at the end of data or the
// beginning of the tape.
int Drive::SpaceFilemarks(long count) {
  state_.eodReads = 0;
  state_.atFilemark = false;
  resid_ = 0;
  // Take records at 0 and 26 and filemarks at 18 and 44: from 26, a count of 1 passes the record
  // and the filemark and ends at 52.
  while (count > 0) {
    uint32_t h = 0;
    if (!FrameAt(state_.pos, h)) {
      resid_ = count;
      state_.blkno = state_.blkno;  // the records passed are counted already
      return -EIO;
    }
    state_.pos += (h & kLengthMask) + kFrameBytes;
    ++state_.logical;
    if (h & kFilemark) {
      --count;
      if (state_.fileno >= 0) ++state_.fileno;
      state_.blkno = 0;
      state_.atFilemark = true;
    } else if (state_.blkno >= 0) {
      ++state_.blkno;
    }
  }
  // From 52 on the same tape, a count of -1 steps over the filemark and stops at 44, in front of
  // it.
  while (count < 0) {
    uint32_t h = 0;
    if (!FrameBefore(state_.pos, h)) {
      resid_ = -count;
      Rewind();
      return -EIO;
    }
    state_.pos -= (h & kLengthMask) + kFrameBytes;
    --state_.logical;
    if (h & kFilemark) {
      ++count;
      if (state_.fileno > 0) --state_.fileno;
      // The records between here and the start of this file have not been counted, so the block
      // number is unknown.
      state_.blkno = -1;
    } else if (state_.blkno > 0) {
      --state_.blkno;
    }
  }
  // Back at the very start the numbers are known, so a -1 left by the loop is cleared.
  if (state_.pos == 0) Rewind();
  return 0;
}

// Spaces over records; a filemark met on the way stops it with EIO,
// passed in the direction of motion.
int Drive::SpaceRecords(long count) {
  state_.eodReads = 0;
  state_.atFilemark = false;
  resid_ = 0;
  while (count > 0) {
    uint32_t h = 0;
    if (!FrameAt(state_.pos, h)) {
      resid_ = count;
      return -EIO;
    }
    state_.pos += (h & kLengthMask) + kFrameBytes;
    ++state_.logical;
    // The filemark has been passed but not counted: asked for 3 records with one before the
    // filemark, it fails behind the filemark with 2 still to go.
    if (h & kFilemark) {
      if (state_.fileno >= 0) ++state_.fileno;
      state_.blkno = 0;
      state_.atFilemark = true;
      resid_ = count;
      return -EIO;
    }
    if (state_.blkno >= 0) ++state_.blkno;
    --count;
  }
  while (count < 0) {
    uint32_t h = 0;
    if (!FrameBefore(state_.pos, h)) {
      resid_ = -count;
      Rewind();
      return -EIO;
    }
    state_.pos -= (h & kLengthMask) + kFrameBytes;
    --state_.logical;
    // Going backward the filemark is passed too, which leaves the position at the end of the file
    // before it.
    if (h & kFilemark) {
      if (state_.fileno > 0) --state_.fileno;
      state_.blkno = -1;
      resid_ = -count;
      return -EIO;
    }
    if (state_.blkno > 0) --state_.blkno;
    ++count;
  }
  if (state_.pos == 0) Rewind();
  return 0;
}

// Walks the frames instead of jumping to size_, so that the counters come out right; an unknown
// file number stays unknown.
int Drive::ToEndOfData() {
  while (true) {
    uint32_t h = 0;
    if (!FrameAt(state_.pos, h)) break;
    state_.pos += (h & kLengthMask) + kFrameBytes;
    ++state_.logical;
    if (h & kFilemark) {
      if (state_.fileno >= 0) ++state_.fileno;
      state_.blkno = 0;
    } else if (state_.blkno >= 0) {
      ++state_.blkno;
    }
  }
  state_.atFilemark = false;
  state_.eodReads = 0;
  return 0;
}

int Drive::LoadSlot(int slot) {
  struct stat st {};
  // The slot is checked before the old cartridge is touched, so a wrong number leaves the drive as
  // it was.
  if (slot <= 0 || syscall(SYS_newfstatat, AT_FDCWD, SlotDir(slot).c_str(), &st, 0) != 0) return -ENXIO;
  if (state_.loaded != 0) Unload();
  state_.loaded = slot;
  // The old position means nothing on another cartridge, where it might fall inside a record.
  Rewind();
  CloseCartridge();
  if (!OpenCartridge()) {
    state_.loaded = 0;
    return -EIO;
  }
  return 0;
}

int Drive::Unload() {
  if (state_.loaded == 0) return -ENOMEDIUM;
  // The due filemark needs the tape still open and at its old position, so it comes before the
  // rewind and the close.
  FinishWriting();
  Rewind();
  state_.last = state_.loaded;
  state_.loaded = 0;
  CloseCartridge();
  return 0;
}

int Drive::Operation(int op, int count) {
  // Handled ahead of the check for a cartridge, since it must work on an empty drive. The offset
  // is 10000: a count of 10003 loads slot 3. A smaller count names no slot and keeps the loaded
  // cartridge or brings back the last one.
  if (op == MTLOAD) {
    int slot = count >= MT_ST_HPLOADER_OFFSET ? count - MT_ST_HPLOADER_OFFSET : 0;
    if (slot == 0 && state_.loaded != 0) return 0;
    if (slot == 0) slot = state_.last;
    if (slot == 0) return -ENOMEDIUM;
    return LoadSlot(slot) == 0 ? 0 : -EIO;
  }
  if (state_.loaded == 0) return -ENOMEDIUM;
  if (count < 0) return -EINVAL;
  resid_ = 0;
  switch (op) {
    case MTNOP: return FinishWriting();
    case MTWEOF:
    case MTWEOFI: {
      if (settings_.writeProtected) return -EACCES;
      // The filemarks asked for take the place of the one due: writing one and then closing leaves
      // one, not two.
      state_.writing = false;
      for (int i = 0; i < count; ++i)
        if (int rc = WriteFrames(nullptr, 0, true); rc < 0) return rc;
      return 0;
    }
    case MTREW:
      FinishWriting();
      Rewind();
      return 0;
    case MTOFFL:
    case MTUNLOAD: return Unload();
    case MTFSF: FinishWriting(); return SpaceFilemarks(count);
    case MTFSFM: {
      FinishWriting();
      if (int rc = SpaceFilemarks(count); rc < 0) return rc;
      // Stepping back over the last filemark ends in front of it: with a filemark at 18, a count
      // of 1 from 0 goes to 26 and back to 18.
      return count > 0 ? SpaceFilemarks(-1) : 0;
    }
    case MTBSF: FinishWriting(); return SpaceFilemarks(-static_cast<long>(count));
    case MTBSFM: {
      FinishWriting();
      if (int rc = SpaceFilemarks(-static_cast<long>(count)); rc < 0) return rc;
      // The mirror case ends just behind the filemark: from 44 it goes back to 18 and forward to
      // 26.
      return count > 0 ? SpaceFilemarks(1) : 0;
    }
    case MTFSR: FinishWriting(); return SpaceRecords(count);
    case MTBSR: FinishWriting(); return SpaceRecords(-static_cast<long>(count));
    case MTEOM: FinishWriting(); return ToEndOfData();
    case MTSEEK: {
      FinishWriting();
      Rewind();
      // Frames differ in length, so the target is found by walking from the start and counting
      // records and filemarks alike. With records at 0 and 26 and a filemark at 18, a count of 3
      // ends at 44. File and block numbers are then reported as unknown, except for a count of 0.
      while (state_.logical < count) {
        uint32_t h = 0;
        if (!FrameAt(state_.pos, h)) return -EIO;
        state_.pos += (h & kLengthMask) + kFrameBytes;
        ++state_.logical;
        state_.fileno = state_.blkno = -1;
      }
      return 0;
    }
    case MTERASE:
      if (settings_.writeProtected) return -EACCES;
      if (::ftruncate(tapeFd_, static_cast<off_t>(state_.pos)) != 0) return -EIO;
      size_ = state_.pos;
      return 0;
    // Kept in the drive's state, so it outlasts a close, a rewind and a change of cartridge.
    case MTSETBLK: state_.blockSize = count; return 0;
    case MTRETEN:
    case MTRESET:
      FinishWriting();
      Rewind();
      return 0;
    case MTSETDENSITY:
    case MTSETDRVBUFFER:
    case MTCOMPRESSION:
    case MTLOCK:
    // Accepted without effect, so programs that set these up do not fail.
    case MTUNLOCK: return 0;
    default: return -EINVAL;
  }
}

void Drive::Status(struct mtget* out) {
  std::memset(out, 0, sizeof *out);
  out->mt_type = MT_ISSCSI2;
  out->mt_resid = 0;  // the partition
  out->mt_dsreg = (state_.blockSize & MT_ST_BLKSIZE_MASK);
  long g = 0x00010000;  // IM_REP_EN
  if (state_.loaded == 0) {
    g |= 0x00040000;  // DR_OPEN
    out->mt_fileno = -1;
    out->mt_blkno = -1;
  } else {
    g |= 0x01000000;  // ONLINE
    if (state_.pos == 0) g |= 0x40000000;
    if (state_.atFilemark) g |= static_cast<long>(0x80000000u);
    // A blank cartridge has pos and size_ both 0 and is reported as at its start, not at the end
    // of data.
    if (state_.pos == size_ && state_.pos != 0) g |= 0x08000000;
    if (InWarningZone(state_.pos)) g |= 0x20000000;
    if (settings_.writeProtected) g |= 0x04000000;
    out->mt_fileno = static_cast<__kernel_daddr_t>(state_.fileno);
    out->mt_blkno = static_cast<__kernel_daddr_t>(state_.blkno);
    out->mt_erreg = settings_.softErrors & MT_ST_SOFTERR_MASK;
  }
  out->mt_gstat = g;
}

}  // namespace tapeemu
