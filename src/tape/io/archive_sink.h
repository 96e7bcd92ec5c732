// Writes a compressed archive from the tar stream tar writes into a pipe:
// the stream is cut into frames of kFrameBytes, compressed on a worker
// thread per core, and written in order, the frame table last (seek_table.h). The
// bytes are hashed as they are written, from memory, so the archive is
// never read back.
//
// A reader thread fills frames from the pipe, the workers compress them, a
// writer thread writes them in order and a hashing thread hashes them in
// the same order, so that reading, compressing, writing and hashing go on
// at once. The frames live in a few buffers
// made once and passed round: memory stays the same whatever the archive,
// and tar waits on a full pipe while every buffer is in use.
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

#include "tape/format/digest.h"
#include "tape/format/seek_table.h"

namespace zobtape {

struct SinkResult {
  uint64_t bytes = 0;     // on the medium, frame table included
  uint64_t tarBytes = 0;  // of the tar stream
  std::optional<ArchiveDigest> digest;
};

class CompressedSink {
 public:
  // Throws TapeError when the archive file or the pipe cannot be made.
  // workers: how many frames are compressed at once (at least one).
  CompressedSink(const std::string& path, bool digests, int level, size_t workers = DefaultWorkers());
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

  // A worker for each core this process may run on, so that compressing
  // never holds tar up however busy the other cores are, at most
  // kMostWorkers. Each worker has a frame of tar bytes and one to compress
  // into, and one more of each lets the reader fill a frame and the writer
  // write one while every worker compresses, and the hashing thread holds
  // one more compressed frame: (workers + 1) x 8 MiB + 4 MiB, plus a zstd
  // context of about 1.3 MB per worker at the default level. That is 33 MB
  // with two workers, 150 MB with 15 and at most 160 MB, whatever the tree.
  static constexpr size_t kMostWorkers = 16;
  static size_t DefaultWorkers();
  size_t Workers() const { return workers_; }

 private:
  struct Frame {
    size_t number = 0;
    std::unique_ptr<char[]> tar, out;
    size_t tarSize = 0, outSize = 0;
  };
  void Read();
  void Compress();
  void Write();
  void Hash();
  void StartWriteBack(size_t more);
  size_t Fill(char* into, bool& end);
  void WriteAll(std::string_view bytes);
  void Fail(const std::string& why);

  std::string path_;
  int level_;
  size_t workers_;
  int in_ = -1, tarEnd_ = -1, out_ = -1;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<char[]>> freeTar_, freeOut_;
  std::deque<Frame> read_;            // waiting for a worker
  std::map<size_t, Frame> compressed_;  // waiting for the writer
  std::deque<Frame> writtenFrames_;    // waiting to be hashed
  size_t frames_ = 0, written_ = 0, hashed_ = 0;
  bool readAll_ = false, stop_ = false;
  std::string error_;
  std::optional<ArchiveDigester> digester_;  // the hashing thread's
  std::vector<FrameSizes> table_;
  uint64_t writtenOut_ = 0, startedTo_ = 0;  // the writer's: written, and written back from the start
  std::atomic<uint64_t> tarBytes_{0}, bytes_{0};
  std::vector<std::thread> threads_;
};

}  // namespace zobtape
