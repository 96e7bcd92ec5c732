#include "base/unique_fd.h"
#include "tape/io/archive_source.h"

// For ZSTD_d_stableOutBuffer (in libzstd since 1.4.4): decompressing
// straight into the frame's own buffer, without a window of zstd's.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "tape/io/checked_folder.h"
#include "tape/io/channel.h"
#include "tape/format/error.h"
#include "tape/io/zstd_frames.h"

namespace zobtape {
namespace {

// The file is read in pieces of a MiB; a few pieces of the file and a few
// frames of the tar stream are alive at once (being read, hashed or
// decompressed): enough to keep every thread busy while the consumer
// reads, few enough that a verification stays small.
constexpr uint64_t kPieceBytes = 1 << 20;
constexpr int kPiecesAlive = 6;
constexpr int kFramesAlive = 3;
// SHA-256 on one core is a little slower than tar reads a plain archive
// from the page cache, so the digest blocks are hashed on a few threads,
// each taking every kHashThreads-th block; the whole-file hash (of older
// records only) takes a thread of its own; two decompressing threads
// outrun tar on any frame. Each hashing thread beyond the first keeps one
// block's pieces more alive.
constexpr int kMaxHashThreads = 3;
constexpr int kDecompressThreads = 2;

int HashThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp<unsigned>(cores > 1 ? cores - 1 : 1, 1, kMaxHashThreads));
}
constexpr int kPipeBytes = 1 << 20;
// Written to the pipe a little at a time: tar reads while the rest is
// written, rather than waiting on the pipe for a whole frame's copy.
constexpr size_t kWriteBytes = 128 << 10;
constexpr uint32_t kZstdMagic = 0xFD2FB528;

std::string Errno(const std::string& what) { return zob::ErrnoMessage(what); }

// Reads up to n bytes at offset; fewer only at the end of the file.
size_t ReadFull(int fd, char* into, size_t n, uint64_t offset, const std::string& path) {
  const auto got = zob::ReadFull(fd, into, n, offset);
  if (!got) throw TapeError(Errno("cannot read " + path));
  return *got;
}

// Buffers of one size, made as they are first needed, at most count of
// them, and used again: the memory of a verification is the same after a
// GB as after a MB, and no page is touched twice for nothing. Take waits
// for one to come back when all are out.
class BufferPool {
 public:
  BufferPool(size_t bytes, int count) : bytes_(bytes), left_(count) {}
  size_t Bytes() const { return bytes_; }
  std::unique_ptr<char[]> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    back_.wait(lock, [this] { return !free_.empty() || left_ > 0; });
    if (free_.empty()) {
      --left_;
      return std::unique_ptr<char[]>(new char[bytes_]);  // not zero-filled: only what is used is touched
    }
    std::unique_ptr<char[]> b = std::move(free_.back());
    free_.pop_back();
    return b;
  }
  void Give(std::unique_ptr<char[]> b) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(std::move(b));
    }
    back_.notify_one();
  }

 private:
  size_t bytes_;
  int left_;
  std::mutex mutex_;
  std::condition_variable back_;
  std::vector<std::unique_ptr<char[]>> free_;
};

// One piece of the file, as read.
struct Piece {
  uint64_t offset = 0;
  size_t size = 0;
  std::unique_ptr<char[]> data;
  std::string_view Bytes() const { return {data.get(), size}; }
};
using PiecePtr = std::shared_ptr<const Piece>;

// One frame on its way to the consumer: its bytes where they lie in the
// pieces read (it holds those pieces until it is decompressed), and the
// tar bytes they give.
struct FrameJob {
  uint64_t fileOffset = 0;
  uint64_t expected = 0;  // tar bytes, from the table
  std::vector<PiecePtr> holds;
  std::vector<std::string_view> input;
  std::mutex mutex;
  std::condition_variable doneCv;
  bool done = false, damaged = false;
  std::unique_ptr<char[]> out;
  size_t outBytes = 0;
};
using JobPtr = std::shared_ptr<FrameJob>;

struct FreeDStream {
  void operator()(ZSTD_DStream* d) const { ZSTD_freeDStream(d); }
};

