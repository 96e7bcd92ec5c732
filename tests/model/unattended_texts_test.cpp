/*
 * Checks the wording given for an exit code, including where the code alone is not enough: a run
 * that ends with no set written is described differently when its set was still recorded.
 */
#include "model/unattended_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "base/exit_code.h"

namespace zob {
namespace {

TEST(ExitMeaning, EachCodeInWords) {
  // SetWritten takes a zero-based set, so 6 reads as set 7, and 7 stands for the Modified Files
  // tape.
  const struct {
    ExitCode code;
    bool filesSkipped, recorded;
    const char* want;
  } cases[] = {
      {SetWritten(0), false, true, "set 1 was written"},
      {SetWritten(6), false, true, "set 7 was written"},
      {SetWritten(7), false, true, "the Modified Files tape was written"},
      {ExitCode::kNothingRun, false, false, "command-line error or help: nothing was run"},
      {ExitCode::kNoSetWritten, true, true,
       "files were skipped: the set was recorded, but the run counts as failed"},
      {ExitCode::kNoSetWritten, true, false, "the run failed: nothing was recorded"},
      {ExitCode::kNoSetWritten, false, false, "the run failed: nothing was recorded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StatusOf(c.code));
    EXPECT_EQ(ExitMeaning(c.code, c.filesSkipped, c.recorded), c.want);
  }
}

}  // namespace
}  // namespace zob
