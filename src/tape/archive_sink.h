// Writes a compressed archive from the tar stream tar writes into a pipe:
// the stream is cut into frames of kFrameBytes, compressed on a few worker
// threads, and written in order, the frame table last (seek_table.h). The
// bytes are hashed as they are written, from memory, so the archive is
// never read back. Memory stays small whatever the archive: a reader thread
// stops taking tar's bytes while kFramesInFlight frames are not yet
// written, which holds tar back on a full pipe.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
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
  uint64_t WrittenBytes() const;
  uint64_t TarBytes() const;
  // Why the archive cannot be kept, once something failed (tar is then
  // stopped by a broken pipe); empty while all is well.
  std::string Error() const;
  // After tar ended: the last frames and the table written and the file
  // flushed to disk. Throws TapeError when any of it failed.
  SinkResult Finish();

  // Frames between the reader and the disk: each is kFrameBytes of tar
  // bytes waiting or being compressed, or its compressed bytes waiting to
  // be written. A few per worker keeps them all busy.
  static constexpr size_t kWorkers = 3, kFramesInFlight = 4;

 private:
  struct Frame {
    std::unique_ptr<char[]> tar;
    size_t tarSize = 0;
    std::string compressed;
  };
  void Read();
  void Compress();
  void Write();
  bool ReadFrame(Frame& frame);
  void WriteAll(std::string_view bytes);
  void Fail(const std::string& why);

  int in_ = -1, tarEnd_ = -1, out_ = -1;
  std::string path_;
  int level_;
  std::optional<ArchiveDigester> digester_;
  std::vector<FrameSizes> frames_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<size_t, Frame>> waiting_;  // read, not yet taken by a worker
  std::map<size_t, Frame> compressed_;            // compressed, not yet written
  size_t read_ = 0, written_ = 0;                 // frames so far
  bool readAll_ = false, stop_ = false;
  std::atomic<uint64_t> tarBytes_{0};  // counted as they come, for the screen
  uint64_t bytes_ = 0;
  std::string error_;
  std::vector<std::thread> threads_;
};

}  // namespace zobtape
