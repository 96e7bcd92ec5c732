#include "tape/io/archive_sink.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "tape/format/error.h"
#include "tape/io/zstd_frames.h"

namespace zobtape {
namespace {

// A wide pipe lets tar run ahead while a frame is handed on, and turns
// tar's 64 KiB records into fewer reads.
constexpr int kPipeBytes = 1 << 20;
constexpr auto kGather = std::chrono::microseconds(500);
constexpr uint64_t kWriteBackBytes = 8 << 20;

}  // namespace

size_t CompressedSink::DefaultWorkers() {
  size_t cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<size_t>(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores, 1, kMostWorkers);
}

CompressedSink::CompressedSink(const std::string& path, bool digests, int level, size_t workers,
                               const SinkOptions& options)
    : path_(path), options_(options), level_(level), workers_(std::max<size_t>(workers, 1)) {
  limit_ = options.firstLimit;
  parts_.push_back(SinkPart{path, 0, 0, 0, std::nullopt});
  auto pipe = zob::MakePipe(O_CLOEXEC);
  if (!pipe) throw TapeError(zob::ErrnoMessage("cannot make a pipe for tar"));
  in_ = std::move(pipe->read);
  tarEnd_ = std::move(pipe->write);
  (void)::fcntl(in_.Get(), F_SETPIPE_SZ, kPipeBytes);  // the default size is kept when refused
  // The medium made the file in its checked folder, private.
  out_.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out_) throw TapeError(zob::ErrnoMessage("cannot write " + path));
  if (digests) digester_.emplace(kDigestBlockSize, WholeForm::OfBlocks);
  // Pages are touched only as frames fill them: a small back-up uses
  // little of this.
  for (size_t i = 0; i <= workers_; ++i) {
    freeTar_.emplace_back(new char[kFrameBytes]);
    freeOut_.emplace_back(new char[CompressedBound(kFrameBytes)]);
  }
  if (digester_) freeOut_.emplace_back(new char[CompressedBound(kFrameBytes)]);  // the one being hashed
  const std::stop_token stop = stop_.get_token();
  threads_.emplace_back([this, stop] { Read(stop); });
  threads_.emplace_back([this, stop] { Write(stop); });
  if (digester_) threads_.emplace_back([this, stop] { Hash(stop); });
  for (size_t i = 0; i < workers_; ++i) threads_.emplace_back([this, stop] { Compress(stop); });
}

CompressedSink::~CompressedSink() {
  tarEnd_.Reset();  // never given to tar: the reader sees the end
  RequestStop();
  threads_.clear();
}

int CompressedSink::TakeTarEnd() { return tarEnd_.Release(); }

std::string CompressedSink::Error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void CompressedSink::Fail(const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = why;
    stop_.request_stop();
  }
  changed_.notify_all();
}

// Under the mutex (as in Fail), so that no thread is between testing the
// stop and waiting when it comes.
void CompressedSink::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.request_stop();
  }
  changed_.notify_all();
}

// One frame's bytes from the pipe: kFrameBytes, fewer at the end of the
// stream (end is then set).
size_t CompressedSink::Fill(char* into, bool& end) {
  size_t got = 0;
  while (got < kFrameBytes) {
    ssize_t n = ::read(in_.Get(), into + got, kFrameBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TapeError(zob::ErrnoMessage("cannot read what tar writes"));
    if (n == 0) {
      end = true;
      break;
    }
    got += static_cast<size_t>(n);
    tarBytes_ += static_cast<uint64_t>(n);
    // tar writes a record at a time, each a wake-up here: a moment's pause
    // after a short read lets the pipe fill, so the frame takes a few
    // reads instead of one per record.
    if (static_cast<size_t>(n) < kPipeBytes / 2 && got < kFrameBytes) std::this_thread::sleep_for(kGather);
  }
  return got;
}

void CompressedSink::Read(const std::stop_token& stop) {
  try {
    bool end = false;
    while (!end) {
      Frame f;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, stop, [this] { return !freeTar_.empty(); });
        if (stop.stop_requested()) break;
        f.tar = std::move(freeTar_.back());
        freeTar_.pop_back();
      }
      f.tarSize = Fill(f.tar.get(), end);
      std::lock_guard<std::mutex> lock(mutex_);
      if (f.tarSize > 0) {
        f.number = frames_++;
        read_.push_back(std::move(f));
      } else {
        freeTar_.push_back(std::move(f.tar));
      }
      readAll_ = end;
      changed_.notify_all();
    }
  } catch (const TapeError& e) {
    Fail(e.what());
  }
  // Whatever tar still writes fails at once (a broken pipe) instead of
  // waiting for a reader that is gone.
  in_.Reset();
}

