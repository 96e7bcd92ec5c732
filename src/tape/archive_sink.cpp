#include "tape/archive_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tape/error.h"
#include "tape/zstd_frames.h"

namespace zobtape {
namespace {

// A wide pipe lets tar run ahead while the workers compress, and turns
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
  for (size_t i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { Work(); });
}

CompressedSink::~CompressedSink() {
  if (tarEnd_ >= 0) ::close(tarEnd_);  // never given to tar: the workers see the end
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (auto& t : workers_) t.join();
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
}

int CompressedSink::TakeTarEnd() {
  int fd = tarEnd_;
  tarEnd_ = -1;
  return fd;
}

std::string CompressedSink::Error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

// Whatever tar still writes fails at once (a broken pipe) instead of
// waiting for workers that are gone.
void CompressedSink::StopReading() {
  std::lock_guard<std::mutex> lock(readMutex_);
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

void CompressedSink::Fail(const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = why;
    stop_ = true;
  }
  changed_.notify_all();
  StopReading();
}

// The next frame's bytes, with readMutex_ held: kFrameBytes, fewer for the
// last one, 0 at the end of the stream.
size_t CompressedSink::ReadFrame(char* into) {
  size_t got = 0;
  while (got < kFrameBytes && !readAll_) {
    ssize_t n = ::read(in_, into + got, kFrameBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TapeError(std::string("cannot read what tar writes: ") + std::strerror(errno));
    if (n == 0) readAll_ = true;
    got += static_cast<size_t>(n);
    tarBytes_ += static_cast<uint64_t>(n);
  }
  return got;
}

// False when the sink stops before the frame's turn comes.
bool CompressedSink::WaitForTurn(size_t frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return stop_ || written_ == frame; });
  return !stop_;
}

void CompressedSink::WriteAll(std::string_view bytes) {
  // Hashed once, ahead of the loop, since write may take only part of the bytes and the loop then
  // goes round again.
  if (digester_) digester_->Add(bytes);
  while (!bytes.empty()) {
    ssize_t n = ::write(out_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TapeError("cannot write " + path_ + ": " + std::strerror(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void CompressedSink::Work() {
  const size_t bound = CompressedBound(kFrameBytes);
  std::unique_ptr<char[]> tar(new char[kFrameBytes]), out(new char[bound]);
  try {
    while (true) {
      size_t frame = 0, tarSize = 0;
      {
        std::lock_guard<std::mutex> lock(readMutex_);
        if (in_ < 0 || readAll_) return;
        tarSize = ReadFrame(tar.get());
        if (tarSize == 0) return;
        frame = taken_++;
      }
      const size_t size = CompressFrameInto(std::string_view(tar.get(), tarSize), out.get(), bound, level_);
      if (!WaitForTurn(frame)) return;
      WriteAll(std::string_view(out.get(), size));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(FrameSizes{static_cast<uint32_t>(size), static_cast<uint32_t>(tarSize)});
        bytes_ += size;
        ++written_;
      }
      changed_.notify_all();
    }
  } catch (const TapeError& e) {
    Fail(e.what());
  }
}

SinkResult CompressedSink::Finish() {
  for (auto& t : workers_) t.join();
  workers_.clear();
  if (!error_.empty()) throw TapeError(error_);
  if (written_ != taken_) throw TapeError("the archive " + path_ + " was not written whole");
  const std::string table = FormatSeekTable(frames_);
  WriteAll(table);
  bytes_ += table.size();
  SinkResult r;
  r.bytes = bytes_;
  r.tarBytes = tarBytes_;
  if (digester_) r.digest = digester_->Finish();
  return r;
}

}  // namespace zobtape
