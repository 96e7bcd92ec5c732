// Writes a compressed archive from the tar stream tar writes into a pipe:
// the stream is cut into frames of kFrameBytes, compressed on a few worker
// threads, and written in order, the frame table last (seek_table.h). The
// bytes are hashed as they are written, from memory, so the archive is
// never read back.
//
// Each worker takes the next frame from the pipe itself (one at a time),
// compresses it into a buffer of its own and writes it when its turn comes.
// Memory is each worker's two buffers whatever the archive, and tar waits
// on a full pipe while every worker is busy.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tape/digest.h"
#include "tape/seek_table.h"

namespace zobtape {

struct SinkResult {
  uint64_t bytes = 0;     // on the medium, frame table included
  uint64_t tarBytes = 0;  // of the tar stream
  std::optional<ArchiveDigest> digest;
};

class CompressedSink {
 public:
  // Throws TapeError when the archive file or the pipe cannot be made.
  CompressedSink(const std::string& path, bool digests, int level);
  ~CompressedSink();
  CompressedSink(const CompressedSink&) = delete;
  CompressedSink& operator=(const CompressedSink&) = delete;

  // The writing end of the pipe, for tar (ChildIo::fd3, which closes it);
  // -1 once taken. The sink reads to the end of the stream once every copy
  // of this end is closed.
  int TakeTarEnd();
  // So far, for the screen (any thread).
  uint64_t WrittenBytes() const { return bytes_; }
  uint64_t TarBytes() const { return tarBytes_; }
  // Why the archive cannot be kept, once something failed (tar is then
  // stopped by a broken pipe); empty while all is well.
  std::string Error() const;
  // After tar ended: the last frames and the table written. Throws
  // TapeError when any of it failed.
  SinkResult Finish();

  // Two keep up with what tar reads from a warm cache at zstd's default
  // level; each more costs 8 MiB and some more for its context.
  static constexpr size_t kWorkers = 2;

 private:
  void Work();
  size_t ReadFrame(char* into);
  bool WaitForTurn(size_t frame);
  void WriteAll(std::string_view bytes);
  void Fail(const std::string& why);
  void StopReading();

  std::string path_;
  int level_;
  int tarEnd_ = -1, out_ = -1;

  std::mutex readMutex_;  // one worker reads the pipe at a time
  int in_ = -1;
  size_t taken_ = 0;  // frames read so far
  bool readAll_ = false;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  size_t written_ = 0;  // frames written so far: the next one's turn
  bool stop_ = false;
  std::string error_;
  std::optional<ArchiveDigester> digester_;  // the worker whose turn it is
  std::vector<FrameSizes> frames_;
  std::atomic<uint64_t> tarBytes_{0}, bytes_{0};
  std::vector<std::thread> workers_;
};

}  // namespace zobtape
