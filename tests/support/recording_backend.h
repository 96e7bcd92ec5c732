// The one backend of the unit tests: a scripted backend (keys, mouse, a
// simulated clock, sounds counted) that also keeps the screens the program
// showed or waited on, and pictures taken at marks in the script.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/scripted_backend.h"

namespace zob::testing {

class RecordingBackend : public ScriptedBackend {
 public:
  // A mark in the script: the screen and cursor as they stand when the
  // program polls it are kept in shots. The pause before it lets the
  // program finish with the step before the mark (a dialog polling a held
  // button waits in several calls on each pass).
  RecordingBackend& Look(int pause = 1) {
    Idle(pause);
    InputEvent e;
    e.type = InputEvent::Resize;  // the console ignores it
    Event(e);
    return *this;
  }

  void Poll(int timeoutMs, std::vector<InputEvent>& out) override {
    if (polled.empty() || polled.back().cells != TestConsole().screen().cells)
      polled.push_back(TestConsole().screen());
    const size_t before = out.size();
    ScriptedBackend::Poll(timeoutMs, out);
    for (size_t i = before; i < out.size(); ++i)
      if (out[i].type == InputEvent::Resize) {
        shots.push_back(TestConsole().screen());
        cursors.push_back(TestConsole().cursor());
      }
  }
  void Present(const Screen& screen, const CursorState& cursor) override {
    ScriptedBackend::Present(screen, cursor);
    presented.push_back(screen);
  }

  // True when a screen shown or waited on held the text on one row.
  bool EverShowed(const std::string& text) const;
  // Forgets the screens kept so far, so a test looks at what follows.
  void ForgetScreens() {
    presented.clear();
    polled.clear();
  }

  std::vector<Screen> presented;  // every screen shown, in order
  std::vector<Screen> polled;     // the screen each time input was looked for, each change once
  std::vector<Screen> shots;      // the screen at each Look
  std::vector<CursorState> cursors;
};

// Installs a fresh recording backend as the console's platform, the
// monotonic clock following its simulated time.
inline std::shared_ptr<RecordingBackend> InstallRecordingBackend() {
  return InstallScriptedBackend<RecordingBackend>();
}

// The characters of len cells from (row, col).
inline std::string Text(const Screen& s, int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}
inline std::string Text(int row, int col, int len) { return Text(TestConsole().screen(), row, col, len); }

inline bool RecordingBackend::EverShowed(const std::string& text) const {
  auto holds = [&](const Screen& s) {
    for (int row = 1; row <= kRows; ++row)
      if (Text(s, row, 1, kCols).find(text) != std::string::npos) return true;
    return false;
  };
  for (const auto* screens : {&presented, &polled})
    for (const Screen& s : *screens)
      if (holds(s)) return true;
  return false;
}

// Refusals heard as tones: each one is two of them.
inline int Refusals(const ScriptedBackend& b) {
  int n = 0;
  for (size_t i = 0; i + 1 < b.tones.size(); ++i)
    if (b.tones[i] == 700 && b.tones[i + 1] == 880) ++n;
  return n;
}

}  // namespace zob::testing