// Decompresses one frame from its pieces straight into out (which holds
// expected bytes): no gathering of the pieces, and no window of zstd's own
// since the output stays in place. False when the frame is damaged or does
// not hold exactly expected bytes.
bool DecompressPieces(const std::vector<std::string_view>& input, char* out, size_t expected) {
  thread_local std::unique_ptr<ZSTD_DStream, FreeDStream> stream(ZSTD_createDStream());
  ZSTD_DCtx* d = stream.get();
  if (!d) return false;
  ZSTD_DCtx_reset(d, ZSTD_reset_session_and_parameters);
  (void)ZSTD_DCtx_setParameter(d, ZSTD_d_stableOutBuffer,
                               1);  // without it, zstd keeps a window: slower, same bytes
  ZSTD_outBuffer o{out, expected, 0};
  size_t left = 1;
  for (std::string_view piece : input) {
    ZSTD_inBuffer in{piece.data(), piece.size(), 0};
    while (in.pos < in.size) {
      left = ZSTD_decompressStream(d, &o, &in);
      if (ZSTD_isError(left)) return false;
      if (left == 0 && in.pos < in.size) return false;  // bytes after the frame's end
    }
  }
  return left == 0 && o.pos == expected;
}

// A pending SIGPIPE for this thread is dropped rather than delivered: a
// consumer that ends early is expected, and the writer sees EPIPE.
void IgnorePipeSignalsOnThisThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void DropPendingPipeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  timespec none{0, 0};
  while (sigtimedwait(&set, nullptr, &none) == SIGPIPE) {
  }
}

}  // namespace

bool StartsWithZstdFrame(int fd) {
  unsigned char m[4];
  if (::pread(fd, m, sizeof m, 0) != static_cast<ssize_t>(sizeof m)) return false;
  const uint32_t v = m[0] | (m[1] << 8) | (m[2] << 16) | (static_cast<uint32_t>(m[3]) << 24);
  return v == kZstdMagic;
}

struct ArchiveSource::Impl {
  std::string path;
  SourceOptions options;
  bool hashWholeFile = true;
  zob::UniqueFd fd;
  bool compressed = false;
  std::vector<FrameSizes> frames;  // empty: read as one stream
  bool tableDamaged = false;

  zob::UniqueFd pipeWrite;
  std::function<bool(std::string_view)> take;
  bool started = false, finished = false, digestOnly = false;
  std::stop_source cancel;           // Cancel: the threads read and hand on no more
  std::atomic<bool> stopped{false};  // the consumer wants no more
  std::atomic<uint64_t> tarBytes{0};

  std::unique_ptr<BufferPool> piecePool, outputPool;
  Slots frameSlots{kFramesAlive};
  Channel<PiecePtr> wholeQueue, tarQueue;
  // One queue for each hashing thread, which is given the pieces that
  // touch its blocks.
  std::vector<std::unique_ptr<Channel<PiecePtr>>> blockQueues;
  Channel<JobPtr> decompressQueue, writeQueue;
  std::vector<std::jthread> threads;

  std::mutex resultMutex;
  std::vector<std::string> blockHex;
  std::string wholeHex, readError, streamError;
  std::vector<uint64_t> damagedFrames;
  uint64_t bytesRead = 0;
  uint64_t readEnd = UINT64_MAX;   // where the reading stops
  uint64_t shortEnd = UINT64_MAX;  // reading for the digest alone: where a read fell short
  uint64_t bytesAfterEnd = 0;

  void Open();
  void Launch();
  void Read(const std::stop_token& stop);
  std::shared_ptr<Piece> NewPiece(uint64_t offset);
  void HashWhole();
  void PushToBlockHashers(const PiecePtr& piece);
  void HashBlocks(size_t hasher);
  void ReadAndHashBlocks(size_t hasher, uint64_t end, const std::stop_token& stop);
  void ReadAndHashWhole(uint64_t end, const std::stop_token& stop);
  uint64_t ReadEnd() const;
  void KeepShortEnd(uint64_t at, const std::string& error);
  void CutToShortEnd();
  void CutFrames();
  void Decompress(const std::stop_token& stop);
  void WriteFrames(const std::stop_token& stop);
  void WritePieces(const std::stop_token& stop);
  bool Splice(const Piece& piece, const std::stop_token& stop);
  void DecompressStream(const std::stop_token& stop);
  bool Deliver(std::string_view bytes, const std::stop_token& stop);
  void DeliverZeros(uint64_t n, const std::stop_token& stop);
  void CloseSink();
};

