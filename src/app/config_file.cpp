// The set-up values, kept in a marked block of 43 characters inside the zob
// executable. The program reads them from its own data; a save finds the
// block in the executable file and replaces the file with a copy in which
// only those 43 bytes differ.
#include "app/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/program_exit.h"
#include "base/small_utils.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "model/config_block.h"
#include "model/run_state.h"

// The block itself: marker, 30 characters of filler, then the number of tape
// sets minus one, the tape type (two digits), the schedule and the tape
// software. It is kept whole, exactly once, in the executable; the program
// reads it through a volatile pointer so that what a save writes into the
// file is what the next start reads.
extern "C" const char zob_configuration_block[44];

namespace zob {
static_assert(kConfigLength + 1 == sizeof(zob_configuration_block));
namespace {

constexpr size_t kBufferSize = 4096;
const char* const kExecutable = "zob";

}  // namespace

std::string BuiltInConfig() {
  const volatile char* p = zob_configuration_block;
  std::string text;
  for (int i = 0; i < kConfigLength; ++i) text.push_back(p[i]);
  return text;
}

void ReadConfiguration(RunState& rs) { ApplyConfigBlock(rs, BuiltInConfig()); }

namespace {

// Sequential reads through a read-ahead block, so that the 4096-byte search
// buffers do not each cost a system call.
class SequentialReader {
 public:
  SequentialReader(const std::string& path) : path_(path), block_(kReadAhead) {
    fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_) throw FatalError(ErrnoMessage("Cannot read " + path));
  }

  // Up to n bytes; fewer only at the end of the file.
  size_t Read(char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      if (pos_ == len_) {
        if (!Refill()) break;
      }
      size_t take = std::min(n - got, len_ - pos_);
      std::memcpy(out + got, block_.data() + pos_, take);
      pos_ += take;
      got += take;
    }
    return got;
  }

 private:
  static constexpr size_t kReadAhead = 256 * 1024;
  bool Refill() {
    for (;;) {
      ssize_t n = ::read(fd_.Get(), block_.data(), block_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw FatalError(ErrnoMessage("Cannot read " + path_));
      pos_ = 0;
      len_ = static_cast<size_t>(n);
      return n > 0;
    }
  }
  std::string path_;
  std::vector<char> block_;
  UniqueFd fd_;
  size_t pos_ = 0, len_ = 0;
};

}  // namespace

std::optional<int64_t> FindBlockInFile(const std::string& path, const std::string& key) {
  if (key.empty() || key.size() > kBufferSize) return std::nullopt;
  SequentialReader in(path);
  // Buffer i holds the file from i * (4096 - key length): the last bytes of
  // one buffer begin the next, so a block lying across the end of a buffer
  // is whole in the next one.
  std::vector<char> buffer(kBufferSize);
  const size_t overlap = key.size();
  size_t have = in.Read(buffer.data(), kBufferSize);
  int64_t pos = 0;
  for (;;) {
    if (const void* hit = ::memmem(buffer.data(), have, key.data(), key.size()))
      return pos + (static_cast<const char*>(hit) - buffer.data());
    if (have < kBufferSize) return std::nullopt;  // the end of the file
    std::memmove(buffer.data(), buffer.data() + kBufferSize - overlap, overlap);
    have = overlap + in.Read(buffer.data() + overlap, kBufferSize - overlap);
    pos += static_cast<int64_t>(kBufferSize - overlap);
  }
}

namespace {

ConfigSave Ended(ConfigSave::Result result) {
  ConfigSave save;
  save.result = result;
  return save;
}

ConfigSave NotSaved(std::string message, bool beep = false) {
  ConfigSave save = Ended(ConfigSave::kNotSaved);
  save.message = std::move(message);
  save.beep = beep;
  return save;
}

bool CanOpen(const std::string& path) {
  return static_cast<bool>(UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
}

// The executable to patch: the running one, else the first zob along the
// search path (the file a symbolic link points to, not the link); empty
// when there is none.
std::string ExecutableToPatch(const std::string& own) {
  if (!own.empty() && CanOpen(own)) return own;
  const std::string dir = FindOnPath(kExecutable);
  if (dir.empty()) return {};
  std::string path = dir + kExecutable;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) path = resolved;
  return path;
}

}  // namespace

std::string ResolveOwnExecutable() {
  char resolved[PATH_MAX];
  // A file replaced or removed since the start resolves to nothing.
  if (::realpath("/proc/self/exe", resolved) == nullptr) return {};
  return resolved;
}

ConfigSave WriteConfiguration(RunState& rs, const std::string& ownExecutable) {
  const std::string path = ExecutableToPatch(ownExecutable);
  if (path.empty()) return NotSaved("Couldn't find zob in your path!  Set-up not saved.", true);

  std::optional<int64_t> at;
  try {
    at = FindBlockInFile(path, rs.ConfigText);
  } catch (const FatalError& e) {
    return NotSaved("Set-up not saved.  " + std::string(e.what()) + ".");
  }
  if (!at) return Ended(ConfigSave::kNoBlockInExecutable);

  const std::string newText = ConfigBlockOf(rs);
  if (newText.size() != rs.ConfigText.size()) {
    ConfigSave wrong = Ended(ConfigSave::kLengthsDiffer);
    wrong.newText = newText;
    return wrong;
  }

  std::optional<std::string> content = ReadWholeFile(path);
  const size_t offset = static_cast<size_t>(*at);
  if (!content || content->size() < offset + newText.size() ||
      content->compare(offset, rs.ConfigText.size(), rs.ConfigText) != 0)
    return NotSaved("Set-up not saved.  Cannot read " + path + ".");
  content->replace(offset, newText.size(), newText);
  if (WriteError err = WriteFileAtomic(path, *content, 0755))
    return NotSaved("Set-up not saved.  " + *err + ".");
  rs.ConfigText = newText;
  return Ended(ConfigSave::kSaved);
}

}  // namespace zob

extern "C" __attribute__((used, aligned(1))) const char zob_configuration_block[44] =
    "~zobCfg~$%$%$%$%$%$%$%$%$%$%$%$%$%$%$%61901";
