#include "tape/io/tape_parts.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "tape/format/error.h"

namespace zobtape {
namespace {

constexpr int kPipeBytes = 1 << 20;

}  // namespace

TapePartWriter::TapePartWriter(zob::UniqueFd tape, size_t recordBytes, bool hash)
    : record_(recordBytes), hashing_(hash), tape_(std::move(tape)) {
  auto pipe = zob::MakePipe(O_CLOEXEC);
  if (!pipe) throw TapeError(zob::ErrnoMessage("cannot make a pipe for tar"));
  // Room for several records: tar writes on while one goes onto the tape,
  // rather than waiting on the pipe for each.
  (void)::fcntl(pipe->write.Get(), F_SETPIPE_SZ, kPipeBytes);  // the default size is kept when refused
  mine_ = std::move(pipe->read);
  theirs_ = std::move(pipe->write);
  thread_ = std::jthread([this](std::stop_token stop) { Write(stop); });
}

TapePartWriter::~TapePartWriter() {
  Stop("");
  (void)Finish();
}

int TapePartWriter::TakePipeEnd() { return theirs_.Release(); }

uint64_t TapePartWriter::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

void TapePartWriter::Fail(const std::string& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_.empty()) error_ = why;
  stopped_ = true;
  changed_.notify_all();
}

void TapePartWriter::Stop(const std::string& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_.empty()) error_ = why;
  stopped_ = true;
  changed_.notify_all();
}

bool TapePartWriter::WantsNextPart() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wants_ && !next_ && !stopped_;
}

bool TapePartWriter::AwaitNextPart() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return done_ || (wants_ && !next_ && !stopped_); });
  return !done_ && wants_ && !next_ && !stopped_;
}

void TapePartWriter::ContinueOn(zob::UniqueFd tape) {
  std::lock_guard<std::mutex> lock(mutex_);
  next_ = std::move(tape);
  changed_.notify_all();
}

// One write is one record. true when the tape took it; false when it was
// refused for want of room; throws TapeError for anything else (a record
// written short cannot be read back as tar wrote it).
bool TapePartWriter::WriteRecord(const char* data, size_t n) {
  ssize_t w;
  do w = ::write(tape_.Get(), data, n);
  while (w < 0 && errno == EINTR);
  if (w < 0 && errno == ENOSPC) return false;
  if (w < 0) throw TapeError(zob::ErrnoMessage("cannot write on the tape"));
  if (static_cast<size_t>(w) != n) throw TapeError("cannot write on the tape: a record written short");
  return true;
}

// The part that met the end of its medium closed, and the next one's
// descriptor waited for; false when the writing was stopped instead.
bool TapePartWriter::NextPart(const std::stop_token& stop) {
  if (!tape_.Close()) throw TapeError(zob::ErrnoMessage("cannot write the end of the part on the tape"));
  std::unique_lock<std::mutex> lock(mutex_);
  wants_ = true;
  changed_.notify_all();
  changed_.wait(lock, stop, [this] { return stopped_ || next_.has_value(); });
  wants_ = false;
  if (hashing_) digests_.push_back(hash_.FinishHex());
  if (stopped_ || !next_) return false;
  tape_ = std::move(*next_);
  next_.reset();
  parts_.push_back(0);
  return true;
}

void TapePartWriter::Write(const std::stop_token& stop) {
  std::vector<char> buf(record_);
  try {
    while (!stop.stop_requested()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) break;
      }
      const std::optional<size_t> n = zob::ReadFull(mine_.Get(), buf.data(), buf.size());
      if (!n) throw TapeError(zob::ErrnoMessage("cannot read the archive tar writes"));
      if (*n == 0) break;
      bool fresh = false;
      while (!WriteRecord(buf.data(), *n)) {
        if (fresh)
          throw TapeError("the next cartridge refused the first record of its part for want of room");
        if (!NextPart(stop)) break;
        fresh = true;
      }
      if (hashing_) hash_.Add(std::string_view(buf.data(), *n));
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) break;
      bytes_ += *n;
      parts_.back() += *n;
      if (*n < buf.size()) break;
    }
  } catch (const TapeError& e) {
    Fail(e.what());
  }
  // tar, writing on, fails at once on the broken pipe.
  mine_.Reset();
  std::lock_guard<std::mutex> lock(mutex_);
  if (hashing_ && digests_.size() < parts_.size()) digests_.push_back(hash_.FinishHex());
  done_ = true;
  changed_.notify_all();
}

