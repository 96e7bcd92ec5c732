// A scripted backend that can take pictures of the screen part-way through a
// dialog: Look() puts a pause and then a mark in the script, and the screen
// as it stands when the dialog polls that mark is kept in shots. The pause
// lets the dialog finish with the step before the mark.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/scripted_backend.h"

namespace zob::testing_ui {

class ScreenRecorder : public ScriptedBackend {
 public:
  // A dialog polling a held mouse button waits in several calls on each
  // pass; a longer pause makes sure such a pass is over.
  ScreenRecorder& Look(int pause = 1) {
    Idle(pause);
    InputEvent e;
    e.type = InputEvent::Resize;  // the console ignores it
    Event(e);
    return *this;
  }
  void Poll(int timeoutMs, std::vector<InputEvent>& out) override {
    const size_t before = out.size();
    ScriptedBackend::Poll(timeoutMs, out);
    for (size_t i = before; i < out.size(); ++i)
      if (out[i].type == InputEvent::Resize) {
        shots.push_back(TheScreen());
        cursors.push_back(TheCursor());
      }
  }
  std::vector<Screen> shots;
  std::vector<CursorState> cursors;
};

inline std::shared_ptr<ScreenRecorder> InstallRecorder() {
  return InstallScriptedBackend<ScreenRecorder>();
}

inline std::string Chars(const Screen& s, int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}
inline std::string Chars(int row, int col, int len) { return Chars(TheScreen(), row, col, len); }

inline std::string Repeat(int ch, int n) {
  return std::string(static_cast<size_t>(n), static_cast<char>(ch));
}

// Names parameterised cases by their name field.
template <class T>
std::string CaseName(const ::testing::TestParamInfo<T>& i) {
  return i.param.name;
}

// Refusals heard: each one is two tones.
inline int Refusals(const ScriptedBackend& b) {
  int n = 0;
  for (size_t i = 0; i + 1 < b.tones.size(); ++i)
    if (b.tones[i] == 700 && b.tones[i + 1] == 880) ++n;
  return n;
}

// A screen filled with a pattern, so that a restore can be checked cell by
// cell.
inline void FillPattern() {
  for (int i = 0; i < kCells; ++i)
    TheScreen().cells[static_cast<size_t>(i)] =
        Cell{static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(1 + i % 7)};
}

}  // namespace zob::testing_ui
