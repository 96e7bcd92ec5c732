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
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "tape/format/digest.h"
#include "tape/format/seek_table.h"

namespace zobtape {

// One file of the archive: all of it, or one part of an archive that the
// capacity of its cartridges cut into parts.
struct SinkPart {
  std::string path;
  uint64_t bytes = 0;     // of the file, its frame table included
  uint64_t tarStart = 0;  // its slice of the tar stream
  uint64_t tarBytes = 0;
  std::optional<ArchiveDigest> digest;
};

struct SinkResult {
  uint64_t bytes = 0;                   // on the medium, frame table included (of every part)
  uint64_t tarBytes = 0;                // of the tar stream
  std::optional<ArchiveDigest> digest;  // of the first part's file
  std::vector<SinkPart> parts;          // in order; one for an archive in one piece
};

// How the sink writes: compressed into frames (with their table), or the
// tar stream as it is; and at most how many bytes go into the first file
// (nothing: no limit), after which it waits for the next (ContinueOn).
struct SinkOptions {
  bool compress = true;
  std::optional<uint64_t> firstLimit;
};

class CompressedSink {
 public:
  // Throws TapeError when the archive file or the pipe cannot be made.
  // workers: how many frames are compressed at once (at least one).
  CompressedSink(const std::string& path, bool digests, int level, size_t workers = DefaultWorkers(),
                 const SinkOptions& options = {});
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

  // When the file being written is full (its limit reached, its frame
  // table written and it is closed), the sink waits, and tar with it, until
  // it is given the next file, made private by the medium, with that
  // file's limit; or until Stop (whose reason tar's end then reports).
  bool WantsNextPart() const;
  // Once tar has ended: waits until the sink wants the next file (true) or
  // has written all it will (false).
  bool AwaitNextPart();
  void ContinueOn(const std::string& path, std::optional<uint64_t> limit);
  void Stop(const std::string& why) { Fail(why); }
  // The parts finished so far (any thread).
  size_t PartsDone() const;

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
    bool partEnd = false;  // in the hash queue: the table that ends a part
    std::string table;
  };
  void Read(const std::stop_token& stop);
  void Compress(const std::stop_token& stop);
  void Write(const std::stop_token& stop);
  void WriteFrames(const std::stop_token& stop);
  void Hash(const std::stop_token& stop);
  void StartWriteBack(size_t more);
  size_t Fill(char* into, bool& end);
  void WriteAll(std::string_view bytes);
  void Fail(const std::string& why);
  void RequestStop();
  bool Fits(size_t more) const;
  bool EndPart(const std::stop_token& stop);
  void HashPartEnd(const std::string& table);

  std::string path_;
  SinkOptions options_;
  int level_;
  size_t workers_;
  zob::UniqueFd in_, tarEnd_, out_;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<std::unique_ptr<char[]>> freeTar_, freeOut_;
  std::deque<Frame> read_;              // waiting for a worker
  std::map<size_t, Frame> compressed_;  // waiting for the writer
  std::deque<Frame> writtenFrames_;     // waiting to be hashed
  size_t frames_ = 0, written_ = 0, hashed_ = 0;
  bool readAll_ = false;
  std::string error_;
  std::optional<ArchiveDigester> digester_;  // the hashing thread's
  std::vector<FrameSizes> table_;            // of the part being written
  // The parts: those done, and the one being written last. A part whose
  // table was written waits in the hash queue as a frame with no number.
  std::vector<SinkPart> parts_;
  std::optional<uint64_t> limit_;
  uint64_t partBytes_ = 0, tarWritten_ = 0;
  bool wantsPart_ = false, writerDone_ = false;
  std::optional<std::string> nextPath_;
  std::optional<uint64_t> nextLimit_;
  std::vector<std::optional<ArchiveDigest>> partDigests_;
  uint64_t writtenOut_ = 0, startedTo_ = 0;  // the writer's: written, and written back from the start
  std::atomic<uint64_t> tarBytes_{0}, bytes_{0};
  // One stop for all the threads: a failure on any of them, or Stop,
  // ends every one of them.
  std::stop_source stop_;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace zobtape
