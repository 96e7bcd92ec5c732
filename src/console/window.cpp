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
// The pauses of one PacedFill add up to this count for a box of up to 51 rows: 51 x 0.32 ms, about
// 16.4 ms.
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

// Rows and columns are 1-based. Put, PutChar and Shade all go through this test, so a window or
// shadow that hangs over an edge is cut there and a caller need not clip.
bool OnScreen(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }

void Put(Console& con, int row, int col, uint8_t ch, uint8_t attr) {
  if (OnScreen(row, col)) con.screen().at(row, col) = Cell{ch, attr};
}
void PutChar(Console& con, int row, int col, uint8_t ch) {
  if (OnScreen(row, col)) con.screen().at(row, col).ch = ch;
}
// Only the attribute changes, so the text under a shadow stays readable in dark grey on black.
void Shade(Console& con, int row, int col) {
  if (OnScreen(row, col)) con.screen().at(row, col).attr = 8;
}

void FillRow(Console& con, int row, int left, int right, uint8_t attr) {
  for (int c = left; c <= right; ++c) Put(con, row, c, ' ', attr);
}

// Every fill takes the same time whatever its height: the pauses the rows do
// not use come first.
void PacedFill(Console& con, int top, int left, int bottom, int right, uint8_t attr) {
  const int h = bottom - top + 1;
  // A box of 5 rows waits 46 pauses here and 5 in the loop; the max keeps the wait from going
  // negative above 51 rows.
  con.PauseMs(std::max(0, kPausesPerFill - h) * kPauseMs);
  for (int r = top; r <= bottom; ++r) {
    FillRow(con, r, left, right, attr);
    con.PauseMs(kPauseMs);
  }
}

// The shadow is the window's outline moved one row and two columns, drawn only where it sticks
// out. The corner cells are shaded twice, which changes nothing because Shade sets a fixed value.
void DrawShadow(Console& con, Shadow side, int top, int left, int bottom, int right) {
  switch (side) {
    case Shadow::UpperLeft:
      for (int c = left - 2; c <= right - 2; ++c) Shade(con, top - 1, c);
      for (int r = top - 1; r <= bottom - 1; ++r) Shade(con, r, left - 2), Shade(con, r, left - 1);
      break;
    case Shadow::UpperRight:
      for (int c = left + 2; c <= right + 2; ++c) Shade(con, top - 1, c);
      for (int r = top - 1; r <= bottom - 1; ++r) Shade(con, r, right + 1), Shade(con, r, right + 2);
      break;
    case Shadow::LowerRight:
      for (int c = left + 2; c <= right + 2; ++c) Shade(con, bottom + 1, c);
      for (int r = top + 1; r <= bottom + 1; ++r) Shade(con, r, right + 1), Shade(con, r, right + 2);
      break;
    case Shadow::LowerLeft:
      for (int c = left - 2; c <= right - 2; ++c) Shade(con, bottom + 1, c);
      for (int r = top + 1; r <= bottom + 1; ++r) Shade(con, r, left - 2), Shade(con, r, left - 1);
      break;
    case Shadow::None: break;
  }
}

void TimerTone(Console& con, int divisor, double counts) {
  // The counts become milliseconds, then ticks of 18.2 a second, the unit Sound is given here.
  con.Sound(kTimerHz / divisor, counts * kCountMs * 18.2 / 1000.0);
}

}  // namespace

void PlayChirp(Console& con) {
  // The divisor falls from 1810 (about 659 Hz) to 10 while the tones shorten from 13300 counts to
  // 7000. An eleventh step would make the divisor negative.
  for (int k = 1; k <= 10; ++k) TimerTone(con, 2010 - 200 * k, (20 - k) * 700.0);
}

// Dividing by kCountMs cancels the factor in TimerTone, so the click lasts 3 ms.
void PlayClick(Console& con) { TimerTone(con, 880, 3.0 / kCountMs); }

void PlayFallingChirp(Console& con) {
  int k = 1;
  for (int divisor = 100; divisor < 3000; divisor += 300, ++k) TimerTone(con, divisor, (10 + k) * 900.0);
}

