// zob-tape check runs in the terminal where the back-up of the last drive
// left its screen: it draws its own screen whole, so nothing of the earlier
// one shows beside its answer.
#include <gtest/gtest.h>

#include <string>

#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

TEST_F(ZobTape, TheTapeCheckDrawsItsOwnScreenWhole) {
  struct Case {
    const char* what;
    bool cartridge;
    const char* answer;  // on row 4
  };
  for (const Case& k :
       {Case{"a cartridge in the drive", true, "Ready."}, Case{"an empty drive", false, "No tape"}}) {
    SCOPED_TRACE(k.what);
    if (k.cartridge)
      Tape({"insert", "set-1"});
    else
      Tape({"eject"});
    Options o = TapeOptions({});
    o.binary = "/bin/bash";
    // the back-up screen before it: every row written
    o.args = {"-c",
              "for r in $(seq 1 25); do printf '\\033[%d;1Hleft by the back-up, row %d' $r $r; done; "
              "exec zob-tape check"};
    Pty pty(o);
    pty.WaitExit(60000);
    const std::string screen = pty.ScreenText();
    EXPECT_EQ(screen.find("left by the back-up"), std::string::npos) << screen;
    EXPECT_EQ(pty.RowText(4).rfind(k.answer, 0), 0u) << screen;
    EXPECT_EQ(pty.RowText(2).rfind("zob-tape: tape drive ", 0), 0u) << screen;
  }
}

}  // namespace
}  // namespace zobtest
