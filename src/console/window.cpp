// Framed windows: the fill, the six frame styles, the title, the shadow, the
// growth from the centre with its pacing, and the three sounds.
#include "console/window.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "console/console.h"

namespace zob {
namespace {

// The timer's input clock and the length of one of its counts. The pacing
// counter of channel 0 runs at twice the input clock in square-wave mode, so
// the 768 counts of a pause take about 0.32 ms.
constexpr double kTimerHz = 1193182.0;
constexpr double kCountMs = 1000.0 / kTimerHz / 2.0;
constexpr double kPauseMs = 768 * kCountMs;
constexpr int kPausesPerFill = 51;

// Top-left, top, top-right, right, bottom-right, bottom, bottom-left, left.
constexpr std::array<std::array<uint8_t, 8>, 6> kFrames{{
    {32, 32, 32, 32, 32, 32, 32, 32},
    {201, 205, 187, 186, 188, 205, 200, 186},
    {218, 196, 191, 179, 217, 196, 192, 179},
    {213, 205, 184, 179, 190, 205, 212, 179},
    {214, 196, 183, 186, 189, 196, 211, 186},
    {219, 223, 219, 219, 219, 220, 219, 219},
}};

bool OnScreen(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }

void Put(int row, int col, uint8_t ch, uint8_t attr) {
  if (OnScreen(row, col)) TheScreen().at(row, col) = Cell{ch, attr};
}
void PutChar(int row, int col, uint8_t ch) {
  if (OnScreen(row, col)) TheScreen().at(row, col).ch = ch;
}
void Shade(int row, int col) {
  if (OnScreen(row, col)) TheScreen().at(row, col).attr = 8;
}

void FillRow(int row, int left, int right, uint8_t attr) {
  for (int c = left; c <= right; ++c) Put(row, c, ' ', attr);
}

// Every fill takes the same time whatever its height: the pauses the rows do
// not use come first.
void PacedFill(int top, int left, int bottom, int right, uint8_t attr) {
  const int h = bottom - top + 1;
  PauseMs(std::max(0, kPausesPerFill - h) * kPauseMs);
  for (int r = top; r <= bottom; ++r) {
    FillRow(r, left, right, attr);
    PauseMs(kPauseMs);
  }
}

void DrawShadow(int kind, int top, int left, int bottom, int right) {
  switch (kind) {
    case 2:
      for (int c = left - 2; c <= right - 2; ++c) Shade(top - 1, c);
      for (int r = top - 1; r <= bottom - 1; ++r) Shade(r, left - 2), Shade(r, left - 1);
      break;
    case 3:
      for (int c = left + 2; c <= right + 2; ++c) Shade(top - 1, c);
      for (int r = top - 1; r <= bottom - 1; ++r) Shade(r, right + 1), Shade(r, right + 2);
      break;
    case 4:
      for (int c = left + 2; c <= right + 2; ++c) Shade(bottom + 1, c);
      for (int r = top + 1; r <= bottom + 1; ++r) Shade(r, right + 1), Shade(r, right + 2);
      break;
    case 5:
      for (int c = left - 2; c <= right - 2; ++c) Shade(bottom + 1, c);
      for (int r = top + 1; r <= bottom + 1; ++r) Shade(r, left - 2), Shade(r, left - 1);
      break;
    default:
      break;
  }
}

void TimerTone(int divisor, double counts) {
  Sound(kTimerHz / divisor, counts * kCountMs * 18.2 / 1000.0);
}

}  // namespace

void PlayChirp() {
  for (int k = 1; k <= 10; ++k) TimerTone(2010 - 200 * k, (20 - k) * 700.0);
}

void PlayClick() { TimerTone(880, 3.0 / kCountMs); }

void PlayFallingChirp() {
  int k = 1;
  for (int divisor = 100; divisor < 3000; divisor += 300, ++k)
    TimerTone(divisor, (10 + k) * 900.0);
}

void DrawWindow(const std::string& title, int titlePos, int top, int left, int bottom, int right,
                int attr, int frame, int shadow, int sound) {
  const auto a = static_cast<uint8_t>(attr & 0xFF);
  int pos = std::abs(titlePos);
  if (pos < 1 || pos > 6) pos = 1;
  const uint8_t titleAttr =
      titlePos < 0 ? static_cast<uint8_t>(a / 16 + 16 * (a % 8)) : a;
  const int height = bottom - top + 1;
  const int width = right - left + 1;

  if (shadow < 0) {
    const int rowStep = std::max(1, height / 6);
    const int colStep = std::max(1, width / 6);
    int t = (top + bottom) / 2, b = t;
    int l = (left + right) / 2, r = l;
    if (sound == 1) {
      PlayChirp();
      PacedFill(t, l, b, r, a);
      Present();
    }
    for (;;) {
      if ((t -= rowStep) <= top) break;
      if ((l -= colStep) <= left) break;
      if ((b += rowStep) >= bottom) break;
      if ((r += colStep) >= right) break;
      PacedFill(t, l, b, r, a);
      Present();
    }
  }

  PacedFill(top, left, bottom, right, a);

  const auto& f = kFrames[static_cast<size_t>(frame >= 0 && frame <= 5 ? frame : 0)];
  if (height >= 2) {
    for (int c = left; c <= right; ++c) Put(top, c, f[1], a), Put(bottom, c, f[5], a);
    for (int row = top; row < bottom; ++row) Put(row, left, f[7], a), Put(row, right, f[3], a);
    Put(top, left, f[0], a);
    Put(top, right, f[2], a);
    Put(bottom, right, f[4], a);
    Put(bottom, left, f[6], a);
  }

  DrawShadow(std::abs(shadow), top, left, bottom, right);

  if (!title.empty()) {
    uint8_t delimL = 32, delimR = 32;
    switch (frame) {
      case 1:
      case 3:
        delimL = 181, delimR = 198;
        break;
      case 2:
      case 4:
        delimL = 180, delimR = 195;
        break;
      case 5:
        delimL = delimR = pos <= 3 ? 223 : 220;
        break;
      default:
        break;
    }
    const int len = static_cast<int>(title.size());
    const int row = pos <= 3 ? top : bottom;
    int col = left + 2;
    if (pos == 2 || pos == 5) col = left + width / 2 - (len + 2) / 2;
    if (pos == 3 || pos == 6) col = left + width - 2 - (len + 2);
    PutChar(row, col, delimL);
    for (int i = 0; i < len; ++i)
      Put(row, col + 1 + i, static_cast<uint8_t>(title[static_cast<size_t>(i)]), titleAttr);
    PutChar(row, col + 1 + len, delimR);
  }

  if (sound == 2) PlayClick();
  if (sound == 3) Beep();
}

}  // namespace zob
