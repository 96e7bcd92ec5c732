// Framed windows: fill, six frame styles, six title positions, four shadows,
// growth from the centre with pacing, and the chirp, click and bell.
#pragma once
#include <cstdint>
#include <string>

namespace zob {

class Console;

// Frame styles, by the lines they are drawn with.
enum class Frame : uint8_t {
  Blank,
  Double,
  Single,
  DoubleTopSingleSide,
  SingleTopDoubleSide,
  Solid,
};

enum class TitlePos : uint8_t { TopLeft, TopCentre, TopRight, BottomLeft, BottomCentre, BottomRight };

enum class Shadow : uint8_t { None, UpperLeft, UpperRight, LowerRight, LowerLeft };

// A rising chirp while the window grows, a click or the bell once drawn.
enum class WindowSound : uint8_t { None, Chirp, Click, Bell };

struct WindowSpec {
  std::string title{};  // empty: no title
  TitlePos titlePos = TitlePos::TopLeft;
  bool reversedTitle = false;  // the title in the frame's colours swapped
  int top = 1, left = 1, bottom = 1, right = 2;
  int attr = 0x07;  // fill, frame and title; only the low byte counts
  Frame frame = Frame::Single;
  Shadow shadow = Shadow::LowerRight;
  bool explode = true;  // grows out of its centre
  WindowSound sound = WindowSound::None;
};

void DrawWindow(Console& con, const WindowSpec& window);

// The rising chirp of an exploding window, the click and the falling chirp of
// a restored one.
void PlayChirp(Console& con);
void PlayClick(Console& con);
void PlayFallingChirp(Console& con);

}  // namespace zob
