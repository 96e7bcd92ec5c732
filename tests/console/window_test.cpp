#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/scripted_backend.h"
#include "console/window.h"
#include "support/golden.h"
#include "support/recording_backend.h"

namespace zob {
namespace {

Console& con = TestConsole();

// The recording backend keeps the screen at every Present, so the growth of
// an exploding window can be seen step by step.
using testing::RecordingBackend;

// A box with no shadow, no growth and no sound; each test adds what it
// looks at.
WindowSpec Box(int top, int left, int bottom, int right, int attr, std::string title = "") {
  WindowSpec w;
  w.title = std::move(title);
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.attr = attr;
  w.shadow = Shadow::None;
  w.explode = false;
  return w;
}

// As the windows of this program are drawn: growing, shadow at the lower right.
WindowSpec Exploding(WindowSpec w, WindowSound sound = WindowSound::None) {
  w.shadow = Shadow::LowerRight;
  w.explode = true;
  w.sound = sound;
  return w;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override { backend = testing::InstallRecordingBackend(); }
  // Fills the screen with a pattern so that untouched cells can be told apart.
  void Pattern() {
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c)
        con.screen().at(r, c) = Cell{static_cast<uint8_t>('a' + (r + c) % 26), 0x17};
  }
  static uint8_t Ch(int r, int c) { return con.screen().at(r, c).ch; }
  static uint8_t At(int r, int c) { return con.screen().at(r, c).attr; }
  static std::string Text(int r, int c, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(Ch(r, c + i));
    return s;
  }
  std::shared_ptr<RecordingBackend> backend;
};

TEST_F(Window, BackupWindowExplodesOnceThenDrawsFrameShadowAndTitle) {
  Pattern();
  const Screen before = con.screen();
  DrawWindow(con, Exploding(Box(18, 44, 23, 77, 23, "Back-up Window")));

  // One growth step: rows 19 to 21, columns 55 to 65, and nothing else.
  ASSERT_EQ(backend->presented.size(), 1u);
  const Screen& step = backend->presented[0];
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      const bool inside = r >= 19 && r <= 21 && c >= 55 && c <= 65;
      if (inside)
        ASSERT_EQ(step.at(r, c), (Cell{' ', 23})) << r << "," << c;
      else
        ASSERT_EQ(step.at(r, c), before.at(r, c)) << r << "," << c;
    }

  // Then the frame, the title between its delimiters (which keep the
  // frame's colour), and the shadow on row 24 and columns 78 and 79, which
  // keeps the characters under it.
  testing::ExpectGoldenScreen(con.screen(), "console", "backup_window");
  EXPECT_EQ(con.ReadCell(24, 50, true), 8);
}

TEST_F(Window, FramesAndDelimitersOfEveryStyle) {
  struct Case {
    Frame frame;
    TitlePos titlePos;
    std::vector<int> chars;  // tl, top, tr, right, br, bottom, bl, left
    int delimL, delimR;
  };
  const std::vector<Case> cases{
      {Frame::Blank, TitlePos::TopLeft, {32, 32, 32, 32, 32, 32, 32, 32}, 32, 32},
      {Frame::Double, TitlePos::TopLeft, {201, 205, 187, 186, 188, 205, 200, 186}, 181, 198},
      {Frame::Single, TitlePos::TopLeft, {218, 196, 191, 179, 217, 196, 192, 179}, 180, 195},
      {Frame::DoubleTopSingleSide, TitlePos::TopLeft, {213, 205, 184, 179, 190, 205, 212, 179}, 181, 198},
      {Frame::SingleTopDoubleSide, TitlePos::TopLeft, {214, 196, 183, 186, 189, 196, 211, 186}, 180, 195},
      {Frame::Solid, TitlePos::TopRight, {219, 223, 219, 219, 219, 220, 219, 219}, 223, 223},
      {Frame::Solid, TitlePos::BottomLeft, {219, 223, 219, 219, 219, 220, 219, 219}, 220, 220},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("frame " + std::to_string(static_cast<int>(k.frame)) + " pos " +
                 std::to_string(static_cast<int>(k.titlePos)));
    InstallScriptedBackend();
    WindowSpec w = Box(5, 10, 9, 30, 31, "T");
    w.frame = k.frame;
    w.titlePos = k.titlePos;
    DrawWindow(con, w);
    EXPECT_EQ(Ch(5, 10), k.chars[0]);
    EXPECT_EQ(Ch(5, 15), k.chars[1]);
    EXPECT_EQ(Ch(5, 30), k.chars[2]);
    EXPECT_EQ(Ch(7, 30), k.chars[3]);
    EXPECT_EQ(Ch(9, 30), k.chars[4]);
    EXPECT_EQ(Ch(9, 15), k.chars[5]);
    EXPECT_EQ(Ch(9, 10), k.chars[6]);
    EXPECT_EQ(Ch(7, 10), k.chars[7]);
    const int row = k.titlePos == TitlePos::BottomLeft ? 9 : 5;
    const int col = k.titlePos == TitlePos::TopRight ? 10 + 21 - 2 - 3 : 12;
    EXPECT_EQ(Ch(row, col), k.delimL);
    EXPECT_EQ(Ch(row, col + 1), 'T');
    EXPECT_EQ(Ch(row, col + 2), k.delimR);
  }
}