void CompressedSink::Compress(const std::stop_token& stop) {
  const size_t bound = CompressedBound(kFrameBytes);
  while (true) {
    Frame f;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, stop,
                    [this] { return (!read_.empty() && !freeOut_.empty()) || (readAll_ && read_.empty()); });
      if (stop.stop_requested() || read_.empty()) return;
      f = std::move(read_.front());
      read_.pop_front();
      f.out = std::move(freeOut_.back());
      freeOut_.pop_back();
    }
    try {
      if (options_.compress) {
        f.outSize = CompressFrameInto(std::string_view(f.tar.get(), f.tarSize), f.out.get(), bound, level_);
      } else {
        std::memcpy(f.out.get(), f.tar.get(), f.tarSize);
        f.outSize = f.tarSize;
      }
    } catch (const TapeError& e) {
      Fail(e.what());
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    freeTar_.push_back(std::move(f.tar));
    const size_t number = f.number;
    compressed_.emplace(number, std::move(f));
    changed_.notify_all();
  }
}

void CompressedSink::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(out_.Get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TapeError(zob::ErrnoMessage("cannot write " + path_));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// The disk is set to work on what was written as the archive grows, so
// that the flush before the commit has little left to wait for.
void CompressedSink::StartWriteBack(size_t more) {
  writtenOut_ += more;
  if (writtenOut_ - startedTo_ < kWriteBackBytes) return;
  (void)::sync_file_range(out_.Get(), static_cast<off_t>(startedTo_),
                          static_cast<off_t>(writtenOut_ - startedTo_), SYNC_FILE_RANGE_WRITE);
  startedTo_ = writtenOut_;
}

void CompressedSink::Write(const std::stop_token& stop) {
  WriteFrames(stop);
  std::lock_guard<std::mutex> lock(mutex_);
  writerDone_ = true;
  changed_.notify_all();
}

void CompressedSink::WriteFrames(const std::stop_token& stop) {
  while (true) {
    Frame f;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, stop,
                    [this] { return compressed_.count(written_) || (readAll_ && written_ == frames_); });
      auto it = compressed_.find(written_);
      if (stop.stop_requested() || it == compressed_.end()) return;
      f = std::move(it->second);
      compressed_.erase(it);
    }
    try {
      if (!Fits(f.outSize)) {
        // A back-up appended to a nearly full cartridge may begin with no
        // frame there; a fresh cartridge always takes one.
        if (table_.empty() && parts_.size() > 1)
          throw TapeError("a cartridge's capacity is too small for one frame of the archive");
        if (!EndPart(stop)) return;
      }
      WriteAll(std::string_view(f.out.get(), f.outSize));
    } catch (const TapeError& e) {
      Fail(e.what());
      return;
    }
    StartWriteBack(f.outSize);
    std::lock_guard<std::mutex> lock(mutex_);
    table_.push_back(FrameSizes{static_cast<uint32_t>(f.outSize), static_cast<uint32_t>(f.tarSize)});
    bytes_ += f.outSize;
    partBytes_ += f.outSize;
    tarWritten_ += f.tarSize;
    ++written_;
    if (digester_)
      writtenFrames_.push_back(std::move(f));
    else
      freeOut_.push_back(std::move(f.out));
    changed_.notify_all();
  }
}