std::string TapePartWriter::Finish() {
  if (!finished_) {
    finished_ = true;
    theirs_.Reset();
    {
      // A writer still waiting for the next cartridge (tar was stopped)
      // waits no more.
      std::lock_guard<std::mutex> lock(mutex_);
      if (wants_ && !next_) stopped_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    if (tape_ && !tape_.Close()) Fail(zob::ErrnoMessage("cannot write on the tape"));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

std::vector<uint64_t> TapePartWriter::Parts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return parts_;
}

std::vector<std::string> TapePartWriter::PartDigests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return digests_;
}

TapePartReader::TapePartReader(size_t parts, size_t largestRecord, Opener open)
    : parts_(parts), record_(largestRecord), open_(std::move(open)) {
  auto pipe = zob::MakePipe(O_CLOEXEC);
  if (!pipe) throw TapeError(zob::ErrnoMessage("cannot make a pipe for tar"));
  mine_ = std::move(pipe->write);
  theirs_ = std::move(pipe->read);
}

TapePartReader::~TapePartReader() {
  if (thread_.joinable()) {
    thread_.request_stop();
    theirs_.Reset();
    thread_.join();
  }
}

int TapePartReader::Start() {
  thread_ = std::jthread([this](std::stop_token stop) { Read(stop); });
  return theirs_.Release();
}

// The reader may stop early (an archive it needs no more of): the write
// then fails with EPIPE, and SIGPIPE, held for this thread, is taken back
// before it ends.
void TapePartReader::Read(const std::stop_token& stop) {
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
  std::vector<char> buf(record_);
  bool readerGone = false;
  try {
    for (size_t part = 0; part < parts_ && !readerGone && !stop.stop_requested(); ++part) {
      got_.bytes.push_back(0);
      zob::UniqueFd tape;
      try {
        tape = open_(part);
      } catch (const TapeError&) {
        got_.notOpened = true;
        throw;
      }
      Sha256 hash;
      while (!stop.stop_requested()) {
        ssize_t n;
        do n = ::read(tape.Get(), buf.data(), buf.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) throw TapeError(zob::ErrnoMessage("cannot read the tape"));
        if (n == 0) {  // the filemark that ends the part
          got_.digests.push_back(hash.FinishHex());
          break;
        }
        hash.Add(std::string_view(buf.data(), static_cast<size_t>(n)));
        if (!zob::WriteAll(mine_.Get(), std::string_view(buf.data(), static_cast<size_t>(n)))) {
          readerGone = true;
          break;
        }
        got_.bytes.back() += static_cast<uint64_t>(n);
      }
    }
  } catch (const TapeError& e) {
    got_.error = e.what();
  }
  got_.readerStopped = readerGone;
  mine_.Reset();
  const timespec none{0, 0};
  while (sigtimedwait(&pipeSet, nullptr, &none) == SIGPIPE) {
  }
}

TapePartsRead TapePartReader::Finish() {
  if (thread_.joinable()) thread_.join();
  return got_;
}

std::unique_ptr<TapePartReader> OnePartOfTape(const std::string& path) {
  return std::make_unique<TapePartReader>(1, kLargestTapeRecord, [path](size_t) {
    zob::UniqueFd tape(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!tape) throw TapeError(zob::ErrnoMessage("cannot read the tape " + path));
    return tape;
  });
}

std::optional<std::string> OnePartFault(const std::string& n, const TapePartsRead& got,
                                        const std::string& digest) {
  if (!got.error.empty()) return n + ": " + got.error;
  if (!got.readerStopped && got.digests.size() == 1 && got.digests.front() != digest)
    return n + " does not hold the bytes written: its digest differs";
  return std::nullopt;
}

}  // namespace zobtape
