#include "app/child_emulation.h"

namespace zob {
namespace {

// The most taken from the queue at once: the emulator skips what a piece
// scrolls away, and makes progress on it slice by slice.
constexpr size_t kPiece = 256 * 1024;

}  // namespace

struct ChildEmulation::Shared {
  Shared(const Screen& start, int row, int col, std::function<void(std::string_view)> beforeFeed)
      : screen(start, row, col), hook(std::move(beforeFeed)) {}
  // screenMutex: the screen, held while it is fed; mutex: the rest.
  std::mutex screenMutex;
  ChildScreen screen;
  mutable std::mutex mutex;
  mutable std::condition_variable_any cv;
  std::string queue;
  std::string replies;
  bool busy = false;
  Clock::time_point busySince{};
  bool changed = false;
  std::function<void(std::string_view)> hook;
};

ChildEmulation::ChildEmulation(const Screen& start, int row, int col, EmulationOptions options)
    : shared_(std::make_shared<Shared>(start, row, col, std::move(options.beforeFeed))),
      stallLimit_(options.stallLimit) {
  // The screen's answers are called while its mutex is held, on either thread.
  Shared* s = shared_.get();
  s->screen.SetSink([s](std::string_view bytes) {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->replies.append(bytes);
  });
  thread_ = std::jthread(Work, shared_);
}

ChildEmulation::~ChildEmulation() {
  thread_.request_stop();  // wakes the thread's wait
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.clear();
  }
  // A stuck emulator keeps its thread and its state: they are let go.
  if (stuck_) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void ChildEmulation::Work(std::stop_token stop, std::shared_ptr<Shared> s) {
  for (;;) {
    std::string piece;
    {
      std::unique_lock<std::mutex> lock(s->mutex);
      s->cv.wait(lock, stop, [&] { return !s->queue.empty(); });
      if (stop.stop_requested()) return;
      const size_t n = std::min(s->queue.size(), kPiece);
      piece.assign(s->queue, 0, n);
      s->queue.erase(0, n);
      s->busy = true;
      s->busySince = Clock::now();
    }
    if (s->hook) s->hook(piece);
    {
      std::lock_guard<std::mutex> lock(s->screenMutex);
      s->screen.Feed(piece);
    }
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->busy = false;
      s->changed = true;
    }
    s->cv.notify_all();
  }
}

void ChildEmulation::Push(std::string_view bytes) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.append(bytes);
  }
  shared_->cv.notify_all();
}

bool ChildEmulation::Full() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->queue.size() >= kMaxQueued;
}

bool ChildEmulation::Idle() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return !shared_->busy && shared_->queue.empty();
}

bool ChildEmulation::WaitIdle(int ms) const {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->cv.wait_for(lock, std::chrono::milliseconds(ms),
                              [&] { return !shared_->busy && shared_->queue.empty(); });
}

bool ChildEmulation::Stuck() {
  if (stuck_) return true;
  bool busy;
  Clock::time_point since;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    busy = shared_->busy;
    since = shared_->busySince;
  }
  const auto now = Clock::now();
  // The stall counts from the start of the piece or the last slice seen
  // done, whichever is later.
  const unsigned long slices = shared_->screen.SlicesFed();
  if (!busy || slices != seenSlices_) {
    seenSlices_ = slices;
    seenAt_ = now;
    return false;
  }
  stuck_ = now - std::max(since, seenAt_) > std::chrono::duration<double>(stallLimit_);
  return stuck_;
}

bool ChildEmulation::TakeChanged() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  const bool changed = shared_->changed;
  shared_->changed = false;
  return changed;
}

bool ChildEmulation::TryWith(const std::function<void(ChildScreen&)>& f) {
  if (stuck_) return false;
  std::unique_lock<std::mutex> lock(shared_->screenMutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  f(shared_->screen);
  return true;
}

std::string ChildEmulation::TakeReplies() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::string out;
  out.swap(shared_->replies);
  return out;
}

}  // namespace zob
