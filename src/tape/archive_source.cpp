/*
 * Reads an archive once and hands the same blocks to the hashing threads and to whoever takes the
 * tar stream. Read fills the queues; the tar bytes then come from WritePieces for a plain file,
 * from CutFrames, Decompress and WriteFrames for a compressed one with a usable table, or from
 * DecompressStream without one. Slots limit the blocks and frames alive, so a slow consumer holds
 * back the reading. Start or StartPipe is called once, then Finish, which joins the threads and
 * collects the results. ReadTarRange stands apart and works on the calling thread.
 */
#include "tape/archive_source.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "tape/channel.h"
#include "tape/error.h"
#include "tape/zstd_frames.h"

namespace zobtape {
namespace {

// Blocks of the file alive at once (being read, hashed or decompressed),
// and frames of the tar stream (being decompressed or handed on). Enough
// to keep every thread busy while the consumer reads; few enough that a
// verification stays small.
constexpr int kBlocksAlive = 4;
constexpr int kFramesAlive = 3;
// SHA-256 runs at about the speed tar reads: two threads keep it out of
// tar's way. Two decompressing threads outrun tar on any frame.
constexpr int kHashThreads = 2;
constexpr int kDecompressThreads = 2;
constexpr int kPipeBytes = 1 << 20;
constexpr uint32_t kZstdMagic = 0xFD2FB528;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Reads up to n bytes at offset; fewer only at the end of the file.
size_t ReadFull(int fd, char* into, size_t n, uint64_t offset, const std::string& path) {
  size_t got = 0;
  while (got < n) {
    // Short reads are continued, so callers may take a result below n as the end of the file.
    ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw TapeError(Errno("cannot read " + path));
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

// One block of the file, as read.
struct Piece {
  uint64_t offset = 0;
  size_t size = 0;
  std::unique_ptr<char[]> data;  // not zero-filled: only what is read is touched
  std::string_view Bytes() const { return {data.get(), size}; }
};
using PiecePtr = std::shared_ptr<const Piece>;

// One frame on its way to the consumer.
struct FrameJob {
  uint64_t fileOffset = 0;
  uint64_t expected = 0;  // tar bytes, from the table
  // Keeps the block alive while input points into it. Decompress clears it, so the block can be
  // freed before the consumer has taken the frame.
  std::vector<PiecePtr> holds;  // the block it lies in, when it lies in one
  std::string copy;             // its bytes, when it spans blocks
  std::string_view input;
  // Guards the fields below: Decompress sets them, and WriteFrames waits on doneCv until done.
  std::mutex mutex;
  std::condition_variable doneCv;
  bool done = false, damaged = false;
  std::string out;
};
using JobPtr = std::shared_ptr<FrameJob>;

// A pending SIGPIPE for this thread is dropped rather than delivered: a
// consumer that ends early is expected, and the writer sees EPIPE.
void IgnorePipeSignalsOnThisThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Needs SIGPIPE blocked on this thread already, so that a failed write leaves it pending. The zero
// timeout makes the call return at once when nothing is pending.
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
  // The magic is little-endian in the file: the bytes 28 B5 2F FD give 0xFD2FB528. The last byte
  // is cast first because 0xFD shifted by 24 does not fit a signed int.
  const uint32_t v = m[0] | (m[1] << 8) | (m[2] << 16) | (static_cast<uint32_t>(m[3]) << 24);
  return v == kZstdMagic;
}

// What Open, Start and StartPipe set is in place before the threads that use it begin. Afterwards
// the threads share their results under resultMutex and the flags and tarBytes as atomics.
struct ArchiveSource::Impl {
  std::string path;
  SourceOptions options;
  int fd = -1;
  bool compressed = false;
  std::vector<FrameSizes> frames;  // empty: no usable table
  bool tableDamaged = false;

  int pipeWrite = -1;
  std::function<bool(std::string_view)> take;
  bool started = false, finished = false;
  // Ends the reading too, so the digests then cover only part of the file. stopped ends just the
  // delivery, and the hashing goes on to the end.
  std::atomic<bool> cancelled{false};
  std::atomic<bool> stopped{false};  // the consumer wants no more
  std::atomic<uint64_t> tarBytes{0};

  // Declared before the queues and so destroyed after them: a block still queued gives its place
  // back to blockSlots when it is freed.
  Slots blockSlots{kBlocksAlive};
  Slots frameSlots{kFramesAlive};
  Channel<PiecePtr> wholeQueue, blockQueue, tarQueue;
  Channel<JobPtr> decompressQueue, writeQueue;
  std::vector<std::thread> threads;

  std::mutex resultMutex;
  std::vector<std::string> blockHex;
  std::string wholeHex, readError, streamError;
  std::vector<uint64_t> damagedFrames;
  uint64_t bytesRead = 0;

  void Open();
  void Launch();
  void Read();
  std::shared_ptr<Piece> NewPiece(uint64_t offset);
  void HashWhole();
  void HashBlocks();
  void CutFrames();
  void Decompress();
  void WriteFrames();
  void WritePieces();
  void DecompressStream();
  bool Deliver(std::string_view bytes);
  void DeliverZeros(uint64_t n);
  void CloseSink();
};

void ArchiveSource::Impl::Open() {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw TapeError(Errno("cannot read " + path));
  compressed = options.compressed ? *options.compressed : StartsWithZstdFrame(fd);
  if (!compressed) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw TapeError(Errno("cannot read " + path));
  std::optional<std::vector<FrameSizes>> table;
  try {
    table = ReadSeekTable(fd);
  } catch (const TapeError&) {
    table.reset();  // read again, and reported, by the reading itself
  }
  // The table is used only if its frames and its own size add up to the whole file. Frames of 100
  // and 50 compressed bytes with a table of 40 need a file of exactly 190; with any other length
  // the archive is read as one stream.
  uint64_t sum = 0;
  if (table) {
    for (const FrameSizes& f : *table) sum += f.compressed;
    sum += FormatSeekTable(*table).size();
  }
  if (table && sum == static_cast<uint64_t>(st.st_size)) frames = std::move(*table);
  else tableDamaged = true;
}

// Waits for one of the places for blocks; the block gives it back when the
// last of its users lets go of it.
std::shared_ptr<Piece> ArchiveSource::Impl::NewPiece(uint64_t offset) {
  blockSlots.Take();
  Slots* slots = &blockSlots;
  auto* p = new Piece;
  p->offset = offset;
  p->data.reset(new char[options.blockSize]);
  return std::shared_ptr<Piece>(p, [slots](Piece* q) {
    delete q;
    slots->Give();
  });
}

void ArchiveSource::Impl::Read() {
  uint64_t offset = 0;
  try {
    while (!cancelled) {
      std::shared_ptr<Piece> p = NewPiece(offset);
      p->size = ReadFull(fd, p->data.get(), options.blockSize, offset, path);
      if (p->size == 0) break;
      offset += p->size;
      // Only the last block can be short, which saves another read. A file of 8 bytes with blocks
      // of 4 has no short block: it ends with the empty read at offset 8.
      const bool last = p->size < options.blockSize;
      const PiecePtr piece = std::move(p);
      // Nothing pops wholeQueue without hashWholeFile: blocks left in it would keep their places,
      // and NewPiece would soon wait for good.
      if (options.hashWholeFile) wholeQueue.Push(piece);
      blockQueue.Push(piece);
      tarQueue.Push(piece);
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
  // Closed after a failed read as well, because the consumers run until their queue ends and
  // Finish waits for them.
  wholeQueue.Close();
  blockQueue.Close();
  tarQueue.Close();
}

void ArchiveSource::Impl::HashWhole() {
  // SHA-256 of the whole file needs the blocks in order, so just one thread takes them.
  Sha256 whole;
  while (auto piece = wholeQueue.Pop()) whole.Add((*piece)->Bytes());
  std::string hex = whole.FinishHex();
  std::lock_guard<std::mutex> lock(resultMutex);
  wholeHex = std::move(hex);
}

void ArchiveSource::Impl::HashBlocks() {
  while (auto piece = blockQueue.Pop()) {
    std::string hex = Sha256Hex((*piece)->Bytes());
    const size_t index = static_cast<size_t>((*piece)->offset / options.blockSize);
    std::lock_guard<std::mutex> lock(resultMutex);
    // The hashing threads may finish out of order. With blocks of 4 bytes, the one at offset 8 has
    // index 2; if it comes before index 1, the list grows to 3 and the gap is filled later.
    if (blockHex.size() <= index) blockHex.resize(index + 1);
    blockHex[index] = std::move(hex);
  }
}

// Cuts the frames out of the blocks as they come, by the table: a frame
// inside one block is decompressed from it where it lies, one that spans
// blocks is gathered first.
void ArchiveSource::Impl::CutFrames() {
  size_t f = 0;
  uint64_t frameStart = 0;
  JobPtr job;
  while (auto got = tarQueue.Pop()) {
    const PiecePtr& piece = *got;
    uint64_t at = piece->offset;
    const uint64_t end = piece->offset + piece->size;
    // Blocks past the last frame hold the table. They are still popped, so that their places are
    // given back.
    while (at < end && f < frames.size()) {
      const uint64_t frameEnd = frameStart + frames[f].compressed;
      if (!job) {
        // WriteFrames gives this back after delivery, so cutting waits here when the consumer is
        // slow.
        frameSlots.Take();
        job = std::make_shared<FrameJob>();
        job->fileOffset = frameStart;
        job->expected = frames[f].decompressed;
      }
      const uint64_t upTo = std::min(end, frameEnd);
      const std::string_view bytes = piece->Bytes().substr(at - piece->offset, upTo - at);
      // With blocks of 100 bytes and frames of 60 and 70, the first frame is used in place. The
      // second is copied in two parts, 60 to 100 from one block and 100 to 130 from the next.
      if (at == frameStart && upTo == frameEnd) {
        job->holds.push_back(piece);
        job->input = bytes;
      } else {
        if (job->copy.empty()) job->copy.reserve(frames[f].compressed);
        job->copy.append(bytes);
        job->input = job->copy;
      }
      at = upTo;
      if (at == frameEnd) {
        // The same job goes to both queues: decompression may finish in any order, while
        // writeQueue keeps the order of the file.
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

void ArchiveSource::Impl::Decompress() {
  while (auto got = decompressQueue.Pop()) {
    FrameJob& job = **got;
    std::string out;
    bool damaged = false;
    // After a cancel or stop the work is skipped, but the job is still marked done, because
    // WriteFrames waits for every job it pops.
    if (!cancelled && !stopped) {
      try {
        out = DecompressFrame(job.input, job.expected);
      } catch (const TapeError&) {
        damaged = true;
      }
    }
    std::lock_guard<std::mutex> lock(job.mutex);
    job.out = std::move(out);
    job.damaged = damaged;
    job.holds.clear();
    job.copy = std::string();
    job.input = {};
    job.done = true;
    job.doneCv.notify_all();
  }
}

void ArchiveSource::Impl::WriteFrames() {
  IgnorePipeSignalsOnThisThread();
  while (auto got = writeQueue.Pop()) {
    FrameJob& job = **got;
    {
      std::unique_lock<std::mutex> lock(job.mutex);
      job.doneCv.wait(lock, [&] { return job.done; });
    }
    if (job.damaged && !cancelled && !stopped) {
      {
        std::lock_guard<std::mutex> lock(resultMutex);
        damagedFrames.push_back(job.fileOffset);
      }
      // Zeros of the promised length keep later bytes at their tar offsets: with frames of 100,
      // 100 and 50 tar bytes and the second damaged, the third still starts at 200.
      DeliverZeros(job.expected);
    } else {
      Deliver(job.out);
    }
    // Let go before the slot is given back, so this thread no longer holds the frame's output when
    // CutFrames begins another.
    got->reset();
    frameSlots.Give();
  }
  CloseSink();
}

// The loop runs on after the consumer stops, when Deliver returns at once: the blocks must be
// released for Read and the hashing to reach the end.
void ArchiveSource::Impl::WritePieces() {
  IgnorePipeSignalsOnThisThread();
  while (auto piece = tarQueue.Pop()) Deliver((*piece)->Bytes());
  CloseSink();
}

// For a compressed archive without a usable table: one stream, on one
// thread, as far as it can be read.
void ArchiveSource::Impl::DecompressStream() {
  IgnorePipeSignalsOnThisThread();
  std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
  std::string out(ZSTD_DStreamOutSize(), '\0');
  std::string error = stream ? "" : "zstd cannot be started (out of memory)";
  size_t last = 0;
  while (auto piece = tarQueue.Pop()) {
    // Blocks are popped and dropped after an error, since keeping them would stall Read and with
    // it the digests.
    if (!error.empty() || cancelled || stopped) continue;
    ZSTD_inBuffer in{(*piece)->data.get(), (*piece)->size, 0};
    while (in.pos < in.size && error.empty()) {
      ZSTD_outBuffer o{out.data(), out.size(), 0};
      // zstd returns 0 when a frame is fully decoded and flushed. The value is kept across blocks,
      // because a frame may end in a later block than it began in.
      last = ZSTD_decompressStream(stream.get(), &o, &in);
      if (ZSTD_isError(last)) error = std::string("its compressed data is damaged: ") + ZSTD_getErrorName(last);
      else Deliver(std::string_view(out.data(), o.pos));
    }
  }
  if (error.empty() && last != 0 && !cancelled) error = "its compressed data ends inside a frame";
  {
    std::lock_guard<std::mutex> lock(resultMutex);
    streamError = error;
  }
  CloseSink();
}

bool ArchiveSource::Impl::Deliver(std::string_view bytes) {
  if (cancelled || stopped) return false;
  if (take) {
    // Bytes the callback refuses are not counted in tarBytes.
    if (!take(bytes)) stopped = true;
    else tarBytes += bytes.size();
    return !stopped;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(pipeWrite, bytes.data(), bytes.size());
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

void ArchiveSource::Impl::DeliverZeros(uint64_t n) {
  static const std::string kZeros(1 << 16, '\0');
  // Goes out in pieces of at most 64 KiB: 150000 zeros are sent as 65536, 65536 and 18928. It ends
  // early when Deliver returns false.
  while (n > 0 && Deliver(std::string_view(kZeros).substr(0, std::min<uint64_t>(n, kZeros.size()))))
    n -= std::min<uint64_t>(n, kZeros.size());
}

void ArchiveSource::Impl::CloseSink() {
  // Closing the writing end gives the pipe's reader its end of file. With a callback there is no
  // pipe and nothing happens.
  if (pipeWrite >= 0) ::close(pipeWrite);
  pipeWrite = -1;
}

void ArchiveSource::Impl::Launch() {
  if (started) throw TapeError("the archive is being read already");
  started = true;
  threads.emplace_back([this] { Read(); });
  if (options.hashWholeFile) threads.emplace_back([this] { HashWhole(); });
  for (int i = 0; i < kHashThreads; ++i) threads.emplace_back([this] { HashBlocks(); });
  // Each case has one thread popping tarQueue and one calling Deliver, which keeps the tar bytes
  // in order and never runs the callback twice at once.
  if (!compressed) {
    threads.emplace_back([this] { WritePieces(); });
  } else if (tableDamaged) {
    threads.emplace_back([this] { DecompressStream(); });
  } else {
    threads.emplace_back([this] { CutFrames(); });
    for (int i = 0; i < kDecompressThreads; ++i) threads.emplace_back([this] { Decompress(); });
    threads.emplace_back([this] { WriteFrames(); });
  }
}

ArchiveSource::ArchiveSource(const std::string& path, const SourceOptions& options)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->options = options;
  // Zero selects the default; HashBlocks divides by this size.
  if (impl_->options.blockSize == 0) impl_->options.blockSize = kDigestBlockSize;
  try {
    impl_->Open();
  } catch (...) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (impl_->fd >= 0) ::close(impl_->fd);
    throw;
  }
}

ArchiveSource::~ArchiveSource() {
  // The threads use impl_ and must be joined before it goes. A write waiting on a full pipe ends
  // only when the reader reads on or closes its end.
  if (impl_->started && !impl_->finished) {
    Cancel();
    (void)Finish();
  }
  if (impl_->pipeWrite >= 0) ::close(impl_->pipeWrite);
  if (impl_->fd >= 0) ::close(impl_->fd);
}

bool ArchiveSource::Compressed() const { return impl_->compressed; }
const std::vector<FrameSizes>& ArchiveSource::Frames() const { return impl_->frames; }

int ArchiveSource::StartPipe() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) throw TapeError(Errno("cannot make a pipe for tar"));
  (void)::fcntl(p[1], F_SETPIPE_SZ, kPipeBytes);  // the default size is kept when refused
  // Set before Launch, as the writing thread uses it at once. If Launch throws, the destructor
  // closes this end.
  impl_->pipeWrite = p[1];
  try {
    impl_->Launch();
  } catch (...) {
    ::close(p[0]);
    throw;
  }
  // The reading end now belongs to the caller. Closing it early makes the next write fail, which
  // sets stopped.
  return p[0];
}

void ArchiveSource::Start(std::function<bool(std::string_view)> take) {
  impl_->take = std::move(take);
  impl_->Launch();
}

// Only sets the flag; the threads are still joined by Finish or the destructor.
void ArchiveSource::Cancel() { impl_->cancelled = true; }

SourceOutcome ArchiveSource::Finish() {
  if (impl_->finished) throw TapeError("the archive has been read already");
  impl_->finished = true;
  // Once joined, no thread touches the results, so they are moved out below without resultMutex. A
  // read error is returned in the outcome, not thrown.
  for (auto& t : impl_->threads) t.join();
  impl_->threads.clear();
  Impl& s = *impl_;
  SourceOutcome out;
  out.digest.blockSize = s.options.blockSize;
  out.digest.bytes = s.bytesRead;
  out.digest.blocks = std::move(s.blockHex);
  out.digest.whole = std::move(s.wholeHex);
  out.readError = std::move(s.readError);
  out.damagedFrames = std::move(s.damagedFrames);
  out.tableDamaged = s.tableDamaged;
  out.streamError = std::move(s.streamError);
  out.tarBytes = s.tarBytes;
  out.consumerStopped = s.stopped;
  return out;
}

namespace {

void ReadPlainRange(int fd, const std::string& path, uint64_t from, uint64_t to,
                    const std::function<bool(std::string_view)>& take) {
  std::unique_ptr<char[]> buf(new char[1 << 20]);
  // The range leaves out its end: 5 to 8 gives bytes 5, 6 and 7. One that runs past the file ends
  // quietly at the last byte.
  while (from < to) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(to - from, 1 << 20));
    const size_t got = ReadFull(fd, buf.get(), want, from, path);
    if (got == 0) return;
    if (!take(std::string_view(buf.get(), got))) return;
    from += got;
  }
}

void ReadCompressedRange(int fd, const std::string& path, uint64_t from, uint64_t to,
                         const std::function<bool(std::string_view)>& take) {
  auto frames = ReadSeekTable(fd);
  if (!frames) throw TapeError("the table of frames of " + path + " is damaged");
  auto at = FrameHolding(*frames, from);
  if (!at) return;
  uint64_t fileOffset = at->compressedOffset, tarOffset = at->tarOffset;
  std::string input;
  for (size_t f = at->frame; f < frames->size() && tarOffset < to; ++f) {
    const FrameSizes& size = (*frames)[f];
    input.resize(size.compressed);
    if (ReadFull(fd, input.data(), size.compressed, fileOffset, path) != size.compressed)
      throw TapeError(path + " ends inside a compressed frame");
    const std::string tar = DecompressFrame(input, size.decompressed);
    // For the range 150 to 230 and frames of 100 tar bytes, the frame at 100 gives its bytes 50 to
    // 100 and the frame at 200 its bytes 0 to 30. A damaged frame throws here; no zeros take its
    // place.
    const uint64_t skip = from > tarOffset ? from - tarOffset : 0;
    const uint64_t upTo = std::min<uint64_t>(tar.size(), to - tarOffset);
    if (skip < upTo && !take(std::string_view(tar).substr(skip, upTo - skip))) return;
    fileOffset += size.compressed;
    tarOffset += size.decompressed;
  }
}

}  // namespace

void ReadTarRange(const std::string& path, uint64_t tarFrom, uint64_t tarTo,
                  const std::function<bool(std::string_view)>& take, std::optional<bool> compressed) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw TapeError(Errno("cannot read " + path));
  // An exception from take passes through here too, after the descriptor is closed.
  try {
    if (compressed ? *compressed : StartsWithZstdFrame(fd)) ReadCompressedRange(fd, path, tarFrom, tarTo, take);
    else ReadPlainRange(fd, path, tarFrom, tarTo, take);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

}  // namespace zobtape