TEST_F(Window, TitlePositionsAndReversedAttributes) {
  struct Case {
    TitlePos titlePos;
    bool reversed;
    int attr, row, col, titleAttr;
  };
  // Box rows 3 to 10, columns 11 to 40 (width 30); title "Hello" (length 5).
  const std::vector<Case> cases{
      {TitlePos::TopLeft, false, 23, 3, 13, 23},
      {TitlePos::TopCentre, false, 23, 3, 11 + 15 - 3, 23},
      {TitlePos::TopRight, false, 23, 3, 11 + 30 - 2 - 7, 23},
      {TitlePos::BottomLeft, false, 23, 10, 13, 23},
      {TitlePos::BottomCentre, false, 23, 10, 23, 23},
      {TitlePos::BottomRight, false, 23, 10, 32, 23},
      {TitlePos::TopLeft, true, 23, 3, 13, 113},
      {TitlePos::TopCentre, true, 23, 3, 23, 113},  // centred, reversed
      {TitlePos::BottomCentre, true, 23, 10, 23, 113},
      {TitlePos::TopLeft, true, 30, 3, 13, 97},         // blue on brown
      {TitlePos::TopLeft, true, 159, 3, 13, 121},       // blink becomes intensity
      {TitlePos::TopLeft, false, 256 + 23, 3, 13, 23},  // only the low byte counts
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("pos " + std::to_string(static_cast<int>(k.titlePos)) + " attr " + std::to_string(k.attr));
    InstallScriptedBackend();
    WindowSpec w = Box(3, 11, 10, 40, k.attr, "Hello");
    w.titlePos = k.titlePos;
    w.reversedTitle = k.reversed;
    DrawWindow(con, w);
    const int frameAttr = k.attr & 0xFF;
    EXPECT_EQ(Ch(k.row, k.col), 180);
    EXPECT_EQ(At(k.row, k.col), frameAttr);
    EXPECT_EQ(Text(k.row, k.col + 1, 5), "Hello");
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(At(k.row, k.col + i), k.titleAttr);
    EXPECT_EQ(Ch(k.row, k.col + 6), 195);
    EXPECT_EQ(At(k.row, k.col + 6), frameAttr);
    if (k.titlePos == TitlePos::TopRight) {
      EXPECT_EQ(k.col + 6, 40 - 2);
    }
  }
}

TEST_F(Window, EmptyTitleDrawsNoDelimiters) {
  DrawWindow(con, Box(3, 11, 10, 40, 23));
  for (int c = 12; c <= 39; ++c) EXPECT_EQ(Ch(3, c), 196) << c;
}

