/*
 * Checks that windows drawn over a patterned screen can be taken away again cell for cell.
 * SaveAndDrawWindow pushes the covered rectangle, shadow included, onto a SaveStack and draws the
 * window; RestoreArea pops the newest record and puts its cells back, so nested windows must be
 * restored in reverse order. Word 0 of the stack holds the bytes in use, and each record is its
 * cells followed by three trailer words: top left corner, bottom right corner and chirp flag.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "support/scripted_backend.h"
#include "ui/save_stack.h"

namespace zob {
namespace {

Console& con = TestConsole();

class SaveStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = InstallScriptedBackend();
    // Neighbouring cells differ in both character and attribute, so a restore that is off by one
    // row or column shows up in the comparison with original.
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c)
        con.screen().at(r, c) =
            Cell{static_cast<uint8_t>('A' + (r * 7 + c) % 26), static_cast<uint8_t>((r + c) % 128)};
    original = con.screen();
  }
  std::shared_ptr<ScriptedBackend> backend;
  Screen original;
  // The braces zero the stack, and a zero in word 0 is what marks it as empty.
  SaveStack stack{};
};

// A single-framed window; the shadow and the growth as a test needs them.
WindowSpec Win(int top, int left, int bottom, int right, int attr, Shadow shadow, bool explode,
               WindowSound sound = WindowSound::None) {
  WindowSpec w;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.attr = attr;
  w.shadow = shadow;
  w.explode = explode;
  w.sound = sound;
  return w;
}

TEST_F(SaveStackTest, RecordLayoutOfAThreeByTenWindowWithLowerRightShadow) {
  // The count is in bytes and leaves out word 0 itself: 48 cells and 3 trailer words make 51
  // words, or 102 bytes.
  SaveAndDrawWindow(con, Win(5, 10, 7, 19, 0x70, Shadow::LowerRight, true), stack);
  // 4 rows by 12 columns: one more row below, two more columns to the right.
  EXPECT_EQ(stack[0], 102);
  // A cell is packed with its character in the low byte and its attribute in the high byte. Here
  // that is 'T' (84) with attribute 15, giving 3924.
  const Cell& first = original.at(5, 10);
  EXPECT_EQ(stack[1], first.ch | (first.attr << 8));
  const Cell& last = original.at(8, 21);
  EXPECT_EQ(stack[48], last.ch | (last.attr << 8));
  EXPECT_EQ(stack[49], (4 << 8) | 9);   // top row, left column, 0-based
  EXPECT_EQ(stack[50], (7 << 8) | 20);  // bottom row, right column
  EXPECT_EQ(stack[51], 0);
  // 218 is the upper left corner of a single frame in code page 437.
  EXPECT_EQ(con.screen().at(5, 10).ch, 218);  // the window was drawn

  RestoreArea(con, stack);
  EXPECT_EQ(stack[0], 0);
  for (size_t i = 0; i < original.cells.size(); ++i) ASSERT_EQ(con.screen().cells[i], original.cells[i]) << i;
}

TEST_F(SaveStackTest, ShadowWidensTheSavedRectangle) {
  struct Case {
    Shadow shadow;
    bool explode;
    int top, left, bottom, right;  // expected, 1-based
  };
  const Case cases[] = {
      {Shadow::UpperLeft, false, 9, 18, 12, 30},   {Shadow::UpperRight, false, 9, 20, 12, 32},
      {Shadow::LowerRight, false, 10, 20, 13, 32}, {Shadow::LowerLeft, true, 10, 18, 13, 30},
      {Shadow::None, false, 10, 20, 12, 30},       {Shadow::None, true, 10, 20, 12, 30},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.shadow));
    SaveStack s{};
    SaveAndDrawWindow(con, Win(10, 20, 12, 30, 7, k.shadow, k.explode), s);
    // One past the newest record's last word. The trailer comes last so that it can be found from
    // the count alone: for the first case 4 rows by 13 columns give 110 bytes, so end is 56 and
    // the corners are in words 53 and 54.
    const size_t end = s[0] / 2u + 1u;
    EXPECT_EQ(s[end - 3], ((k.top - 1) << 8) | (k.left - 1));
    EXPECT_EQ(s[end - 2], ((k.bottom - 1) << 8) | (k.right - 1));
    EXPECT_EQ(s[0], 2 * ((k.bottom - k.top + 1) * (k.right - k.left + 1) + 3));
    RestoreArea(con, s);
  }
}

TEST_F(SaveStackTest, WindowAtTheTopLeftIsSavedFromRowAndColumnOne) {
  // The shadow would start at row 0, column 0; the saved rectangle is held to row 1, column 1,
  // which is stored 0-based as 0.
  SaveAndDrawWindow(con, Win(1, 2, 3, 10, 7, Shadow::UpperLeft, false), stack);
  EXPECT_EQ(stack[stack[0] / 2 - 2], 0);  // top row 0, left column 0
  RestoreArea(con, stack);
  for (size_t i = 0; i < original.cells.size(); ++i) ASSERT_EQ(con.screen().cells[i], original.cells[i]) << i;
}

TEST_F(SaveStackTest, NestedWindowsComeBackInReverseOrder) {
  SaveAndDrawWindow(con, Win(3, 3, 10, 40, 0x1F, Shadow::LowerRight, true), stack);
  const Screen afterFirst = con.screen();
  WindowSpec two = Win(6, 20, 14, 60, 0x4F, Shadow::LowerRight, false);
  two.frame = Frame::Double;
  SaveAndDrawWindow(con, two, stack);
  const uint16_t both = stack[0];
  // With their shadows the windows cover rows 3 to 11 by columns 3 to 42, and rows 6 to 15 by
  // columns 20 to 62: 726 + 866 = 1592 bytes.
  EXPECT_EQ(both, 2 * (9 * 40 + 3) + 2 * (10 * 43 + 3));

  RestoreArea(con, stack);
  EXPECT_EQ(stack[0], 2 * (9 * 40 + 3));
  for (size_t i = 0; i < afterFirst.cells.size(); ++i)
    ASSERT_EQ(con.screen().cells[i], afterFirst.cells[i]) << i;
  RestoreArea(con, stack);
  EXPECT_EQ(stack[0], 0);
  for (size_t i = 0; i < original.cells.size(); ++i) ASSERT_EQ(con.screen().cells[i], original.cells[i]) << i;

  RestoreArea(con, stack);  // empty: nothing happens
  EXPECT_EQ(stack[0], 0);
  for (size_t i = 0; i < original.cells.size(); ++i) ASSERT_EQ(con.screen().cells[i], original.cells[i]) << i;
}

TEST_F(SaveStackTest, FallingChirpOnlyForAnExplodingWindowWithTheRisingChirp) {
  struct Case {
    bool explode;
    WindowSound sound;
    int flag;
    size_t restoreTones;
  };
  const Case cases[] = {{true, WindowSound::Chirp, 1, 10},
                        {false, WindowSound::Chirp, 0, 0},
                        {true, WindowSound::Click, 0, 0},
                        {true, WindowSound::None, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.explode) + "/" + std::to_string(static_cast<int>(k.sound)));
    SaveStack s{};
    SaveAndDrawWindow(con, Win(5, 5, 10, 30, 7, Shadow::LowerRight, k.explode, k.sound), s);
    EXPECT_EQ(s[s[0] / 2], k.flag);
    // Drawing may have sounded tones of its own, so they are dropped and only those of the restore
    // are counted.
    backend->tones.clear();
    RestoreArea(con, s);
    ASSERT_EQ(backend->tones.size(), k.restoreTones);
    if (k.restoreTones) {
      EXPECT_GT(backend->tones.front(), backend->tones.back());
    }
  }
}

TEST_F(SaveStackTest, RectanglePastTheScreenEdgeIsKeptToTheScreen) {
  // A box on the bottom rows with a lower-right shadow reaches row 26 and
  // column 82: only what exists is saved, and the restore is exact.
  SaveAndDrawWindow(con, Win(22, 70, 25, 80, 0x70, Shadow::LowerRight, false), stack);
  // Rows 22 to 25 and columns 70 to 80 remain, 44 cells, so the record takes 94 bytes.
  EXPECT_EQ(stack[0], 2 * (4 * 11 + 3));
  RestoreArea(con, stack);
  for (size_t i = 0; i < original.cells.size(); ++i) ASSERT_EQ(con.screen().cells[i], original.cells[i]) << i;
}

TEST_F(SaveStackTest, AFullStackSavesNothingRatherThanOverrun) {
  SaveArea(con, 1, 1, 25, 80, false, stack);  // 2000 cells do not fit with the trailer
  EXPECT_EQ(stack[0], 0);
  SaveArea(con, 1, 1, 24, 80, false, stack);
  EXPECT_EQ(stack[0], 2 * (1920 + 3));
  // This record would need 160 + 3 more words. A refused save leaves the count as it was, so the
  // earlier record stays on top.
  SaveArea(con, 1, 1, 2, 80, false, stack);  // no room left for a second one
  EXPECT_EQ(stack[0], 2 * (1920 + 3));
}

}  // namespace
}  // namespace zob
