// The child's screen on a thread of its own. The emulator works through the
// child's output there, slice by slice, so that the run keeps its time
// limit, its keyboard and its view of the child's end even if the emulator
// never returns from some output; such an emulator is found stuck and left
// to its thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "child_term/child_screen.h"
#include "console/backend.h"
#include "console/cell.h"

namespace zob {

// What bounds the emulator, and what may stand in for a part of it.
struct EmulationOptions {
  // How long the emulator may work on one slice of output before the
  // command is ended as one whose screen cannot be followed (seconds).
  double stallLimit = 10;
  // Called on the emulator's thread before each piece of output is fed to
  // it (in tests, a hook that waits stands for an emulator that does not
  // return); empty: none.
  std::function<void(std::string_view)> beforeFeed;
};

class ChildEmulation {
 public:
  using Clock = std::chrono::steady_clock;

  ChildEmulation(const Screen& start, int row, int col, EmulationOptions options = {});
  ~ChildEmulation();  // waits for the thread, unless the emulator is stuck
  ChildEmulation(const ChildEmulation&) = delete;
  ChildEmulation& operator=(const ChildEmulation&) = delete;

  // The child's output, queued for the emulator.
  void Push(std::string_view bytes);
  // The queue is as full as it may get: read no more output for now.
  bool Full() const;
  // Nothing queued and nothing being fed.
  bool Idle() const;
  // Waits until Idle, for ms at most; true when idle.
  bool WaitIdle(int ms) const;
  // The emulator has worked on one slice for longer than the stall limit.
  bool Stuck();
  // Output was fed since the last call.
  bool TakeChanged();

  // Runs f on the screen when the emulator is not busy with it (no wait);
  // false when it was.
  bool TryWith(const std::function<void(ChildScreen&)>& f);
  // What the emulator answered the child (replies, keys, mouse reports).
  std::string TakeReplies();

  // Most output queued; the pipe holds the rest.
  static constexpr size_t kMaxQueued = 1 << 20;

 private:
  struct Shared;
  static void Work(std::stop_token stop, std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
  std::jthread thread_;
  unsigned long seenSlices_ = 0;
  Clock::time_point seenAt_ = Clock::now();
  bool stuck_ = false;
  double stallLimit_;
};

}  // namespace zob
