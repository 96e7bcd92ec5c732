#include "tape/archive_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tape/error.h"
#include "tape/zstd_frames.h"

namespace zobtape {
namespace {

// A wide pipe lets tar run ahead while a frame is handed on, and turns
// tar's 64 KiB records into fewer reads.
constexpr int kPipeBytes = 1 << 20;

}  // namespace

CompressedSink::CompressedSink(const std::string& path, bool digests, int level) : path_(path), level_(level) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw TapeError(std::string("cannot make a pipe for tar: ") + std::strerror(errno));
  in_ = fds[0];
  tarEnd_ = fds[1];
  (void)::fcntl(in_, F_SETPIPE_SZ, kPipeBytes);  // the default size is kept when refused
  out_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out_ < 0) {
    const int err = errno;
    ::close(in_);
    ::close(tarEnd_);
    throw TapeError("cannot write " + path + ": " + std::strerror(err));
  }
  if (digests) digester_.emplace(kDigestBlockSize, WholeForm::OfBlocks);
  threads_.emplace_back([this] { Read(); });
  threads_.emplace_back([this] { Write(); });
  for (size_t i = 0; i < kWorkers; ++i) threads_.emplace_back([this] { Compress(); });
}

CompressedSink::~CompressedSink() {
  if (tarEnd_ >= 0) ::close(tarEnd_);  // never given to tar: the reader sees the end
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
}

int CompressedSink::TakeTarEnd() {
  int fd = tarEnd_;
  tarEnd_ = -1;
  return fd;
}

uint64_t CompressedSink::WrittenBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

uint64_t CompressedSink::TarBytes() const { return tarBytes_; }

std::string CompressedSink::Error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void CompressedSink::Fail(const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = why;
    stop_ = true;
  }
  changed_.notify_all();
}

// Fills the frame from the pipe; false at the end of the stream (the
// frame may still hold its last bytes).
bool CompressedSink::ReadFrame(Frame& frame) {
  frame.tar.reset(new char[kFrameBytes]);
  frame.tarSize = 0;
  while (frame.tarSize < kFrameBytes) {
    ssize_t n = ::read(in_, frame.tar.get() + frame.tarSize, kFrameBytes - frame.tarSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TapeError(std::string("cannot read what tar writes: ") + std::strerror(errno));
    if (n == 0) return false;
    frame.tarSize += static_cast<size_t>(n);
    tarBytes_ += static_cast<uint64_t>(n);
  }
  return true;
}

void CompressedSink::Read() {
  try {
    bool more = true;
    while (more) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || read_ - written_ < kFramesInFlight; });
        if (stop_) break;
      }
      Frame frame;
      more = ReadFrame(frame);
      std::lock_guard<std::mutex> lock(mutex_);
      if (frame.tarSize > 0) waiting_.emplace_back(read_++, std::move(frame));
      readAll_ = !more;
      changed_.notify_all();
    }
  } catch (const TapeError& e) {
    Fail(e.what());
  }
  // Whatever tar still writes now fails at once (a broken pipe) instead of
  // waiting for a reader that is gone.
  ::close(in_);
  in_ = -1;
}

void CompressedSink::Compress() {
  while (true) {
    std::pair<size_t, Frame> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
      if (stop_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    Frame& f = job.second;
    try {
      f.compressed = CompressFrame(std::string_view(f.tar.get(), f.tarSize), level_);
      f.compressed.shrink_to_fit();  // the bound it was made in is far larger for most frames
    } catch (const TapeError& e) {
      Fail(e.what());
      return;
    }
    f.tar.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    compressed_.emplace(job.first, std::move(f));
    changed_.notify_all();
  }
}

void CompressedSink::WriteAll(std::string_view bytes) {
  if (digester_) digester_->Add(bytes);
  while (!bytes.empty()) {
    ssize_t n = ::write(out_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TapeError("cannot write " + path_ + ": " + std::strerror(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void CompressedSink::Write() {
  while (true) {
    Frame frame;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || compressed_.count(written_) || (readAll_ && written_ == read_); });
      if (stop_ || !compressed_.count(written_)) return;
      auto it = compressed_.find(written_);
      frame = std::move(it->second);
      compressed_.erase(it);
    }
    try {
      WriteAll(frame.compressed);
    } catch (const TapeError& e) {
      Fail(e.what());
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(FrameSizes{static_cast<uint32_t>(frame.compressed.size()), static_cast<uint32_t>(frame.tarSize)});
    bytes_ += frame.compressed.size();
    ++written_;
    changed_.notify_all();
  }
}

SinkResult CompressedSink::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || (readAll_ && written_ == read_); });
    stop_ = true;
  }
  changed_.notify_all();
  for (auto& t : threads_) t.join();
  threads_.clear();
  if (!error_.empty()) throw TapeError(error_);
  const std::string table = FormatSeekTable(frames_);
  WriteAll(table);
  SinkResult r;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_ += table.size();
    r.bytes = bytes_;
    r.tarBytes = tarBytes_;
  }
  if (digester_) r.digest = digester_->Finish();
  return r;
}

}  // namespace zobtape
