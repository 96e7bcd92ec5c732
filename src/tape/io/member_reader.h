// Reading one member of an archive without reading what comes before it:
// the tar stream from the member's first header on, from an archive file
// (at its byte, or from the compressed frame holding it) or from a tape
// positioned at the record holding it; then the member's bytes alone,
// ended as an archive, for tar to extract.
#pragma once
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "tape/io/child_feed.h"
#include "tape/format/digest.h"
#include "tape/format/member_extent.h"
#include "tape/format/seek_table.h"

namespace zobtape {

// Byte ranges of an archive file, each digest block they touch read whole,
// once, and checked against the recorded digest (so what is checked is what
// tar gets); a plain read without a digest. A block's bytes are handed on
// as soon as they are read, while it is hashed on another core beside the
// reading of the next ones: DamagedBlocks, asked once the bytes are used,
// waits for the hashing. The bytes of a damaged block are handed on all
// the same; what is made of them is not to be kept.
class CheckedFile {
 public:
  // Throws TapeError when the file cannot be opened.
  CheckedFile(const std::string& path, std::optional<ArchiveDigest> digest);
  ~CheckedFile();  // waits for the hashing still under way
  int Fd() const { return fd_.Get(); }
  // [offset, offset + n), shorter at the end of the file. Throws TapeError
  // when the file cannot be read.
  std::string Read(uint64_t offset, uint64_t n);
  // The digest blocks read whose bytes are not those written, in order;
  // waits for those still being hashed.
  const std::vector<size_t>& DamagedBlocks();
  // Where the next read is best cut: the end of the digest block holding
  // offset (of a megabyte's piece without a digest).
  uint64_t PieceEnd(uint64_t offset) const;
  // Where the bytes written end: the recorded length, or the file's size
  // without a digest (or when the file is shorter).
  uint64_t End() const;
  // The digest blocks that [offset, offset + n) touches, read and checked
  // on a few threads of their own, a MiB at a time, while the bytes go to
  // tar another way (spliced from the file). DamagedBlocks waits for them.
  void CheckBeside(uint64_t offset, uint64_t n);

 private:
  struct Beside;
  struct Hashing {
    size_t block;
    std::future<bool> good;
  };
  std::string PlainRead(uint64_t offset, uint64_t n);
  const std::string& CheckedBlock(size_t block);
  bool BlockIsGood(size_t block, char* buffer) const;
  void CheckBlocks(Beside& beside) const;
  void FinishBeside();
  void Collect(Hashing& h);
  zob::UniqueFd fd_;
  std::string path_;
  std::optional<ArchiveDigest> digest_;
  size_t cachedBlock_ = SIZE_MAX;
  std::shared_ptr<const std::string> cached_;
  std::deque<Hashing> hashing_;  // in the order read
  std::unique_ptr<Beside> beside_;
  std::vector<size_t> damaged_;
};

// The tar stream of an archive from one byte on, in pieces.
class TarStream {
 public:
  virtual ~TarStream() = default;
  // The next piece; empty at the end of the archive. Throws TapeError when
  // the medium cannot be read.
  virtual std::string Next() = 0;
  // Or the next bytes, up to n, as a range of a file to be spliced, checked
  // beside; nothing when this stream cannot give them so.
  virtual std::optional<FeedPiece> InFile(uint64_t /*n*/) { return std::nullopt; }
};

class PlainFileStream : public TarStream {
 public:
  PlainFileStream(CheckedFile& file, uint64_t from) : file_(file), at_(from) {}
  std::string Next() override;
  std::optional<FeedPiece> InFile(uint64_t n) override;

 private:
  CheckedFile& file_;
  uint64_t at_;
};

// Decompresses only the frames from the one holding the byte asked for.
class CompressedFileStream : public TarStream {
 public:
  // Holds() says whether the byte asked for is in the frames at all.
  CompressedFileStream(CheckedFile& file, std::vector<FrameSizes> frames, uint64_t from);
  bool Holds() const { return at_.has_value(); }
  std::string Next() override;

 private:
  CheckedFile& file_;
  std::vector<FrameSizes> frames_;
  std::optional<FrameAt> at_;
  uint64_t skip_ = 0;  // of the first frame, before the byte asked for
};

// Where a byte of the tar stream is on tape: tar writes records of
// kBlockingFactor blocks, so the byte is in record (offset / record size),
// skip bytes into it.
struct TapePlace {
  uint64_t record = 0;
  uint64_t skip = 0;
};
uint64_t TapeRecordBytes();
TapePlace PlaceOnTape(uint64_t tarOffset);

// A tape positioned at the start of the archive's file: forward over the
// records before the one holding the byte (mt fsr), then whole records
// read from the device, as tar wrote them.
class TapeStream : public TarStream {
 public:
  // Throws TapeError when the tape cannot be positioned or opened.
  TapeStream(const std::string& device, uint64_t from);
  std::string Next() override;

 private:
  std::string device_;
  zob::UniqueFd fd_;
  uint64_t skip_ = 0;
  bool ended_ = false;
};

// One member out of a tar stream that starts at its first header: Start
// reads and checks its headers; Next then gives its bytes and after them
// the two zero blocks that end an archive, then nothing.
class MemberBytes {
 public:
  explicit MemberBytes(TarStream& stream) : stream_(stream) {}
  ExtentParse Start();
  // Throws TapeError when the archive ends inside the member.
  std::string Next();
  // The same, with what the stream can give as a range of its file given
  // so (for RunFeeding).
  FeedPiece NextPiece();

 private:
  TarStream& stream_;
  std::string head_;  // read by Start, not handed on yet
  uint64_t left_ = 0;
  bool ended_ = false;
};

}  // namespace zobtape