void ArchiveSource::Impl::Open() {
  fd = OpenMediaFile(path);
  if (!fd) throw TapeError(Errno("cannot read " + path));
  compressed = options.compressed ? *options.compressed : StartsWithZstdFrame(fd.Get());
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) throw TapeError(Errno("cannot read " + path));
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (options.length) {
    readEnd = *options.length;
    bytesAfterEnd = size > readEnd ? size - readEnd : 0;
  }
  if (!compressed) return;
  std::optional<std::vector<FrameSizes>> table;
  try {
    table = ReadSeekTable(fd.Get(), options.length);
  } catch (const TapeError&) {
    table.reset();  // read again, and reported, by the reading itself
  }
  uint64_t sum = 0;
  if (table) {
    for (const FrameSizes& f : *table) sum += f.compressed;
    sum += FormatSeekTable(*table).size();
  }
  // The frame being gathered must fit in the pieces that may be alive at
  // once (the others are held by frames that are decompressed whatever the
  // reading does): one that lies across pieces takes one more than its
  // size. A table of larger frames (no back-up writes them) is read as one
  // stream.
  bool fits = true;
  if (table)
    for (const FrameSizes& f : *table) fits = fits && f.compressed <= (kPiecesAlive - 1) * piecePool->Bytes();
  tableDamaged = !table || sum != std::min(size, readEnd);
  if (!tableDamaged && fits) frames = std::move(*table);
}

// Waits for one of the places for pieces; the piece gives it back when the
// last of its users lets go of it.
std::shared_ptr<Piece> ArchiveSource::Impl::NewPiece(uint64_t offset) {
  auto* p = new Piece;
  p->offset = offset;
  p->data = piecePool->Take();
  BufferPool* pool = piecePool.get();
  return std::shared_ptr<Piece>(p, [pool](Piece* q) {
    pool->Give(std::move(q->data));
    delete q;
  });
}

void ArchiveSource::Impl::Read(const std::stop_token& stop) {
  uint64_t offset = 0;
  try {
    while (!stop.stop_requested() && offset < readEnd) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(piecePool->Bytes(), readEnd - offset));
      std::shared_ptr<Piece> p = NewPiece(offset);
      p->size = ReadFull(fd.Get(), p->data.get(), want, offset, path);
      if (p->size == 0) break;
      offset += p->size;
      const bool last = p->size < want || offset == readEnd;
      const PiecePtr piece = std::move(p);
      if (hashWholeFile) wholeQueue.Push(piece);
      PushToBlockHashers(piece);
      if (!digestOnly) tarQueue.Push(piece);
      if (last) break;
    }
  } catch (const TapeError& e) {
    std::lock_guard<std::mutex> lock(resultMutex);
    readError = e.what();
  }
  {
    std::lock_guard<std::mutex> lock(resultMutex);
    bytesRead = offset;
  }
  wholeQueue.Close();
  for (auto& q : blockQueues) q->Close();
  tarQueue.Close();
}

void ArchiveSource::Impl::HashWhole() {
  Sha256 whole;
  while (auto piece = wholeQueue.Pop()) whole.Add((*piece)->Bytes());
  std::string hex = whole.FinishHex();
  std::lock_guard<std::mutex> lock(resultMutex);
  wholeHex = std::move(hex);
}

void ArchiveSource::Impl::PushToBlockHashers(const PiecePtr& piece) {
  const uint64_t first = piece->offset / options.blockSize;
  const uint64_t last = (piece->offset + piece->size - 1) / options.blockSize;
  const size_t n = blockQueues.size();
  for (uint64_t b = first; b <= last && b < first + n; ++b) blockQueues[b % n]->Push(piece);
}

