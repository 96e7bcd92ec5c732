#include "ui/exit_reminder.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/golden.h"
#include "support/recording_backend.h"

namespace zob {
namespace {

Console& con = TestConsole();

using testing::InstallRecordingBackend;

TEST(ExitReminder, ContactLinesFitTheBox) {
  const SupportContact& c = TheSupportContact();
  // Row 12 and 13 from column 18, row 14 from column 33; the right frame is
  // column 71.
  EXPECT_LE(18 + static_cast<int>(c.lines[0].size()) - 1, 70);
  EXPECT_LE(18 + static_cast<int>(c.lines[1].size()) - 1, 70);
  EXPECT_LE(33 + static_cast<int>(c.lines[2].size()) - 1, 70);
  EXPECT_FALSE(c.reportLine.empty());
}

TEST(ExitReminder, LayoutColoursAndTheWaysOut) {
  struct Case {
    const char* name;
    int colours;
    bool mouse;
    int text;  // attribute of the light text
    const char* golden;
  };
  const Case cases[] = {
      {"colour, Enter", 16, true, 10, "exit_reminder_colour"},
      {"monochrome, Esc", 2, true, 7, "exit_reminder_monochrome"},
      {"no mouse, Enter", 16, false, 10, "exit_reminder_colour"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto b = InstallRecordingBackend();
    b->colours = k.colours;
    b->mouse = k.mouse;
    b->Look().Key(k.colours == 2 ? keys::Esc : keys::Enter);
    ShowExitReminder(con);
    EXPECT_TRUE(b->Done());
    ASSERT_EQ(b->shots.size(), 1u);
    const Screen& s = b->shots[0];
    // The untitled box with its shadow, the texts, the contact lines and the
    // Ok button.
    testing::ExpectGoldenScreen(s, "ui", k.golden);

    // Cleared afterwards: rows 1 to 24 in the text colour on black.
    for (int r = 1; r <= 24; ++r)
      for (int col = 1; col <= kCols; ++col) {
        ASSERT_EQ(con.ReadCell(r, col, false), ' ');
        ASSERT_EQ(con.ReadCell(r, col, true), k.text);
      }
    EXPECT_EQ(con.CursorRow(), 1);
    EXPECT_EQ(con.CursorCol(), 1);
    EXPECT_EQ(b->tones.size(), 1u);  // the click
  }
}

TEST(ExitReminder, AClickOnOkEndsIt) {
  auto b = InstallRecordingBackend();
  b->Idle(1).Click(16, 38);
  ShowExitReminder(con);
  EXPECT_TRUE(b->Done());
  EXPECT_EQ(b->bells, 0);
}

}  // namespace
}  // namespace zob
