/*
 * Reads an archive from a plain file, a compressed file or a tape, and cuts one member's bytes out
 * of it as a small tar stream of its own. MemberBytes pulls pieces from a stream; the two file
 * streams read through CheckedFile, which hashes the digest blocks they touch on other threads.
 * Bytes are handed on before their block's hash is known, so damage is learnt afterwards from
 * DamagedBlocks. MemberBytes::Start must come first, as it finds the member's length and keeps the
 * bytes read on the way for Next.
 */
#include "tape/io/member_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "tape/io/checked_folder.h"
#include "tape/format/error.h"
#include "tape/io/process.h"
#include "tape/io/tar_args.h"
#include "tape/io/zstd_frames.h"
#include "tape/format/listing.h"

namespace zobtape {
namespace {

// Without a digest to follow, files are read a megabyte at a time.
constexpr uint64_t kPlainPiece = 1 << 20;
// Digest blocks hashed at once: three threads hash faster than tar writes
// out what it is given. Beside a splice each keeps only a MiB; blocks read
// for their bytes are held whole until hashed.
constexpr size_t kMostHashThreads = 3;

std::string Errno(const std::string& what) { return zob::ErrnoMessage(what); }

}  // namespace

CheckedFile::CheckedFile(const std::string& path, std::optional<ArchiveDigest> digest)
    : path_(path), digest_(std::move(digest)) {
  fd_ = OpenMediaFile(path);
  if (!fd_) throw TapeError(Errno("cannot open " + path));
  // Offsets are divided by the block size, so a digest with a size of zero is treated as none.
  if (digest_ && digest_->blockSize == 0) digest_.reset();
}

// The blocks of a range checked beside a splice: each thread takes the
// next block no thread has taken yet.
struct CheckedFile::Beside {
  std::atomic<size_t> next{0};
  size_t end = 0;  // one past the last block
  std::mutex mutex;
  std::vector<size_t> damaged;
  std::vector<std::jthread> threads;  // joined before the rest goes
};

// The checking threads use this object's descriptor and digest, so they are joined while both
// still exist. What they found is dropped.
CheckedFile::~CheckedFile() {
  for (Hashing& h : hashing_) h.good.wait();
  beside_.reset();
}

// Bytes appended after the digest was taken do not count. A failed fstat gives 0, which reads as
// an empty file.
uint64_t CheckedFile::End() const {
  struct stat st {};
  const uint64_t size = ::fstat(fd_.Get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return digest_ ? std::min(size, digest_->bytes) : size;
}

// Reads a block a MiB at a time into buffer and hashes it; a block that
// cannot be read whole is not good either.
bool CheckedFile::BlockIsGood(size_t block, char* buffer) const {
  const uint64_t size = digest_->blockSize, from = block * size;
  // A block starting past the recorded bytes gets an empty range instead of a subtraction that
  // wraps. With 10 bytes in blocks of 4, block 2 runs from 8 to 10.
  const uint64_t end = from < digest_->bytes ? from + std::min(size, digest_->bytes - from) : from;
  const std::string recorded = block < digest_->blocks.size() ? digest_->blocks[block] : std::string();
  if (recorded.empty()) return false;
  Sha256 sha;
  for (uint64_t at = from; at < end;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPlainPiece, end - at));
    const auto got = zob::ReadFull(fd_.Get(), buffer, want, at);
    if (!got || *got != want) return false;
    sha.Add(std::string_view(buffer, want));
    at += want;
  }
  return sha.FinishHex() == recorded;
}

void CheckedFile::CheckBlocks(Beside& beside) const {
  std::unique_ptr<char[]> buffer(new char[kPlainPiece]);  // not zero-filled: every byte used is read first
  // The atomic increment gives each block to one thread. The counter may run past end by one for
  // each thread, which does no harm.
  for (size_t block; (block = beside.next++) < beside.end;) {
    // Stays false when hashing throws, so a block that could not be checked is reported as
    // damaged. The exception must be caught here: one leaving the thread's function ends the
    // program.
    bool good = false;
    try {
      good = BlockIsGood(block, buffer.get());
    } catch (const TapeError&) {  // libcrypto failed: nothing is known of the block
    }
    if (good) continue;
    std::lock_guard<std::mutex> lock(beside.mutex);
    beside.damaged.push_back(block);
  }
}

// Starts the check and returns without waiting. There is one Beside at a time, so the range before
// is finished first and its damage gathered.
void CheckedFile::CheckBeside(uint64_t offset, uint64_t n) {
  if (!digest_ || n == 0) return;
  FinishBeside();
  const uint64_t size = digest_->blockSize;
  size_t first = offset / size;
  // Taken from the last byte, so a range ending on a block's edge does not draw in the next block.
  // With blocks of 4, offset 5 and n 10 end at byte 14, giving blocks 1 to 3 and end = 4.
  const size_t end = (offset + n - 1) / size + 1;
  if (first == cachedBlock_) ++first;  // checked as it was read
  if (first >= end) return;
  beside_ = std::make_unique<Beside>();
  beside_->next = first;
  beside_->end = end;
  // One to three threads, leaving a processor for the copying where there are enough: 8 processors
  // give 3, and an unknown count (0) gives 1. More threads than blocks would have nothing to do.
  const size_t threads = std::min<size_t>(
      end - first, std::clamp<size_t>(std::thread::hardware_concurrency(), 2, kMostHashThreads + 1) - 1);
  for (size_t t = 0; t < threads; ++t)
    beside_->threads.emplace_back([this, b = beside_.get()] { CheckBlocks(*b); });
}

