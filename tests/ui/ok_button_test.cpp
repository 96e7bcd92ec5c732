/*
 * Runs WaitForOk against scripted keys and clicks, and checks what ends the wait, what beeps, and
 * how the button, colour and cursor are left. The whole script has to be queued before the call,
 * because the call comes back only once it has an answer. Done() afterwards shows that no scripted
 * input was left over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/scripted_backend.h"
#include "ui/ok_button.h"

namespace zob {
namespace {

Console& con = TestConsole();

class WaitForOkTest : public ::testing::Test {
 protected:
  void SetUp() override { backend = InstallScriptedBackend(); }
  std::shared_ptr<ScriptedBackend> backend;
};

TEST_F(WaitForOkTest, DrawsTheButtonAndEndsOnEnterEscOrAClickOnIt) {
  struct Case {
    const char* name;
    std::function<void(ScriptedBackend&)> script;
    int bells;
  };
  // The button covers columns 37 to 42 of row 12, so the clicks at 37 and 42 test its two ends.
  // Column 43 and row 11 both miss it, one bell each, hence the 2.
  const std::vector<Case> cases{
      {"Enter", [](ScriptedBackend& b) { b.Key(keys::Enter); }, 0},
      {"Esc", [](ScriptedBackend& b) { b.Key(keys::Esc); }, 0},
      {"other keys ignored",
       [](ScriptedBackend& b) { b.Type("xy ").Key(Key::Extended(Scan::Down)).Key(keys::Enter); }, 0},
      {"click on its left end", [](ScriptedBackend& b) { b.Idle(1).Click(12, 37); }, 0},
      {"click on its right end", [](ScriptedBackend& b) { b.Idle(1).Click(12, 42); }, 0},
      {"right button", [](ScriptedBackend& b) { b.Idle(1).Click(12, 40, 1); }, 0},
      {"held, then let go", [](ScriptedBackend& b) { b.Idle(1).Press(12, 40).Idle(3).Release(12, 40); }, 0},
      {"click beside it beeps",
       [](ScriptedBackend& b) { b.Idle(1).Click(12, 43).Idle(1).Click(11, 40).Key(keys::Enter); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend = InstallScriptedBackend();
    c.script(*backend);
    try {
      WaitForOk(con, 12, 40);
    } catch (const ScriptExhausted&) {
      // Catching the exhausted script fails this case under its own name and lets the remaining
      // cases run.
      ADD_FAILURE() << "still waiting";
    }
    EXPECT_TRUE(backend->Done());
    EXPECT_EQ(backend->bells, c.bells);
    std::string button;
    for (int col = 37; col <= 42; ++col) button += static_cast<char>(con.ReadCell(12, col, false));
    EXPECT_EQ(button, "\xAE Ok \xAF");
    EXPECT_EQ(con.ReadCell(12, 37, true), 14 + 16 * 7);
    EXPECT_EQ(con.CurrentAttr(), 14 + 16 * 7);
    EXPECT_EQ(con.CursorRow(), 13);
    EXPECT_EQ(con.CursorCol(), 1);
  }
}

TEST_F(WaitForOkTest, AClickFromBeforeIsNoAnswerAndNoMouseMeansKeysOnly) {
  backend->Click(12, 40);
  con.PumpInput(0);  // the click lands before the button is shown
  backend->Key(keys::Enter);
  WaitForOk(con, 12, 40);
  // Had the early click counted, Enter would still be in the script here.
  EXPECT_TRUE(backend->Done());

  backend = InstallScriptedBackend();
  backend->mouse = false;
  backend->Click(12, 40).Key(keys::Esc);
  WaitForOk(con, 12, 40);
  EXPECT_TRUE(backend->Done());
  EXPECT_EQ(backend->bells, 0);
}

}  // namespace
}  // namespace zob
