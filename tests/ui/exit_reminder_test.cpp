#include "ui/exit_reminder.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/recording_backend.h"

namespace zob {
namespace {

using testing::InstallRecordingBackend;

TEST(ExitReminder, ContactLinesFitTheBox) {
  const SupportContact& c = TheSupportContact();
  // Row 12 and 13 from column 18, row 14 from column 33; the right frame is
  // column 71.
  EXPECT_LE(18 + static_cast<int>(c.nameAndFirm.size()) - 1, 70);
  EXPECT_LE(18 + static_cast<int>(c.streetAndTown.size()) - 1, 70);
  EXPECT_LE(33 + static_cast<int>(c.telephone.size()) - 1, 70);
  EXPECT_NE(c.nameAndFirm.find(" \x04 \""), std::string::npos);
  EXPECT_EQ(c.nameAndFirm.back(), '"');
  EXPECT_NE(c.streetAndTown.find(" \x04 "), std::string::npos);
  EXPECT_FALSE(c.reportLine.empty());
}

TEST(ExitReminder, LayoutColoursAndTheWaysOut) {
  struct Case {
    const char* name;
    int colours;
    bool mouse;
    int text;  // attribute of the light text
  };
  const Case cases[] = {
      {"colour, Enter", 16, true, 10},
      {"monochrome, Esc", 2, true, 7},
      {"no mouse, Enter", 16, false, 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto b = InstallRecordingBackend();
    b->colours = k.colours;
    b->mouse = k.mouse;
    b->Look().Key(k.colours == 2 ? keys::Esc : keys::Enter);
    ShowExitReminder();
    EXPECT_TRUE(b->Done());
    ASSERT_EQ(b->shots.size(), 1u);
    const Screen& s = b->shots[0];
    const SupportContact& c = TheSupportContact();

    EXPECT_EQ(s.at(6, 9).ch, 218);  // untitled single-line box
    EXPECT_EQ(s.at(6, 11).ch, 196);
    EXPECT_EQ(s.at(17, 71).ch, 217);
    EXPECT_EQ(s.at(11, 40).attr, 3);
    EXPECT_EQ(s.at(18, 11).attr, 8);  // shadow
    EXPECT_EQ(s.at(10, 73).attr, 8);
    EXPECT_EQ(testing::Text(s, 7, 11, 19), "Please remember to ");
    EXPECT_EQ(s.at(7, 11).attr, k.text);
    EXPECT_EQ(testing::Text(s, 7, 30, 35), "back-up your information regularly.");
    EXPECT_EQ(s.at(7, 30).attr, 15);
    EXPECT_EQ(testing::Text(s, 9, 11, 59), "If you have any questions, problems, comments, suggestions,");
    EXPECT_EQ(testing::Text(s, 10, 11, 55), "or need modifications to this software, please contact:");
    EXPECT_EQ(s.at(10, 11).attr, k.text);
    EXPECT_EQ(testing::Text(s, 12, 18, static_cast<int>(c.nameAndFirm.size())), c.nameAndFirm);
    EXPECT_EQ(testing::Text(s, 13, 18, static_cast<int>(c.streetAndTown.size())), c.streetAndTown);
    EXPECT_EQ(testing::Text(s, 14, 33, static_cast<int>(c.telephone.size())), c.telephone);
    EXPECT_EQ(s.at(14, 33).attr, k.text);
    EXPECT_EQ(testing::Text(s, 16, 37, 6), "\xAE Ok \xAF");
    EXPECT_EQ(s.at(16, 37).attr, 14 + 16 * 7);
    EXPECT_EQ(s.at(17, 11).ch, 196);  // the frame is intact around the text

    // Cleared afterwards: rows 1 to 24 in the text colour on black.
    for (int r = 1; r <= 24; ++r)
      for (int col = 1; col <= kCols; ++col) {
        ASSERT_EQ(ReadCell(r, col, false), ' ');
        ASSERT_EQ(ReadCell(r, col, true), k.text);
      }
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorCol(), 1);
    EXPECT_EQ(b->tones.size(), 1u);  // the click
  }
}

TEST(ExitReminder, AClickOnOkEndsIt) {
  auto b = InstallRecordingBackend();
  b->Idle(1).Click(16, 38);
  ShowExitReminder();
  EXPECT_TRUE(b->Done());
  EXPECT_EQ(b->bells, 0);
}

}  // namespace
}  // namespace zob
