#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/scripted_backend.h"
#include "ui/key_bar.h"

namespace zob {
namespace {

Console& con = TestConsole();

const std::string kEnter = "\x11\xC4\xC4\xD9";

std::string Row(int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len; ++c) s += static_cast<char>(con.ReadCell(row, c, false));
  return s;
}

// Each test runs in a fresh temporary current directory, so that an fkey.lst
// can be written there or left out.
class KeyBar : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zob-keybar-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    backend = InstallScriptedBackend();
    PaintRows();
  }
  // A screen of another colour below the bar, and text on the bar's rows.
  static void PaintRows() {
    for (int c = 1; c <= kCols; ++c) {
      con.FastPrint("x", 23, c, 0x1E);
      con.FastPrint("y", 24, c, 0x3F);
    }
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  void KeyFile(const std::string& text) { std::ofstream(dir_ + "/fkey.lst", std::ios::binary) << text; }
  std::string Show(std::string keys) { return ShowKeyBar(con, std::move(keys)); }

  std::shared_ptr<ScriptedBackend> backend;
  std::string dir_;
  std::filesystem::path old_;
};

TEST_F(KeyBar, EmptyKeysBlankBothRowsInTheBarColour) {
  EXPECT_EQ(Show(""), "");
  for (int c = 1; c <= kCols; ++c) {
    EXPECT_EQ(con.ReadCell(23, c, false), ' ');
    EXPECT_EQ(con.ReadCell(24, c, false), ' ');
    EXPECT_EQ(con.ReadCell(23, c, true), 0x3F);
    EXPECT_EQ(con.ReadCell(24, c, true), 0x3F);
  }
}

TEST_F(KeyBar, BuiltInHints) {
  struct Hint {
    int col;
    std::string label, action;
  };
  struct Case {
    std::string keys;
    std::vector<Hint> hints;
  };
  const std::vector<Case> cases{
      {"o", {{51, kEnter, " Ok "}}},
      {"Fs", {{51, kEnter + "Enter", "Continue "}, {77, "Esc ", "Stop"}}},
      {"sF", {{51, kEnter + "Enter", "Continue "}, {77, "Esc ", "Stop"}}},
      {"oC", {{51, kEnter, " Ok "}, {75, " Esc  ", "Cancel"}}},
      {"yn", {{35, kEnter, "Yes "}, {45, "Esc", "No "}}},
      {"A", {{70, "\x18  \x19", "Move"}}},
      {"a", {{70, "\x18\x1A\x1B\x19", "Move"}}},
      {"S", {{41, " " + kEnter + " ", "Select"}}},
      {"s", {{77, "Esc ", "Stop"}}},
      {"NPQ", {{60, "PgDn", "Next"}, {65, "PgUp", "Prev"}, {76, "Esc ", "Quit"}}},
      {"Tt", {{48, "TAB\xC4\x10", "Next "}, {54, "TAB\x11\xC4", "Prev "}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.keys);
    PaintRows();
    EXPECT_EQ(Show(k.keys), "");
    for (const auto& h : k.hints) {
      EXPECT_EQ(Row(23, h.col, static_cast<int>(h.label.size())), h.label);
      EXPECT_EQ(Row(24, h.col, static_cast<int>(h.action.size())), h.action);
      for (size_t i = 0; i < h.label.size(); ++i)
        EXPECT_EQ(con.ReadCell(23, h.col + static_cast<int>(i), true), 112);
      EXPECT_EQ(con.ReadCell(24, h.col, true), 0x3F);
    }
  }
}

TEST_F(KeyBar, UnknownLettersStayInKeys) {
  EXPECT_EQ(Show("oZ?o"), "Z?o");  // one hint per letter asked for
  EXPECT_EQ(Row(23, 51, 4), kEnter);
}

TEST_F(KeyBar, FileEntryReplacesTheBuiltInHintForItsKeyOnly) {
  KeyFile("C,\"F10\",\"Abort\",30\r\n");
  EXPECT_EQ(Show("oC"), "");
  EXPECT_EQ(Row(23, 30, 5), " F10 ");
  EXPECT_EQ(Row(24, 30, 5), "Abort");
  EXPECT_EQ(Row(23, 75, 6), "      ");  // no built-in "Esc"
  EXPECT_EQ(Row(23, 51, 4), kEnter);    // "o" still from the table
}

TEST_F(KeyBar, ExpansionEntries) {
  // X stands for "oC"; the "o" it produces is matched by the file's own
  // later entry, the "C" by the built-in table. An expansion draws nothing.
  KeyFile("X,[oC],ignored,10\no,OK!,Accept,20\n");
  EXPECT_EQ(Show("X"), "");
  EXPECT_EQ(Row(23, 20, 6), " OK!  ");
  EXPECT_EQ(Row(24, 20, 6), "Accept");
  EXPECT_EQ(Row(23, 75, 6), " Esc  ");
  EXPECT_EQ(Row(23, 10, 7), "       ");
  EXPECT_EQ(Row(23, 51, 4), "    ");  // the built-in "o" is not drawn too
}

TEST_F(KeyBar, QuotedFieldsHoldCommasAndLeadingBlanks) {
  KeyFile("  Z ,  \" a,b\"  , \"do it, now\" , 5\n");
  EXPECT_EQ(Show("Z"), "");
  EXPECT_EQ(Row(23, 5, 10), "    a,b   ");
  EXPECT_EQ(Row(24, 5, 10), "do it, now");
}

TEST_F(KeyBar, MalformedLinesAreSkippedAndTheRestCounts) {
  KeyFile(
      "C,Esc,Cancel\n"    // three fields
      "C,Esc,Cancel,0\n"  // column outside 1 to 80
      "C,Esc,Cancel,81\n"
      "C,Esc,Cancel,1x\n"  // not a number
      ",Esc,Cancel,5\n"    // empty key
      "CC,Esc,Cancel,5\n"  // key of two letters
      "o,\"open,Ok,5\n"    // quote never closed
      "\n"
      "o,Go,Ok,2\n");  // the one good line
  EXPECT_EQ(Show("oC"), "");
  EXPECT_EQ(Row(23, 2, 2), "Go");
  EXPECT_EQ(Row(24, 2, 2), "Ok");
  EXPECT_EQ(Row(23, 75, 6), " Esc  ");  // C from the built-in table
}

TEST_F(KeyBar, UpperAndLowerCaseAreDifferentKeys) {
  KeyFile("s,Halt,Stop,10\n");
  EXPECT_EQ(Show("S"), "");
  EXPECT_EQ(Row(24, 41, 6), "Select");
  EXPECT_EQ(Row(23, 10, 4), "    ");
  EXPECT_EQ(Show("s"), "");
  EXPECT_EQ(Row(23, 10, 4), "Halt");
}

TEST_F(KeyBar, AHintAtTheLastColumnStaysOnItsRow) {
  KeyFile("Z,Long label,W,78\n");
  EXPECT_EQ(Show("Z"), "");
  EXPECT_EQ(Row(23, 78, 3), "Lon");
  EXPECT_EQ(con.ReadCell(24, 1, false), ' ');
  EXPECT_EQ(con.ReadCell(25, 1, false), ' ');
}

TEST(MouseSetTest, ResetsAndSetsThePointerOnlyWithADriver) {
  auto b = InstallScriptedBackend();
  EXPECT_TRUE(MouseSet(con));
  b->mouse = false;
  EXPECT_FALSE(MouseSet(con));
}

}  // namespace
}  // namespace zob
