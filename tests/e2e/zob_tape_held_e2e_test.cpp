// A person at the keyboard sees why zob-tape stopped: a refused cartridge
// keeps zob-tape's screen, reason and remedy, until Enter; zob then reads
// the same cells as ever and shows its results.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

TEST_F(ZobTape, ARefusedCartridgeKeepsItsScreenUntilEnter) {
  std::string out;
  ASSERT_EQ(Tape({"label", "3"}, &out), 0) << out;  // set 1 is due
  Options o;
  o.args = {"3", "/NCD"};
  o.cwd = dir;
  o.env = Env();
  Pty pty(o);
  ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel") && pty.WaitForText("Next to verify")) << pty.ScreenText();
  pty.Settle();
  pty.Send("G");
  ASSERT_TRUE(pty.WaitForText(kHeld, 60000)) << pty.ScreenText();
  pty.Settle();
  const std::string held = pty.ScreenText();
  EXPECT_TRUE(Has(held, "Refused: wrong cartridge.")) << held;
  EXPECT_TRUE(Has(held, "is labelled for Set #3, but this back-up is for Set #1.")) << held;
  EXPECT_TRUE(Has(held, "Insert the cartridge of Set #1")) << held;
  EXPECT_EQ(pty.RowText(9).substr(9, 10), "terminated") << held;
  EXPECT_NE(pty.RowText(3).substr(2, 1), " ") << held;
  // Held: zob has not gone on to its results.
  pty.Settle(300);
  EXPECT_FALSE(Has(pty.ScreenText(), "Total time:")) << pty.ScreenText();
  EXPECT_TRUE(Has(pty.ScreenText(), kHeld));

  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("Total time:", 60000)) << pty.ScreenText();
  pty.Settle();
  EXPECT_EQ(pty.RowText(9).substr(21, 38), "Wrong cartridge                       ") << pty.ScreenText();
  EXPECT_EQ(pty.RowText(10).substr(21, 38), "(set 3 in the drive, set 1 wanted).   ") << pty.ScreenText();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Settle();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(10000), 0);
  EXPECT_EQ(ReadFile(dir + "/LastArc.dt"), kFreshHistory);
  EXPECT_TRUE(Archives("set-1").empty());
}

// Unattended (zob --unattended sets ZOB_UNATTENDED=1 for its children), or
// Esc at the held screen: nothing waits.
TEST_F(ZobTape, AHeldScreenEndsWithEscAndIsNotHeldUnattended) {
  std::string out;
  Tape({"eject"});
  Pty esc(TapeOptions({"check"}, {}, true));
  ASSERT_TRUE(esc.WaitForText(kHeld, 60000)) << esc.ScreenText();
  EXPECT_EQ(esc.RowText(4).substr(0, 7), "No tape");
  esc.Send("\x1b");
  EXPECT_EQ(esc.WaitExit(10000), 1);
  EXPECT_EQ(esc.RowText(4).substr(0, 7), "No tape");

  Pty unattended(TapeOptions({"check"}));
  EXPECT_EQ(unattended.WaitExit(10000), 1);
  EXPECT_FALSE(Has(unattended.ScreenText(), kHeld)) << unattended.ScreenText();
}

}  // namespace
}  // namespace zobtest