// The blocks b with b % hashers == hasher, from the pieces that touch
// them, which come in the order of the file.
void ArchiveSource::Impl::HashBlocks(size_t hasher) {
  const uint64_t size = options.blockSize, hashers = blockQueues.size();
  Sha256 sha;
  constexpr uint64_t kNone = UINT64_MAX;
  uint64_t open = kNone;  // the block being hashed
  std::vector<std::pair<uint64_t, std::string>> hex;
  while (auto piece = blockQueues[hasher]->Pop()) {
    const uint64_t from = (*piece)->offset, end = from + (*piece)->size;
    for (uint64_t b = from / size; b * size < end; ++b) {
      if (b % hashers != hasher) continue;
      const uint64_t lo = std::max(from, b * size), hi = std::min(end, (b + 1) * size);
      sha.Add((*piece)->Bytes().substr(static_cast<size_t>(lo - from), static_cast<size_t>(hi - lo)));
      open = b;
      if (hi == (b + 1) * size) {
        hex.emplace_back(b, sha.FinishHex());
        if (options.blockHashed) options.blockHashed(b, hex.back().second);
        open = kNone;
      }
    }
  }
  if (open != kNone) {  // the last block, short
    hex.emplace_back(open, sha.FinishHex());
    if (options.blockHashed) options.blockHashed(open, hex.back().second);
  }
  std::lock_guard<std::mutex> lock(resultMutex);
  for (auto& [b, h] : hex) {
    if (blockHex.size() <= b) blockHex.resize(static_cast<size_t>(b) + 1);
    blockHex[static_cast<size_t>(b)] = std::move(h);
  }
}

// Reading for the digest alone, each hashing thread reads its own blocks
// (b % hashers == hasher), a piece at a time into one buffer of its own:
// nothing waits for a shared reader, and a verification keeps a piece
// alive per thread rather than a few blocks' worth. The whole-file hash, of
// older records, reads the file once more in order; the page cache serves
// both.
uint64_t ArchiveSource::Impl::ReadEnd() const {
  struct stat st {};
  const uint64_t size = ::fstat(fd.Get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return std::min(size, readEnd);
}

void ArchiveSource::Impl::KeepShortEnd(uint64_t at, const std::string& error) {
  std::lock_guard<std::mutex> lock(resultMutex);
  if (at >= shortEnd) return;
  shortEnd = at;
  if (!error.empty()) readError = error;
}

void ArchiveSource::Impl::ReadAndHashBlocks(size_t hasher, uint64_t end, const std::stop_token& stop) {
  const uint64_t size = options.blockSize, hashers = blockQueues.size();
  const size_t pieceBytes = piecePool->Bytes();
  std::unique_ptr<char[]> buffer(new char[pieceBytes]);  // not zero-filled: only what is read is used
  Sha256 sha;
  std::vector<std::pair<uint64_t, std::string>> hex;
  for (uint64_t b = hasher; b * size < end; b += hashers) {
    const uint64_t blockEnd = std::min(end, (b + 1) * size);
    uint64_t at = b * size;
    if (stop.stop_requested()) {  // cancelled: the digest ends before this block
      KeepShortEnd(at, "");
      break;
    }
    try {
      while (at < blockEnd && !stop.stop_requested()) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(pieceBytes, blockEnd - at));
        const size_t got = ReadFull(fd.Get(), buffer.get(), want, at, path);
        sha.Add(std::string_view(buffer.get(), got));
        at += got;
        if (got < want) break;  // the file was cut meanwhile
      }
    } catch (const TapeError& e) {
      KeepShortEnd(at, e.what());
    }
    hex.emplace_back(b, sha.FinishHex());
    if (at < blockEnd) {
      KeepShortEnd(at, "");
      break;
    }
  }
  std::lock_guard<std::mutex> lock(resultMutex);
  for (auto& [b, h] : hex) {
    if (blockHex.size() <= b) blockHex.resize(static_cast<size_t>(b) + 1);
    blockHex[static_cast<size_t>(b)] = std::move(h);
  }
}

void ArchiveSource::Impl::ReadAndHashWhole(uint64_t end, const std::stop_token& stop) {
  const size_t pieceBytes = piecePool->Bytes();
  std::unique_ptr<char[]> buffer(new char[pieceBytes]);
  Sha256 whole;
  try {
    for (uint64_t at = 0; at < end && !stop.stop_requested();) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(pieceBytes, end - at));
      const size_t got = ReadFull(fd.Get(), buffer.get(), want, at, path);
      whole.Add(std::string_view(buffer.get(), got));
      at += got;
      if (got < want) break;
    }
  } catch (const TapeError&) {
    // the blocks' readers name the error
  }
  std::string h = whole.FinishHex();
  std::lock_guard<std::mutex> lock(resultMutex);
  wholeHex = std::move(h);
}