void CheckedFile::FinishBeside() {
  if (!beside_) return;
  // Once joined, the threads no longer touch the list, so it is read without the lock.
  // Neighbouring ranges can share a block, hence the look for duplicates.
  for (auto& t : beside_->threads) t.join();
  for (size_t b : beside_->damaged)
    if (!std::count(damaged_.begin(), damaged_.end(), b)) damaged_.push_back(b);
  beside_.reset();
}

// Comes back shorter than n where the file ends; a failed read throws.
std::string CheckedFile::PlainRead(uint64_t offset, uint64_t n) {
  std::string out(n, '\0');
  const auto got = zob::ReadFull(fd_.Get(), out.data(), n, offset);
  if (!got) throw TapeError(Errno("cannot read " + path_));
  out.resize(*got);
  return out;
}

// Waits for the hash if it is still running, and get() rethrows here what the hashing thread
// threw.
void CheckedFile::Collect(Hashing& h) {
  if (!h.good.get() && !std::count(damaged_.begin(), damaged_.end(), h.block)) damaged_.push_back(h.block);
}

// Waits for all checks under way. The answer covers the blocks read or spliced so far, so it is
// complete once the reading is done.
const std::vector<size_t>& CheckedFile::DamagedBlocks() {
  for (; !hashing_.empty(); hashing_.pop_front()) Collect(hashing_.front());
  FinishBeside();
  std::sort(damaged_.begin(), damaged_.end());
  return damaged_;
}

// A block past those recorded holds nothing that was written. It is hashed
// on a thread of its own, a few at a time.
const std::string& CheckedFile::CheckedBlock(size_t block) {
  if (block == cachedBlock_) return *cached_;
  const uint64_t size = digest_->blockSize, from = block * size;
  cachedBlock_ = block;
  // Shared with the hashing thread, which keeps the bytes alive after the cache has moved on to
  // another block. The reference returned lasts until a different block is asked for.
  cached_ = std::make_shared<const std::string>(
      from < digest_->bytes ? PlainRead(from, std::min(size, digest_->bytes - from)) : std::string());
  const std::string recorded = block < digest_->blocks.size() ? digest_->blocks[block] : std::string();
  const size_t most = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, kMostHashThreads + 1) - 1;
  // Waiting for the oldest hash bounds the memory: each one under way holds a whole block.
  for (; hashing_.size() >= most; hashing_.pop_front()) Collect(hashing_.front());
  hashing_.push_back({block, std::async(std::launch::async, [bytes = cached_, recorded] {
                        return !recorded.empty() && Sha256Hex(*bytes) == recorded;
                      })});
  return *cached_;
}

// Gathers the range block by block: with blocks of 4, offset 6 and n 5 take 2 bytes of block 1 and
// 3 of block 2. The result is short when the data ends first, and may hold bytes of a damaged
// block.
std::string CheckedFile::Read(uint64_t offset, uint64_t n) {
  if (!digest_) return PlainRead(offset, n);
  std::string out;
  const uint64_t size = digest_->blockSize, end = offset + n;
  while (offset < end) {
    const size_t block = offset / size;
    const std::string& bytes = CheckedBlock(block);
    const uint64_t in = offset - block * size;
    if (in >= bytes.size()) break;
    const uint64_t take = std::min<uint64_t>(bytes.size() - in, end - offset);
    out.append(bytes, in, take);
    offset += take;
    if (bytes.size() < size) break;  // the last block
  }
  return out;
}

// Always past offset, even on an edge: with pieces of 4, both 4 and 7 give 8.
uint64_t CheckedFile::PieceEnd(uint64_t offset) const {
  const uint64_t piece = digest_ ? digest_->blockSize : kPlainPiece;
  return (offset / piece + 1) * piece;
}

// The first piece may be short, ending at a block's edge; those after it start on one, so a block
// is not split between two calls.
std::string PlainFileStream::Next() {
  std::string piece = file_.Read(at_, file_.PieceEnd(at_) - at_);
  at_ += piece.size();
  return piece;
}

// Hands out a stretch of the file in place of its bytes. They never pass through Read, so
// CheckBeside reads and hashes them separately. Nothing at the end of the data.
std::optional<FeedPiece> PlainFileStream::InFile(uint64_t n) {
  const uint64_t end = std::min(at_ + n, file_.End());
  if (end <= at_) return std::nullopt;
  FeedPiece run{.bytes = {}, .fd = file_.Fd(), .offset = at_, .length = end - at_};
  file_.CheckBeside(at_, end - at_);
  at_ = end;
  return run;
}