TEST_F(Window, ShadowsOfEveryPositionKeepCharacters) {
  struct Case {
    Shadow shadow;
    bool explode;
    std::vector<std::pair<int, int>> shaded;     // samples that turn to 8
    std::vector<std::pair<int, int>> untouched;  // samples that keep their cell
  };
  // Box rows 10 to 14, columns 20 to 40.
  const std::vector<Case> cases{
      {Shadow::UpperLeft, false, {{9, 18}, {9, 38}, {13, 18}, {13, 19}}, {{9, 39}, {14, 18}, {15, 22}}},
      {Shadow::UpperRight, false, {{9, 22}, {9, 42}, {13, 41}, {13, 42}}, {{9, 21}, {14, 41}, {15, 22}}},
      {Shadow::LowerRight, false, {{15, 22}, {15, 42}, {11, 41}, {11, 42}}, {{15, 21}, {10, 41}, {9, 22}}},
      {Shadow::LowerLeft, false, {{15, 18}, {15, 38}, {11, 18}, {11, 19}}, {{15, 39}, {10, 18}, {9, 22}}},
      {Shadow::LowerRight, true, {{15, 22}, {11, 42}}, {{15, 21}, {10, 41}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("shadow " + std::to_string(static_cast<int>(k.shadow)));
    InstallScriptedBackend();
    Pattern();
    const Screen before = con.screen();
    WindowSpec w = Box(10, 20, 14, 40, 31);
    w.shadow = k.shadow;
    w.explode = k.explode;
    DrawWindow(con, w);
    for (auto [r, c] : k.shaded) {
      EXPECT_EQ(At(r, c), 8) << r << "," << c;
      EXPECT_EQ(Ch(r, c), before.at(r, c).ch) << r << "," << c;
    }
    for (auto [r, c] : k.untouched) EXPECT_EQ(con.screen().at(r, c), before.at(r, c)) << r << "," << c;
  }
  for (bool explode : {false, true}) {
    SCOPED_TRACE(explode ? "no shadow, growing" : "no shadow");
    InstallScriptedBackend();
    Pattern();
    const Screen before = con.screen();
    WindowSpec w = Box(10, 20, 14, 40, 31);
    w.explode = explode;
    DrawWindow(con, w);
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c)
        if (r < 10 || r > 14 || c < 20 || c > 40) {
          ASSERT_EQ(con.screen().at(r, c), before.at(r, c));
        }
  }
}

TEST_F(Window, OneRowBoxGetsFillAndTitleButNoFrame) {
  Pattern();
  DrawWindow(con, Box(5, 10, 5, 30, 0x4F, "Hi"));
  EXPECT_EQ(Ch(5, 10), ' ');
  EXPECT_EQ(Ch(5, 30), ' ');
  EXPECT_EQ(At(5, 10), 0x4F);
  EXPECT_EQ(Ch(5, 12), 180);
  EXPECT_EQ(Text(5, 13, 2), "Hi");
  EXPECT_EQ(Ch(5, 15), 195);
  EXPECT_EQ(Ch(5, 20), ' ');
  EXPECT_NE(Ch(4, 10), ' ');
}

TEST_F(Window, SmallBoxesExplodeInStepsOfOne) {
  // Height 5, width 5: steps of 1 each way; centre (12, 12). One growth to
  // rows 11 to 13, columns 11 to 13, then the next top would reach row 10.
  DrawWindow(con, Exploding(Box(10, 10, 14, 14, 0x70), WindowSound::Chirp));
  ASSERT_EQ(backend->presented.size(), 2u);  // the centre cell, then one growth
  EXPECT_EQ(backend->presented[0].at(12, 12), (Cell{' ', 0x70}));
  EXPECT_NE(backend->presented[0].at(11, 12).attr, 0x70);
  EXPECT_EQ(backend->presented[1].at(11, 11), (Cell{' ', 0x70}));
  EXPECT_EQ(backend->presented[1].at(13, 13), (Cell{' ', 0x70}));
  EXPECT_NE(backend->presented[1].at(10, 12).attr, 0x70);

  // Without the chirp the centre cell is not filled on its own.
  backend = testing::InstallRecordingBackend();
  DrawWindow(con, Exploding(Box(10, 10, 14, 14, 0x70)));
  EXPECT_EQ(backend->presented.size(), 1u);

  // A big box grows several times: 24 rows by 78 columns, steps 4 and 13.
  backend = testing::InstallRecordingBackend();
  DrawWindow(con, Exploding(Box(1, 1, 24, 78, 0x70)));
  EXPECT_EQ(backend->presented.size(), 2u);
  EXPECT_EQ(backend->presented[1].at(4, 13).attr, 0x70);
  EXPECT_NE(backend->presented[1].at(3, 13).attr, 0x70);
}

TEST_F(Window, EveryFillTakesFiftyOnePauses) {
  const double t0 = backend->now;
  DrawWindow(con, Box(5, 5, 7, 20, 7));
  const double oneFill = backend->now - t0;
  EXPECT_NEAR(oneFill * 1000.0, 51 * 0.3218, 0.05);

  const double t1 = backend->now;
  DrawWindow(con, Exploding(Box(18, 44, 23, 77, 23, "Back-up Window")));
  EXPECT_NEAR(backend->now - t1, 2 * oneFill, 1e-6);
}

TEST_F(Window, SoundsByArgument) {
  struct Case {
    bool explode;
    WindowSound sound;
    size_t tones;
    int bells;
  };
  const std::vector<Case> cases{
      {true, WindowSound::Chirp, 10, 0},  // chirp before exploding
      {false, WindowSound::Chirp, 0, 0},  // no chirp without explode
      {false, WindowSound::Click, 1, 0}, {true, WindowSound::Click, 1, 0},
      {false, WindowSound::Bell, 0, 1},  {false, WindowSound::None, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.explode ? "growing" : "still") + " sound " +
                 std::to_string(static_cast<int>(k.sound)));
    auto b = InstallScriptedBackend();
    WindowSpec w = Box(5, 5, 10, 30, 7);
    w.shadow = Shadow::LowerRight;
    w.explode = k.explode;
    w.sound = k.sound;
    DrawWindow(con, w);
    EXPECT_EQ(b->tones.size(), k.tones);
    EXPECT_EQ(b->bells, k.bells);
  }
  auto b = InstallScriptedBackend();
  PlayChirp(con);
  ASSERT_EQ(b->tones.size(), 10u);
  EXPECT_NEAR(b->tones[0], 1193182.0 / 1810, 0.5);  // about 659 Hz, rising
  EXPECT_NEAR(b->tones[9], 1193182.0 / 10, 0.5);
  b->tones.clear();
  PlayClick(con);
  ASSERT_EQ(b->tones.size(), 1u);
  EXPECT_NEAR(b->tones[0], 1356, 1);
  b->tones.clear();
  PlayFallingChirp(con);
  ASSERT_EQ(b->tones.size(), 10u);
  EXPECT_NEAR(b->tones[0], 11931.8, 0.5);
  EXPECT_NEAR(b->tones[9], 1193182.0 / 2800, 0.5);
  for (size_t i = 1; i < 10; ++i) EXPECT_LT(b->tones[i], b->tones[i - 1]);
}