// The digest of a file read short ends where the first read fell short:
// the blocks past it are not the file's.
void ArchiveSource::Impl::CutToShortEnd() {
  if (shortEnd >= bytesRead) return;
  bytesRead = shortEnd;
  const uint64_t size = options.blockSize;
  blockHex.resize(static_cast<size_t>((bytesRead + size - 1) / size));
}

// Cuts the frames out of the pieces as they come, by the table; a frame is
// decompressed from the pieces where its bytes lie.
void ArchiveSource::Impl::CutFrames() {
  size_t f = 0;
  uint64_t frameStart = 0;
  JobPtr job;
  while (auto got = tarQueue.Pop()) {
    const PiecePtr& piece = *got;
    uint64_t at = piece->offset;
    const uint64_t end = piece->offset + piece->size;
    while (at < end && f < frames.size()) {
      const uint64_t frameEnd = frameStart + frames[f].compressed;
      if (!job) {
        frameSlots.Take();
        job = std::make_shared<FrameJob>();
        job->fileOffset = frameStart;
        job->expected = frames[f].decompressed;
      }
      const uint64_t upTo = std::min(end, frameEnd);
      job->holds.push_back(piece);
      job->input.push_back(piece->Bytes().substr(at - piece->offset, upTo - at));
      at = upTo;
      if (at == frameEnd) {
        decompressQueue.Push(job);
        writeQueue.Push(job);
        job.reset();
        frameStart = frameEnd;
        ++f;
      }
    }
  }
  if (job) {  // the file ended inside this frame
    decompressQueue.Push(job);
    writeQueue.Push(job);
  }
  decompressQueue.Close();
  writeQueue.Close();
}

void ArchiveSource::Impl::Decompress(const std::stop_token& stop) {
  while (auto got = decompressQueue.Pop()) {
    FrameJob& job = **got;
    std::unique_ptr<char[]> out;
    bool damaged = false;
    // Decompressed even once the consumer has stopped: a damaged frame is
    // then still named.
    if (!stop.stop_requested()) {
      // A table of frames larger than a back-up writes gets buffers of its own.
      out = job.expected <= outputPool->Bytes() ? outputPool->Take()
                                                : std::unique_ptr<char[]>(new char[job.expected]);
      damaged = !DecompressPieces(job.input, out.get(), job.expected);
    }
    std::lock_guard<std::mutex> lock(job.mutex);
    job.out = std::move(out);
    job.outBytes = job.expected;
    job.damaged = damaged;
    job.holds.clear();
    job.input.clear();
    job.done = true;
    job.doneCv.notify_all();
  }
}

void ArchiveSource::Impl::WriteFrames(const std::stop_token& stop) {
  IgnorePipeSignalsOnThisThread();
  while (auto got = writeQueue.Pop()) {
    FrameJob& job = **got;
    {
      std::unique_lock<std::mutex> lock(job.mutex);
      job.doneCv.wait(lock, [&] { return job.done; });
    }
    if (job.damaged && !stop.stop_requested()) {
      {
        std::lock_guard<std::mutex> lock(resultMutex);
        damagedFrames.push_back(job.fileOffset);
      }
      DeliverZeros(job.expected, stop);
    } else if (job.out) {
      Deliver(std::string_view(job.out.get(), job.outBytes), stop);
    }
    if (job.out && job.expected <= outputPool->Bytes()) outputPool->Give(std::move(job.out));
    got->reset();
    frameSlots.Give();
  }
  CloseSink();
}

