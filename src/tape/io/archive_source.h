// One archive file of a directory cartridge, read once from start to end
// in large reads. The bytes on the medium go to the digest (per block and
// over the whole file, each on a thread of its own); the tar stream they hold -
// decompressed, frame by frame on worker threads and handed on in order,
// when the archive is compressed - goes to one consumer: a pipe that tar
// reads as `-f -`, or a callback. All of it runs on threads of the source's
// own, so that the consumer (tar) sets the pace and the hashing is done by
// the time tar is.
//
// Memory stays bounded whatever the size of the archive: a few MiB of the
// file and a few frames of the tar stream are alive at once.
//
// A frame that cannot be decompressed is handed on as zeros of its size, so
// that what follows keeps its place in the tar stream (tar -R's block
// numbers stay right); the outcome says where it was. The digest is made of
// every byte of the file even when the consumer stops early.
//
//   ArchiveSource source(path);
//   int tarStdin = source.StartPipe();      // ChildIo::stdinFd, taken over by Child
//   ... run tar -f - ...
//   SourceOutcome got = source.Finish();
//   DigestComparison c = CompareDigests(recorded, got.digest);
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "tape/format/digest.h"
#include "tape/format/seek_table.h"

namespace zobtape {

struct SourceOptions {
  uint64_t blockSize = kDigestBlockSize;  // of the digest, as recorded
  // The whole digest as the record makes it: over all bytes of the file
  // (a thread of its own hashes them a second time), or of the blocks.
  WholeForm wholeForm = WholeForm::OfBytes;
  // As the record says; nothing: compressed when the file starts with a
  // zstd frame.
  std::optional<bool> compressed;
  // The archive's bytes as recorded: what the file holds after them was
  // not written by the back-up, and is neither read nor handed on.
  std::optional<uint64_t> length;
  // Told each digest block as it is hashed (its number and hex digest), on
  // a hashing thread, so that what the block holds may be acted on before
  // the whole file is read.
  std::function<void(uint64_t block, const std::string& hex)> blockHashed;
};

struct SourceOutcome {
  ArchiveDigest digest;   // of the bytes on the medium
  std::string readError;  // why the file could not be read to its end; the digest is then short
  // Offsets in the file of the frames that could not be decompressed (given
  // to the consumer as zeros).
  std::vector<uint64_t> damagedFrames;
  // A compressed archive whose table of frames is damaged or does not fit
  // the file: it was decompressed as one stream, as far as it could be.
  bool tableDamaged = false;
  std::string streamError;       // why decompressing that stream stopped early
  uint64_t tarBytes = 0;         // of the tar stream handed to the consumer
  bool consumerStopped = false;  // it took no more (tar ended first)
  uint64_t bytesAfterEnd = 0;    // in the file past the recorded length
};

class ArchiveSource {
 public:
  // Throws TapeError when the file cannot be opened.
  explicit ArchiveSource(const std::string& path, const SourceOptions& options = {});
  ~ArchiveSource();  // stops the reading and waits for its threads
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  bool Compressed() const;
  // The frames of a compressed archive (empty when it has no usable table).
  const std::vector<FrameSizes>& Frames() const;

  // Starts the reading; the tar stream goes into a pipe whose reading end
  // is returned (for ChildIo::stdinFd, which takes it over). The pipe is
  // closed at the end of the stream. Throws TapeError.
  int StartPipe();
  // Or into the writing end of a pipe of the caller's (a duplicate of one
  // that carries several archives one after the other): closed at the end
  // of this archive's stream, so that the next may follow. The pipe's size
  // is the caller's.
  void StartPipe(zob::UniqueFd writeEnd);
  // Or starts it with the tar stream given to take, piece by piece on a
  // thread of the source's; take returns false to want no more.
  void Start(std::function<bool(std::string_view)> take);
  // Or reads for the digest alone, while the consumer reads the file itself
  // beside it (tar -d on a plain archive: a pipe would cost tar more than
  // the reading it saves, and the page cache serves the second reader).
  void StartDigestOnly();
  // Stops reading early (the user cancelled): Finish then returns soon.
  void Cancel();
  // Waits for the end of the reading. Once only.
  SourceOutcome Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether a file starts with the magic number of a zstd frame.
bool StartsWithZstdFrame(int fd);

}  // namespace zobtape