CompressedFileStream::CompressedFileStream(CheckedFile& file, std::vector<FrameSizes> frames, uint64_t from)
    : file_(file), frames_(std::move(frames)), at_(FrameHolding(frames_, from)) {
  // Frames decompress only from their start: for from = 1,300 in a frame starting at 1,000, the
  // first 300 bytes are dropped. When no frame holds from, Next gives nothing.
  if (at_) skip_ = from - at_->tarOffset;
}

std::string CompressedFileStream::Next() {
  std::string out;
  // An empty string means the end to the caller, so frames that yield no bytes are passed over.
  while (out.empty() && at_ && at_->frame < frames_.size()) {
    const FrameSizes& f = frames_[at_->frame];
    std::string compressed = file_.Read(at_->compressedOffset, f.compressed);
    if (compressed.size() != f.compressed) throw TapeError("the archive ends inside a compressed frame");
    out = DecompressFrame(compressed, f.decompressed);
    out.erase(0, skip_);
    skip_ = 0;
    at_->compressedOffset += f.compressed;
    at_->tarOffset += f.decompressed;
    ++at_->frame;
  }
  return out;
}

uint64_t TapeRecordBytes() { return uint64_t{kBlockingFactor} * kTarBlock; }

// If records were 10,240 bytes, offset 25,000 would be record 2 with 4,520 bytes to skip.
TapePlace PlaceOnTape(uint64_t tarOffset) {
  return {tarOffset / TapeRecordBytes(), tarOffset % TapeRecordBytes()};
}

// mt's fsr counts forward from where the tape stands, so the tape must be at the archive's first
// record, and device must be one that does not rewind when closed.
TapeStream::TapeStream(const std::string& device, uint64_t from) : device_(device) {
  const TapePlace place = PlaceOnTape(from);
  if (place.record > static_cast<uint64_t>(INT_MAX))
    throw TapeError("record " + std::to_string(place.record) + " is beyond what mt can position at");
  if (place.record > 0) {
    Result r = RunToEnd(Mt(device, "fsr", static_cast<int>(place.record)));
    if (r.status != 0)
      throw TapeError("cannot position the tape at record " + std::to_string(place.record) + ": " +
                      r.err.substr(0, r.err.find('\n')));
  }
  fd_.Reset(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_) throw TapeError(Errno("cannot open " + device));
  skip_ = place.skip;
}

// One read is one record of the tape; a file mark reads as nothing.
std::string TapeStream::Next() {
  std::string out;
  while (out.empty() && !ended_) {
    out.assign(TapeRecordBytes(), '\0');
    ssize_t n = ::read(fd_.Get(), out.data(), out.size());
    if (n < 0 && errno == EINTR) {
      out.clear();
      continue;
    }
    if (n < 0) throw TapeError(Errno("cannot read the tape " + device_));
    out.resize(static_cast<size_t>(n));
    // Remembered so that a later call does not read past the file mark into the next file on the
    // tape.
    ended_ = n == 0;
    const uint64_t skip = std::min<uint64_t>(skip_, out.size());
    out.erase(0, skip);
    skip_ -= skip;
  }
  return out;
}

// Reads on until the headers can be parsed whole. All that was read stays in head_, since the
// headers are part of what Next must give.
ExtentParse MemberBytes::Start() {
  while (true) {
    ExtentParse p = ParseMemberExtent(head_);
    if (p.kind == ExtentParse::Kind::kFound) left_ = p.extent.bytes;
    if (p.kind != ExtentParse::Kind::kNeedMore) return p;
    std::string piece = stream_.Next();
    if (piece.empty()) {
      p.kind = ExtentParse::Kind::kNotAMember;
      p.why = "the archive ends there";
      return p;
    }
    head_ += piece;
  }
}

std::string MemberBytes::Next() {
  if (left_ == 0) {
    if (ended_) return {};
    ended_ = true;
    // Two zero blocks are tar's end-of-archive mark; ended_ makes sure they are given once, with
    // empty strings after.
    return std::string(2 * kTarBlock, '\0');
  }
  std::string piece;
  if (!head_.empty())
    piece = std::move(head_);
  else
    piece = stream_.Next();
  // A moved-from string has no specified content, so it is emptied explicitly; left over, it would
  // be given out again.
  head_.clear();
  if (piece.empty()) throw TapeError("the archive ends inside the member");
  // The stream's pieces do not end where the member does: with 700 bytes left, a piece of 1,024 is
  // cut to 700.
  if (piece.size() > left_) piece.resize(left_);
  left_ -= piece.size();
  return piece;
}

FeedPiece MemberBytes::NextPiece() {
  // Bytes in head_ have already been taken from the stream and must go out first. After them a
  // stretch of the file is preferred, and Next serves when the stream offers none.
  if (left_ > 0 && head_.empty())
    if (std::optional<FeedPiece> run = stream_.InFile(left_)) {
      left_ -= run->length;
      return *std::move(run);
    }
  return FeedPiece{.bytes = Next()};
}

}  // namespace zobtape