// A plain archive goes to a pipe by splice: the pages the hashing read has
// just brought into the page cache are lent to the pipe, not copied, and
// the pipe is held for moments only, so tar reads about as fast as from the
// file itself. The block stays alive until then, which keeps the reading
// only a few blocks ahead.
void ArchiveSource::Impl::WritePieces(const std::stop_token& stop) {
  IgnorePipeSignalsOnThisThread();
  bool splicing = static_cast<bool>(pipeWrite);
  while (auto piece = tarQueue.Pop()) {
    if (splicing && !stop.stop_requested() && !stopped)
      splicing = Splice(**piece, stop);
    else
      Deliver((*piece)->Bytes(), stop);
  }
  CloseSink();
}

// False when the file system cannot splice: the piece is then written.
bool ArchiveSource::Impl::Splice(const Piece& piece, const std::stop_token& stop) {
  loff_t at = static_cast<loff_t>(piece.offset);
  size_t left = piece.size;
  while (left > 0) {
    ssize_t n = ::splice(fd.Get(), &at, pipeWrite.Get(), nullptr, left, SPLICE_F_MOVE | SPLICE_F_MORE);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EINVAL || errno == ENOSYS) && left == piece.size) {
      Deliver(piece.Bytes(), stop);
      return false;
    }
    if (n <= 0) {  // EPIPE: tar has gone; 0: the file was cut meanwhile
      DropPendingPipeSignal();
      stopped = true;
      return true;
    }
    left -= static_cast<size_t>(n);
    tarBytes += static_cast<uint64_t>(n);
  }
  return true;
}

// For a compressed archive without a usable table: one stream, on one
// thread, as far as it can be read.
void ArchiveSource::Impl::DecompressStream(const std::stop_token& stop) {
  IgnorePipeSignalsOnThisThread();
  std::unique_ptr<ZSTD_DStream, FreeDStream> stream(ZSTD_createDStream());
  std::string out(ZSTD_DStreamOutSize(), '\0');
  std::string error = stream ? "" : "zstd cannot be started (out of memory)";
  size_t last = 0;
  while (auto piece = tarQueue.Pop()) {
    if (!error.empty() || stop.stop_requested() || stopped) continue;
    ZSTD_inBuffer in{(*piece)->data.get(), (*piece)->size, 0};
    while (in.pos < in.size && error.empty()) {
      ZSTD_outBuffer o{out.data(), out.size(), 0};
      last = ZSTD_decompressStream(stream.get(), &o, &in);
      if (ZSTD_isError(last))
        error = std::string("its compressed data is damaged: ") + ZSTD_getErrorName(last);
      else
        Deliver(std::string_view(out.data(), o.pos), stop);
    }
  }
  if (error.empty() && last != 0 && !stop.stop_requested()) error = "its compressed data ends inside a frame";
  {
    std::lock_guard<std::mutex> lock(resultMutex);
    streamError = error;
  }
  CloseSink();
}

