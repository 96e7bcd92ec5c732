#include "tape/io/tape_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "tape/format/error.h"

namespace zobtape {

TapePipe::TapePipe(zob::UniqueFd tape, size_t record, bool toTape) : tape_(std::move(tape)), record_(record) {
  auto pipe = zob::MakePipe(O_CLOEXEC);
  if (!pipe) throw TapeError(zob::ErrnoMessage("cannot make a pipe"));
  if (toTape) {
    mine_ = std::move(pipe->read);
    theirs_ = std::move(pipe->write);
    thread_ = std::jthread([this] { Write(); });
  } else {
    mine_ = std::move(pipe->write);
    theirs_ = std::move(pipe->read);
    thread_ = std::jthread([this] { Read(); });
  }
}

std::unique_ptr<TapePipe> TapePipe::ToTape(zob::UniqueFd tape, size_t recordBytes) {
  return std::unique_ptr<TapePipe>(new TapePipe(std::move(tape), recordBytes, true));
}

std::unique_ptr<TapePipe> TapePipe::FromTape(zob::UniqueFd tape, size_t largestRecord) {
  return std::unique_ptr<TapePipe>(new TapePipe(std::move(tape), largestRecord, false));
}

TapePipe::~TapePipe() { (void)Finish(); }

int TapePipe::TakePipeEnd() { return theirs_.Release(); }

void TapePipe::Fail(const std::string& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_.empty()) error_ = why;
}

// A record is one write: a write that stops short leaves a record the tape
// cannot be read back as tar wrote it, so it is a failure as any other.
void TapePipe::Write() {
  std::vector<char> buf(record_);
  while (true) {
    const std::optional<size_t> n = zob::ReadFull(mine_.Get(), buf.data(), buf.size());
    if (!n) return Fail(zob::ErrnoMessage("cannot read the archive"));
    if (*n == 0) break;
    ssize_t w;
    do w = ::write(tape_.Get(), buf.data(), *n);
    while (w < 0 && errno == EINTR);
    if (w < 0 || static_cast<size_t>(w) != *n) {
      Fail(w < 0 ? zob::ErrnoMessage("cannot write on the tape")
                 : "cannot write on the tape: a record written short");
      // tar there stops on the broken pipe.
      mine_.Reset();
      return;
    }
    bytes_ += *n;
    if (*n < buf.size()) break;
  }
}

// The reader there may stop early (an archive it needs no more of): the
// write then fails with EPIPE, and SIGPIPE, held for this thread, is taken
// back before it ends.
void TapePipe::Read() {
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
  std::vector<char> buf(record_);
  while (true) {
    ssize_t n;
    do n = ::read(tape_.Get(), buf.data(), buf.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      Fail(zob::ErrnoMessage("cannot read the tape"));
      break;
    }
    if (n == 0) break;  // the filemark
    if (!zob::WriteAll(mine_.Get(), std::string_view(buf.data(), static_cast<size_t>(n)))) break;
    bytes_ += static_cast<uint64_t>(n);
  }
  mine_.Reset();
  const timespec none{0, 0};
  while (sigtimedwait(&pipeSet, nullptr, &none) == SIGPIPE) {
  }
}

std::string TapePipe::Finish() {
  if (!finished_) {
    finished_ = true;
    theirs_.Reset();
    if (thread_.joinable()) thread_.join();
    mine_.Reset();
    if (tape_ && !tape_.Close()) Fail(zob::ErrnoMessage("cannot write on the tape"));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace zobtape