namespace {

void Explode(Console& con, const WindowSpec& w, uint8_t attr) {
  // A step is a sixth of the size but at least 1: with steps of 0 a 3 x 3 window would never reach
  // an edge and the loop below would not end.
  const int rowStep = std::max(1, (w.bottom - w.top + 1) / 6);
  const int colStep = std::max(1, (w.right - w.left + 1) / 6);
  int t = (w.top + w.bottom) / 2, b = t;
  int l = (w.left + w.right) / 2, r = l;
  if (w.sound == WindowSound::Chirp) {
    PlayChirp(con);
    PacedFill(con, t, l, b, r, attr);
    con.Present();
  }
  // Growth stops as soon as one edge reaches its target, so each box drawn lies strictly inside
  // the window and DrawWindow must still fill the whole. For rows 5 to 16 and columns 10 to 69 the
  // steps are 2 and 10: rows 8-12 by columns 29-49, then 6-14 by 19-59, then t becomes 4 and ends
  // it.
  for (;;) {
    if ((t -= rowStep) <= w.top) break;
    if ((l -= colStep) <= w.left) break;
    if ((b += rowStep) >= w.bottom) break;
    if ((r += colStep) >= w.right) break;
    PacedFill(con, t, l, b, r, attr);
    con.Present();
  }
}

// A box of one row gets the fill only.
void DrawFrame(Console& con, const WindowSpec& w, uint8_t attr) {
  if (w.bottom - w.top + 1 < 2) return;
  // The frame's enum value is the row index, so kFrames must keep the order of Frame.
  const auto& f = kFrames[static_cast<size_t>(w.frame)];
  for (int c = w.left; c <= w.right; ++c) Put(con, w.top, c, f[1], attr), Put(con, w.bottom, c, f[5], attr);
  for (int row = w.top; row < w.bottom; ++row)
    Put(con, row, w.left, f[7], attr), Put(con, row, w.right, f[3], attr);
  // Corners come last because the lines above have run through all four of them.
  Put(con, w.top, w.left, f[0], attr);
  Put(con, w.top, w.right, f[2], attr);
  Put(con, w.bottom, w.right, f[4], attr);
  Put(con, w.bottom, w.left, f[6], attr);
}

struct Delimiters {
  uint8_t left = 32, right = 32;
};

// The pair follows the horizontal line the title interrupts, so frames with the same top line
// share one. Solid repeats its own edge byte, which differs between top and bottom.
Delimiters TitleDelimiters(Frame frame, bool onTop) {
  switch (frame) {
    case Frame::Double:
    case Frame::DoubleTopSingleSide: return {181, 198};
    case Frame::Single:
    case Frame::SingleTopDoubleSide: return {180, 195};
    case Frame::Solid: return onTop ? Delimiters{223, 223} : Delimiters{220, 220};
    case Frame::Blank: break;
  }
  return {};
}

// The title and its delimiters; the delimiters keep the frame's colour.
void DrawTitle(Console& con, const WindowSpec& w, uint8_t attr) {
  if (w.title.empty()) return;
  // Swaps the two colours: 0x1F becomes 0x71. The foreground's bright bit is dropped, as it would
  // land in the blink bit.
  const uint8_t titleAttr = w.reversedTitle ? static_cast<uint8_t>(attr / 16 + 16 * (attr % 8)) : attr;
  const bool onTop = w.titlePos == TitlePos::TopLeft || w.titlePos == TitlePos::TopCentre ||
                     w.titlePos == TitlePos::TopRight;
  // One byte takes one cell, so the title must be in a single-byte character set.
  const int len = static_cast<int>(w.title.size());
  const int width = w.right - w.left + 1;
  // With columns 10 to 69 and a title of 8 bytes, the left delimiter stands at 12, 35 when
  // centred, or 58 at the right.
  int col = w.left + 2;
  if (w.titlePos == TitlePos::TopCentre || w.titlePos == TitlePos::BottomCentre)
    col = w.left + width / 2 - (len + 2) / 2;
  if (w.titlePos == TitlePos::TopRight || w.titlePos == TitlePos::BottomRight)
    col = w.left + width - 2 - (len + 2);
  const int row = onTop ? w.top : w.bottom;
  const Delimiters d = TitleDelimiters(w.frame, onTop);
  PutChar(con, row, col, d.left);
  for (int i = 0; i < len; ++i)
    Put(con, row, col + 1 + i, static_cast<uint8_t>(w.title[static_cast<size_t>(i)]), titleAttr);
  PutChar(con, row, col + 1 + len, d.right);
}

}  // namespace

void DrawWindow(Console& con, const WindowSpec& w) {
  const auto attr = static_cast<uint8_t>(w.attr & 0xFF);
  if (w.explode) Explode(con, w, attr);
  // The order matters: the fill wipes the growth steps, the frame goes over the fill, and the
  // title goes over the frame, whose attribute its delimiters take over.
  PacedFill(con, w.top, w.left, w.bottom, w.right, attr);
  DrawFrame(con, w, attr);
  DrawShadow(con, w.shadow, w.top, w.left, w.bottom, w.right);
  DrawTitle(con, w, attr);
  if (w.sound == WindowSound::Click) PlayClick(con);
  if (w.sound == WindowSound::Bell) con.Beep();
}

}  // namespace zob