bool ArchiveSource::Impl::Deliver(std::string_view bytes, const std::stop_token& stop) {
  if (stop.stop_requested() || stopped) return false;
  if (take) {
    if (!take(bytes))
      stopped = true;
    else
      tarBytes += bytes.size();
    return !stopped;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(pipeWrite.Get(), bytes.data(), std::min(bytes.size(), kWriteBytes));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {  // EPIPE: tar has gone
      DropPendingPipeSignal();
      stopped = true;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    tarBytes += static_cast<uint64_t>(n);
  }
  return true;
}

void ArchiveSource::Impl::DeliverZeros(uint64_t n, const std::stop_token& stop) {
  static const std::string kZeros(1 << 16, '\0');
  while (n > 0 && Deliver(std::string_view(kZeros).substr(0, std::min<uint64_t>(n, kZeros.size())), stop))
    n -= std::min<uint64_t>(n, kZeros.size());
}

void ArchiveSource::Impl::CloseSink() { pipeWrite.Reset(); }

void ArchiveSource::Impl::Launch() {
  if (started) throw TapeError("the archive is being read already");
  started = true;
  // Every thread watches the one stop of Cancel, which may come before
  // they start or from another thread.
  const std::stop_token stop = cancel.get_token();
  if (digestOnly) {
    const uint64_t end = ReadEnd();
    bytesRead = end;
    if (hashWholeFile) threads.emplace_back([this, end, stop] { ReadAndHashWhole(end, stop); });
    for (size_t k = 0; k < blockQueues.size(); ++k)
      threads.emplace_back([this, k, end, stop] { ReadAndHashBlocks(k, end, stop); });
    return;
  }
  threads.emplace_back([this, stop] { Read(stop); });
  if (hashWholeFile) threads.emplace_back([this] { HashWhole(); });
  for (size_t k = 0; k < blockQueues.size(); ++k) threads.emplace_back([this, k] { HashBlocks(k); });
  if (!compressed) {
    threads.emplace_back([this, stop] { WritePieces(stop); });
  } else if (frames.empty()) {
    threads.emplace_back([this, stop] { DecompressStream(stop); });
  } else {
    threads.emplace_back([this] { CutFrames(); });
    for (int i = 0; i < kDecompressThreads; ++i) threads.emplace_back([this, stop] { Decompress(stop); });
    threads.emplace_back([this, stop] { WriteFrames(stop); });
  }
}

ArchiveSource::ArchiveSource(const std::string& path, const SourceOptions& options)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->options = options;
  impl_->hashWholeFile = options.wholeForm == WholeForm::OfBytes;
  if (impl_->options.blockSize == 0) impl_->options.blockSize = kDigestBlockSize;
  // Pieces no larger than a block, so that small blocks (in tests) still
  // give frames that span pieces.
  const uint64_t pieceBytes = std::min(kPieceBytes, impl_->options.blockSize);
  const int hashers = HashThreads();
  for (int k = 0; k < hashers; ++k) impl_->blockQueues.push_back(std::make_unique<Channel<PiecePtr>>());
  const uint64_t piecesPerBlock =
      std::min<uint64_t>((impl_->options.blockSize + pieceBytes - 1) / pieceBytes, 8);
  impl_->piecePool = std::make_unique<BufferPool>(
      pieceBytes, kPiecesAlive + static_cast<int>(piecesPerBlock) * (hashers - 1));
  impl_->outputPool = std::make_unique<BufferPool>(kFrameBytes, kFramesAlive);
  impl_->Open();
}

ArchiveSource::~ArchiveSource() {
  if (impl_->started && !impl_->finished) {
    Cancel();
    (void)Finish();
  }
}

bool ArchiveSource::Compressed() const { return impl_->compressed; }
const std::vector<FrameSizes>& ArchiveSource::Frames() const { return impl_->frames; }

int ArchiveSource::StartPipe() {
  auto pipe = zob::MakePipe(O_CLOEXEC);
  if (!pipe) throw TapeError(Errno("cannot make a pipe for tar"));
  (void)::fcntl(pipe->write.Get(), F_SETPIPE_SZ, kPipeBytes);  // the default size is kept when refused
  impl_->pipeWrite = std::move(pipe->write);
  impl_->Launch();
  return pipe->read.Release();
}

void ArchiveSource::StartPipe(zob::UniqueFd writeEnd) {
  impl_->pipeWrite = std::move(writeEnd);
  impl_->Launch();
}

void ArchiveSource::Start(std::function<bool(std::string_view)> take) {
  impl_->take = std::move(take);
  impl_->Launch();
}

void ArchiveSource::StartDigestOnly() {
  impl_->digestOnly = true;
  impl_->Launch();
}

void ArchiveSource::Cancel() { impl_->cancel.request_stop(); }

SourceOutcome ArchiveSource::Finish() {
  if (impl_->finished) throw TapeError("the archive has been read already");
  impl_->finished = true;
  impl_->threads.clear();  // joined
  Impl& s = *impl_;
  s.CutToShortEnd();
  SourceOutcome out;
  out.digest.blockSize = s.options.blockSize;
  out.digest.bytes = s.bytesRead;
  out.digest.blocks = std::move(s.blockHex);
  out.digest.wholeForm = s.options.wholeForm;
  out.digest.whole = s.hashWholeFile ? std::move(s.wholeHex) : WholeOfBlocks(out.digest.blocks);
  out.readError = std::move(s.readError);
  out.damagedFrames = std::move(s.damagedFrames);
  out.tableDamaged = s.tableDamaged;
  out.streamError = std::move(s.streamError);
  out.tarBytes = s.tarBytes;
  out.consumerStopped = s.stopped;
  out.bytesAfterEnd = s.bytesAfterEnd;
  return out;
}

}  // namespace zobtape