// Without a speaker the window's tones are decoration and stay silent: no
// bell stands in for them (only a refusal rings it).
TEST_F(Window, NoSpeakerNoBellForChirpsAndClicks) {
  auto b = InstallScriptedBackend();
  b->speaker = false;
  DrawWindow(con, Exploding(Box(5, 5, 10, 30, 7), WindowSound::Chirp));
  DrawWindow(con, Exploding(Box(5, 5, 10, 30, 7), WindowSound::Click));
  PlayFallingChirp(con);
  EXPECT_EQ(b->bells, 0);
}

TEST_F(Window, NothingIsWrittenOffScreen) {
  // A box hard against the bottom right corner: its shadow and title would
  // fall outside. The screen array is the only thing that could be hit, so
  // check that the cells that do exist are right and nothing wrapped to the
  // top left.
  Pattern();
  const Screen before = con.screen();
  WindowSpec corner = Exploding(Box(20, 60, 25, 80, 31, "A very long title that runs far past the edge"));
  corner.frame = Frame::Double;
  DrawWindow(con, corner);
  EXPECT_EQ(Ch(20, 60), 201);
  EXPECT_EQ(Ch(25, 80), 188);
  for (int r = 1; r <= 19; ++r)
    for (int c = 1; c <= kCols; ++c) ASSERT_EQ(con.screen().at(r, c), before.at(r, c)) << r << "," << c;
  for (int r = 20; r <= 25; ++r)
    for (int c = 1; c <= 59; ++c) ASSERT_EQ(con.screen().at(r, c), before.at(r, c)) << r << "," << c;

  // Upper-left shadow of a box at the top left corner.
  InstallScriptedBackend();
  WindowSpec topLeft = Box(1, 1, 4, 10, 31);
  topLeft.shadow = Shadow::UpperLeft;
  DrawWindow(con, topLeft);
  EXPECT_EQ(Ch(1, 1), 218);
  EXPECT_EQ(At(1, 1), 31);
}

TEST_F(Window, CursorAndColourUnchanged) {
  con.SetColor(3, 1);
  con.Locate(7, 9);
  DrawWindow(con, Exploding(Box(5, 5, 10, 30, 0x70, "X"), WindowSound::Click));
  EXPECT_EQ(con.CursorRow(), 7);
  EXPECT_EQ(con.CursorCol(), 9);
  EXPECT_EQ(con.CurrentAttr(), 3 + 16);
}

}  // namespace
}  // namespace zob
