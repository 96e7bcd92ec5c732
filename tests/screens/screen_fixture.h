// Shared by the main-screen tests: a scripted backend that keeps every screen
// shown while the program waits for input, and readers of screen text.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/scripted_backend.h"

namespace zob::screens_test {

class RecordingBackend : public ScriptedBackend {
 public:
  void Present(const Screen& screen, const CursorState& cursor) override {
    ScriptedBackend::Present(screen, cursor);
    shown.push_back(screen);
  }
  std::vector<Screen> shown;
};

// Installs a fresh recording backend, the monotonic clock following its
// simulated time.
inline std::shared_ptr<RecordingBackend> InstallRecordingBackend() {
  return InstallScriptedBackend<RecordingBackend>();
}

inline std::string Text(const Screen& s, int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}
inline std::string Text(int row, int col, int len) { return Text(TheScreen(), row, col, len); }

inline bool EverShown(const RecordingBackend& b, const std::string& text) {
  for (const Screen& s : b.shown)
    for (int row = 1; row <= kRows; ++row)
      if (Text(s, row, 1, kCols).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace zob::screens_test