// The digest is made on a thread of its own, in the order the frames were
// written, so that hashing and writing go on at once.
void CompressedSink::Hash(const std::stop_token& stop) {
  while (true) {
    Frame f;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, stop,
                    [this] { return !writtenFrames_.empty() || (readAll_ && hashed_ == frames_); });
      if (stop.stop_requested() || writtenFrames_.empty()) return;
      f = std::move(writtenFrames_.front());
      writtenFrames_.pop_front();
    }
    if (f.partEnd) {
      digester_->Add(f.table);
      std::lock_guard<std::mutex> lock(mutex_);
      partDigests_.push_back(digester_->Finish());
      digester_.emplace(kDigestBlockSize, WholeForm::OfBlocks);
      continue;
    }
    digester_->Add(std::string_view(f.out.get(), f.outSize));
    std::lock_guard<std::mutex> lock(mutex_);
    ++hashed_;
    freeOut_.push_back(std::move(f.out));
    changed_.notify_all();
  }
}

// Whether more bytes fit into the part being written, with the part's
// frame table after them.
bool CompressedSink::Fits(size_t more) const {
  if (!limit_) return true;
  const uint64_t table = options_.compress ? 8 * (table_.size() + 1) + 8 + kSeekFooterBytes : 0;
  return partBytes_ + more + table <= *limit_;
}

// Ends the file being written and waits for the next; false when the sink
// was stopped instead. The writer thread's.
bool CompressedSink::EndPart(const std::stop_token& stop) {
  const std::string table = options_.compress ? FormatSeekTable(table_) : std::string();
  WriteAll(table);
  if (!out_.Close()) throw TapeError(zob::ErrnoMessage("cannot write " + parts_.back().path));
  std::string path;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    SinkPart& done = parts_.back();
    done.bytes = partBytes_ + table.size();
    done.tarBytes = tarWritten_ - done.tarStart;
    bytes_ += table.size();
    if (digester_) {
      Frame end;
      end.partEnd = true;
      end.table = table;
      writtenFrames_.push_back(std::move(end));
    }
    wantsPart_ = true;
    changed_.notify_all();
    changed_.wait(lock, stop, [this] { return nextPath_.has_value(); });
    wantsPart_ = false;
    if (stop.stop_requested()) return false;
    path = *nextPath_;
    nextPath_.reset();
    limit_ = nextLimit_;
    parts_.push_back(SinkPart{path, 0, tarWritten_, 0, std::nullopt});
    table_.clear();
    partBytes_ = 0;
  }
  writtenOut_ = startedTo_ = 0;
  // The medium made the file in its checked folder, private.
  out_.Reset(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (!out_) throw TapeError(zob::ErrnoMessage("cannot write " + path));
  return true;
}

bool CompressedSink::WantsNextPart() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wantsPart_ && !nextPath_ && !stop_.stop_requested();
}

bool CompressedSink::AwaitNextPart() {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto wants = [this] { return wantsPart_ && !nextPath_ && !stop_.stop_requested(); };
  changed_.wait(lock, [&] { return writerDone_ || wants(); });
  return !writerDone_ && wants();
}

void CompressedSink::ContinueOn(const std::string& path, std::optional<uint64_t> limit) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    nextPath_ = path;
    nextLimit_ = limit;
  }
  changed_.notify_all();
}

size_t CompressedSink::PartsDone() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return parts_.size() - 1;
}

SinkResult CompressedSink::Finish() {
  threads_.clear();  // joined
  if (!error_.empty()) throw TapeError(error_);
  if (written_ != frames_) throw TapeError("the archive " + path_ + " was not written whole");
  if (digester_ && hashed_ != frames_) throw TapeError("the archive " + path_ + " was not hashed whole");
  const std::string table = options_.compress ? FormatSeekTable(table_) : std::string();
  if (digester_) digester_->Add(table);
  WriteAll(table);
  bytes_ += table.size();
  SinkPart& last = parts_.back();
  last.bytes = partBytes_ + table.size();
  last.tarBytes = tarWritten_ - last.tarStart;
  if (digester_) partDigests_.push_back(digester_->Finish());
  for (size_t i = 0; i < parts_.size() && i < partDigests_.size(); ++i) parts_[i].digest = partDigests_[i];
  SinkResult r;
  r.bytes = bytes_;
  r.tarBytes = tarBytes_;
  r.digest = parts_.front().digest;
  r.parts = parts_;
  return r;
}

}  // namespace zobtape
