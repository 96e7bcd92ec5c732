// An archive between a tape device and a pipe, moved by a thread of its
// own: tar's stream from another machine (ssh's output, in pieces of any
// size) written onto the tape in records of tar's size, as tar here would
// write them; or the records of a tape file read into a pipe, for tar
// there to read. The tape is positioned before, and its descriptor closed
// by Finish (after writing, the close writes the filemark).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace zobtape {

class TapePipe {
 public:
  // What comes into the pipe goes onto tape, in records of recordBytes
  // (the last one as long as what is left). Throws TapeError.
  static std::unique_ptr<TapePipe> ToTape(zob::UniqueFd tape, size_t recordBytes);
  // The records from where the tape stands to the next filemark, each read
  // whole (none longer than largestRecord), into the pipe. Throws
  // TapeError.
  static std::unique_ptr<TapePipe> FromTape(zob::UniqueFd tape, size_t largestRecord);
  ~TapePipe();  // as Finish, its error dropped
  TapePipe(const TapePipe&) = delete;
  TapePipe& operator=(const TapePipe&) = delete;

  // The child's end of the pipe (ChildIo::fd3 or stdinFd, which take it
  // over); -1 once taken.
  int TakePipeEnd();
  // Moved so far (any thread).
  uint64_t Bytes() const { return bytes_; }
  // Waits for the end of the stream (every copy of the child's end
  // closed, or the tape file's end), closes the tape: what went wrong, or
  // "" when all of it was moved. A reader that stops early ends the
  // stream without an error of the tape's.
  std::string Finish();

 private:
  TapePipe(zob::UniqueFd tape, size_t record, bool toTape);
  void Write();
  void Read();
  void Fail(const std::string& why);

  zob::UniqueFd tape_, mine_, theirs_;
  size_t record_;
  std::atomic<uint64_t> bytes_{0};
  std::mutex mutex_;
  std::string error_;
  bool finished_ = false;
  std::jthread thread_;  // ends with the stream; Finish joins it
};

}  // namespace zobtape
