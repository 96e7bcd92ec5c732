// With nobody there (the headless platform) a message box does not wait: it
// is drawn, and the wait for its answer ends the program's flow instead.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/headless_backend.h"
#include "support/scripted_backend.h"
#include "ui/inform.h"

namespace zob {
namespace {

Console& con = TestConsole();

std::string ScreenText() {
  std::string text;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) text += static_cast<char>(con.screen().at(r, c).ch);
  return text;
}

TEST(NobodyToAnswer, AMessageBoxIsDrawnAndDoesNotWait) {
  con.Install(MakeHeadlessBackend());
  EXPECT_THROW(Inform(con, {.row = 12,
                            .col = 20,
                            .width = 40,
                            .kind = BoxKind::Note,
                            .title = "File Error",
                            .message = "There is an error."}),
               NobodyToAnswer);
  EXPECT_NE(ScreenText().find("There is an error."), std::string::npos);
  EXPECT_NE(ScreenText().find("File Error"), std::string::npos);
}

}  // namespace
}  // namespace zob
