// The mouse driver's services, answered from the terminal's mouse reports in
// the 640 x 200 virtual screen (8 units per text cell).
#pragma once
#include <array>

#include "console/backend.h"

namespace zob {

class MouseDriver {
 public:
  // A report from the terminal.
  void Feed(const MouseInput& m);
  // Services 0 to 6 and 10; registers in and out as the driver has them.
  void Call(int& ax, int& bx, int& cx, int& dx, bool available);
  int Buttons() const { return buttons_; }
  int X() const { return x_; }
  int Y() const { return y_; }
  bool PointerShown() const { return shown_ >= 0; }

 private:
  struct Counts {
    int presses = 0, releases = 0;
    int pressX = 0, pressY = 0, releaseX = 0, releaseY = 0;
  };
  int x_ = 320, y_ = 96;
  int buttons_ = 0;
  int shown_ = -1;  // the driver's show counter: shown at 0
  std::array<Counts, 3> counts_{};
  int screenMask_ = 0x77FF, pointerMask_ = 0x7700;
};

}  // namespace zob
