// A backend driven by a script of keys and mouse reports, for tests and
// fuzzing: no terminal, a simulated clock, sounds recorded.
#pragma once
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"

namespace zob {

// Thrown when the program waits for input after the script has run out, so a
// test that forgot a key fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("scripted input exhausted") {}
};

class ScriptedBackend : public Backend {
 public:
  // A key as ReadKey will give it, with its modifiers.
  ScriptedBackend& Key(zob::Key key);
  // Each character as its own plain key.
  ScriptedBackend& Type(const std::string& text);
  // Mouse reports at 1-based screen row and column.
  ScriptedBackend& Press(int row, int col, int button = 0);
  ScriptedBackend& Release(int row, int col, int button = 0);
  ScriptedBackend& Move(int row, int col);
  ScriptedBackend& Click(int row, int col, int button = 0);
  // n polls that find nothing (time goes on by the poll's timeout).
  ScriptedBackend& Idle(int n);
  ScriptedBackend& Event(const InputEvent& e);

  void Poll(int timeoutMs, std::vector<InputEvent>& out) override;
  void Present(const Screen&, const CursorState&) override { ++presents; }
  void Bell() override { ++bells; }
  void Tone(double hz, double ms) override {
    tones.push_back(hz);
    now += ms / 1000.0;
  }
  void Pause(double ms) override { now += ms / 1000.0; }
  bool MouseAvailable() override { return mouse; }
  bool HasSpeaker() override { return speaker; }
  int Colours() override { return colours; }

  bool Done() const { return script_.empty(); }

  bool mouse = true;
  bool speaker = true;
  int colours = 16;
  int bells = 0;
  int presents = 0;
  std::vector<double> tones;
  double now = 1000.0;  // simulated monotonic seconds
  int maxEmptyPolls = 500;

 private:
  struct Step {
    bool idle = false;
    InputEvent event;
  };
  std::deque<Step> script_;
  int emptyPolls_ = 0;
};

// Makes the console's monotonic clock follow the backend's simulated time
// (and stop when the backend is gone).
void FollowSimulatedClock(Console& con, const std::shared_ptr<ScriptedBackend>& backend);

// The console the unit tests draw on: one per test program, each test
// starting it afresh with InstallScriptedBackend.
Console& TestConsole();

// Installs a fresh scripted backend (or one derived from it) as the test
// console's platform, its monotonic clock following the backend's time;
// returns the backend for scripting.
template <class B = ScriptedBackend>
std::shared_ptr<B> InstallScriptedBackend(Console& con = TestConsole()) {
  auto b = std::make_shared<B>();
  con.Install(b);
  FollowSimulatedClock(con, b);
  return b;
}

}  // namespace zob
