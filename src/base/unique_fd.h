// File descriptors owned by one object and closed with it, pipes made as a
// pair of them, whole reads and writes over a descriptor (short transfers
// and interrupted calls taken care of), and the one way an errno becomes a
// message.
#pragma once
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zob {

// An open descriptor, closed when its holder goes (or is given another).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up; the caller closes it.
  [[nodiscard]] int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the one held (if any) and holds fd.
  void Reset(int fd = -1) noexcept;
  // Closes it now and says whether close did (false, errno set: a write
  // that may not have reached the file). Holds nothing after, either way.
  [[nodiscard]] bool Close();

 private:
  int fd_ = -1;
};

// Both ends of a pipe.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};
// O_CLOEXEC unless flags say otherwise; nothing (errno set) when pipe2 fails.
std::optional<Pipe> MakePipe(int flags);

// Writes every byte to fd; false (errno set) when a write fails.
bool WriteAll(int fd, std::string_view data);
// Reads up to size bytes, stopping short only at the end of the file; at
// offset (pread) when one is given. Nothing (errno set) when a read fails.
std::optional<size_t> ReadFull(int fd, char* into, size_t size,
                               std::optional<uint64_t> offset = std::nullopt);

// "what: No such file or directory".
std::string ErrnoMessage(std::string_view what, int err = errno);

}  // namespace zob
