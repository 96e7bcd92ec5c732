// The mouse's state as the terminal's reports build it up: position, buttons
// held, the pointer's show count, and per button the presses and releases
// counted since the last look.
#pragma once
#include <array>

#include "console/backend.h"
#include "console/mouse.h"

namespace zob {

class MouseDriver {
 public:
  // A report from the terminal.
  void Feed(const MouseInput& m);
  void Show();
  void Hide();
  MouseState State() const;
  void MoveTo(CellPos at);
  // Each clears the count it reports.
  ButtonHistory TakePresses(MouseButton button);
  ButtonHistory TakeReleases(MouseButton button);
  void SetTextPointer(uint16_t screenMask, uint16_t pointerMask);
  bool PointerShown() const { return shown_ >= 0; }
  bool AnyDown() const { return buttons_ != 0; }

 private:
  struct Counts {
    int presses = 0, releases = 0;
    CellPos lastPress, lastRelease;
  };
  Counts& CountsOf(MouseButton button) { return counts_[static_cast<size_t>(button)]; }
  CellPos at_{13, 41};
  int buttons_ = 0;  // bit 0 left, 1 right, 2 middle
  int shown_ = -1;   // the pointer's show count: shown at 0
  std::array<Counts, 3> counts_{};
  uint16_t screenMask_ = 0x77FF, pointerMask_ = 0x7700;
};

}  // namespace zob
