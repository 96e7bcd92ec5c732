// The child's terminal emulation on its own: bytes in, PC cells out.
#include "child_term/child_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/cell.h"
#include "console/cp437.h"

namespace zob {
namespace {

Screen Filled(uint8_t ch, uint8_t attr) {
  Screen s;
  for (auto& c : s.cells) c = Cell{ch, attr};
  return s;
}

TEST(ChildScreen, StartsAsTheProgramsScreenAndGivesItBackUnchanged) {
  Screen start = Filled(' ', 0x1E);
  // every code page 437 code with a spread of attributes
  for (int i = 0; i < 256; ++i)
    start.cells[static_cast<size_t>(i)] = Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  ChildScreen cs(start, 7, 9);
  EXPECT_EQ(cs.CursorRow(), 7);
  EXPECT_EQ(cs.CursorCol(), 9);
  EXPECT_FALSE(cs.Dirty());
  for (int i = 1; i < 256; ++i) {
    Cell got = cs.CellAt(i / kCols, i % kCols);
    EXPECT_EQ(got.ch, i) << "code " << i;
    EXPECT_EQ(got.attr, i) << "attribute " << i;
  }
  Screen out = start;
  cs.CopyTo(out);  // nothing damaged: nothing changes
  EXPECT_TRUE(out.cells == start.cells);
}

TEST(ChildScreen, WritesAtTheCursorAndOnlyThereAreCellsCopied) {
  Screen start = Filled('.', 0x1E);
  ChildScreen cs(start, 3, 5);
  cs.Feed("AB");
  EXPECT_TRUE(cs.Dirty());
  Screen out = start;
  cs.CopyTo(out);
  EXPECT_EQ(out.at(3, 5), (Cell{'A', 0x07}));
  EXPECT_EQ(out.at(3, 6), (Cell{'B', 0x07}));
  EXPECT_EQ(out.at(3, 7), (Cell{'.', 0x1E}));
  EXPECT_EQ(out.at(3, 4), (Cell{'.', 0x1E}));
  EXPECT_EQ(cs.CursorCol(), 7);
  EXPECT_FALSE(cs.Dirty());
}

TEST(ChildScreen, CharactersBecomeCodePage437) {
  struct Case {
    const char* bytes;
    uint8_t want;
  } cases[] = {
      {"A", 'A'},
      {"\xe2\x96\x91", 0xB0},   // light shade
      {"\xc3\x9f", 0xE1},       // sharp s, the PC's beta
      {"\xc2\xb5", 0xE6},       // micro sign for mu
      {"\xe2\x98\xba", 0x01},   // smiling face
      {"\x1b(0q\x1b(B", 0xC4},  // DEC line drawing: horizontal line
      {"\x1b(0x\x1b(B", 0xB3},  // DEC line drawing: vertical line
      {" ", ' '},               // a blank is 32
      {"\xd0\x96", '?'},        // Cyrillic zhe: no glyph
      {"\xe4\xb8\x80", '?'},    // a wide character
  };
  for (const auto& c : cases) {
    ChildScreen cs(Filled(' ', 7), 1, 1);
    cs.Feed(c.bytes);
    EXPECT_EQ(cs.CellAt(0, 0).ch, c.want) << c.bytes;
  }
}

TEST(ChildScreen, ColoursBecomeTheNearestPcColours) {
  struct Case {
    const char* sgr;
    uint8_t want;
  } cases[] = {
      {"0", 0x07},                // default: light grey on black
      {"31", 0x04},               // red
      {"34", 0x01},               // blue
      {"33;46", 0x36},            // brown on cyan
      {"1;31", 0x0C},             // bold red is bright red
      {"1", 0x0F},                // bold default is white
      {"91", 0x0C},               // bright red
      {"104", 0x17},              // bright blue background: blue
      {"38;5;196", 0x04},         // 256 colours: pure red
      {"38;5;203", 0x0C},         // 256 colours: light red
      {"38;5;21;48;5;28", 0x21},  // blue on green
      {"38;5;240", 0x08},         // grey ramp
      {"38;2;0;0;170", 0x01},     // true colour
      {"38;2;255;255;80", 0x0E},  // yellow
      {"7", 0x70},                // reverse
      {"5", 0x87},                // blink
      {"37;44;7", 0x71},          // reversed light grey on blue
  };
  for (const auto& c : cases) {
    ChildScreen cs(Filled(' ', 0x1E), 1, 1);
    cs.Feed(std::string("\x1b[") + c.sgr + "mX");
    EXPECT_EQ(cs.CellAt(0, 0).attr, c.want) << "SGR " << c.sgr;
  }
}

TEST(ChildScreen, KeysAreEncodedForTheChildsModes) {
  auto key = [](KeyInput::Special s, uint32_t cp = 0, bool ctrl = false, bool alt = false, bool shift = false,
                int fn = 0) {
    KeyInput k;
    k.special = s;
    k.codepoint = cp;
    k.ctrl = ctrl;
    k.alt = alt;
    k.shift = shift;
    k.function = fn;
    return k;
  };
  struct Case {
    const char* setup;  // what the child printed first
    KeyInput key;
    std::string want;
  } cases[] = {
      {"", key(KeyInput::Up), "\x1b[A"},
      {"\x1b[?1h", key(KeyInput::Up), "\x1bOA"},  // cursor-key mode
      {"", key(KeyInput::Enter), "\r"},
      {"", key(KeyInput::Backspace), "\x7f"},
      {"", key(KeyInput::Tab, 0, false, false, true), "\x1b[Z"},
      {"", key(KeyInput::Function, 0, false, false, false, 1), "\x1bOP"},
      {"", key(KeyInput::Function, 0, false, false, false, 5), "\x1b[15~"},
      {"", key(KeyInput::Delete), "\x1b[3~"},
      {"", key(KeyInput::None, 'a'), "a"},
      {"", key(KeyInput::None, 0xE9), "\xc3\xa9"},
      {"", key(KeyInput::None, 'x', false, true), "\x1bx"},
      {"", key(KeyInput::None, 'c', true), "\x03"},
      {"", key(KeyInput::None, 'C', true), "\x03"},  // never a CSI u sequence
      {"", key(KeyInput::None, 'M', true), "\r"},
      {"", key(KeyInput::None, 'i', true), "\t"},
      {"", key(KeyInput::None, '[', true), "\x1b"},
      {"", key(KeyInput::None, 3), "\x03"},  // a control character as typed
  };
  for (const auto& c : cases) {
    ChildScreen cs(Filled(' ', 7), 1, 1);
    std::string sent;
    cs.SetSink([&sent](std::string_view s) { sent.append(s); });
    cs.Feed(c.setup);
    cs.Key(c.key);
    EXPECT_EQ(sent, c.want) << "case " << (&c - cases);
  }
}

TEST(ChildScreen, MouseGoesToTheChildOnlyWhenItAskedForIt) {
  ChildScreen cs(Filled(' ', 7), 1, 1);
  std::string sent;
  cs.SetSink([&sent](std::string_view s) { sent.append(s); });
  MouseInput press;
  press.x = 4;
  press.y = 2;
  press.kind = MouseInput::Press;
  cs.Mouse(press);
  EXPECT_EQ(sent, "");
  cs.Feed("\x1b[?1000h\x1b[?1006h");
  EXPECT_TRUE(cs.MouseWanted());
  cs.Mouse(press);
  EXPECT_EQ(sent, "\x1b[<0;5;3M");
  cs.Feed("\x1b[?1000l");
  sent.clear();
  cs.Mouse(press);
  EXPECT_EQ(sent, "");
}

TEST(ChildScreen, RepliesToQueriesAreNotCutShort) {
  ChildScreen cs(Filled(' ', 7), 1, 1);
  std::string sent;
  cs.SetSink([&sent](std::string_view s) { sent.append(s); });
  std::string queries;
  for (int i = 0; i < 40; ++i) queries += "\x1b[6n";
  cs.Feed(queries);
  std::string one = "\x1b[1;1R";
  std::string all;
  for (int i = 0; i < 40; ++i) all += one;
  EXPECT_EQ(sent, all);
}

// Lines that scroll away are skipped for plain text: the cells and the
// cursor after each call must be what drawing every line gives.
TEST(ChildScreen, SkippingScrolledLinesChangesNothing) {
  std::mt19937 gen(11);
  auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  auto line = [&](std::string& out) {
    int len = pick(4) == 0 ? pick(200) : pick(82);  // some wrap, some fill the row exactly
    for (int i = 0; i < len; ++i) out += static_cast<char>('!' + pick(90));
    int end = pick(10);
    out += end == 0 ? "\n" : end == 1 ? "\r" : end == 2 ? "" : "\r\n";  // bare LF and CR too
  };
  for (int trial = 0; trial < 40; ++trial) {
    Screen start = Filled('.', 0x1E);
    int row = 1 + pick(kRows), col = 1 + pick(kCols);
    ChildScreen fast(start, row, col), slow(start, row, col);
    slow.SetSkipScrolledLines(false);
    for (int call = 0; call < 12; ++call) {
      std::string chunk;
      int lines = pick(3) == 0 ? pick(5) : 20 + pick(200);
      for (int i = 0; i < lines; ++i) line(chunk);
      if (trial % 4 == 3 && call == 6) chunk += "\x1b[5;10r\x1b[10;1H";  // a scroll region
      if (trial % 4 == 2 && call == 6) chunk += "\x1b[4h";               // insert mode
      fast.Feed(chunk);
      slow.Feed(chunk);
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
          ASSERT_EQ(fast.CellAt(r, c), slow.CellAt(r, c))
              << "trial " << trial << " call " << call << " at " << r << "," << c;
      ASSERT_EQ(fast.CursorRow(), slow.CursorRow()) << trial << " " << call;
      ASSERT_EQ(fast.CursorCol(), slow.CursorCol()) << trial << " " << call;
    }
  }
}

// Output that sends the emulator into an endless loop or past its buffers
// reaches it no more: each returns, and the screen still takes text.
TEST(ChildScreen, HostileOutputNeitherHangsNorBreaksTheEmulator) {
  const std::string cases[] = {
      "\xc2\x80\x1b[b",                   // a C1 control as text, then a repeat: an endless loop
      "\xc2\x80\x1b[J",                   // the same, then an erase: a segmentation fault
      "\x1b[b",                           // repeat with nothing to repeat
      "\x1b[2J\x1b[H\x1b[5b",             // the same after a clear
      std::string("\x1b]\x1b\x11\\", 5),  // a title string broken by a control: a heap overflow
      "\x1b]0;" + std::string(100000, 'x') + "\a",
      "\x1bP" + std::string(100000, '\x1b') + "\\",
      "\x1b[999999999;999999999H\x1b[999999999L\x1b[999999999S\x1b[999999999T",
      "\x1b[3;1r\x1b[?69h\x1b[70;2s\x1b[999M\x1b[999P\x1b[999@",
  };
  Screen start = Filled(' ', 0x07);
  for (const std::string& hostile : cases) {
    ChildScreen cs(start, 1, 1);
    cs.Feed(hostile);
    cs.Feed("\x1b[r\x1b[?69l\x1b[H\x1b[0mOK");
    Screen out = start;
    cs.CopyTo(out);
    EXPECT_EQ(out.at(1, 1).ch, 'O') << testing::PrintToString(hostile.substr(0, 40));
    EXPECT_EQ(out.at(1, 2).ch, 'K') << testing::PrintToString(hostile.substr(0, 40));
  }
}

TEST(NearestPcColour, PicksByDistanceAndKeepsBackgroundsDark) {
  EXPECT_EQ(NearestPcColour(0, 0, 0, true), 0);
  EXPECT_EQ(NearestPcColour(250, 250, 250, true), 15);
  EXPECT_EQ(NearestPcColour(250, 250, 250, false), 7);
  EXPECT_EQ(NearestPcColour(160, 80, 10, true), 6);
}

}  // namespace
}  // namespace zob
