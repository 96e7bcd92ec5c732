// The command line of unattended runs.
#include "model/unattended_options.h"

#include <gtest/gtest.h>

namespace zob {
namespace {

// A bare number counts as seconds and a unit letter multiplies it: 15m is 15 times 60, or 900.
// Zero, a missing number, a fraction, a sign and an unknown unit give no value, and neither does
// 9999999999, which is all digits but too large.
TEST(ParseDuration, WholeNumbersWithAUnit) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  const Case cases[] = {{"90", 90},
                        {"90s", 90},
                        {"15m", 900},
                        {"6h", 21600},
                        {"1d", 86400},
                        {"0", std::nullopt},
                        {"", std::nullopt},
                        {"h", std::nullopt},
                        {"1.5h", std::nullopt},
                        {"10x", std::nullopt},
                        {"-5", std::nullopt},
                        {"9999999999", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseDuration(c.text), c.seconds) << c.text;
}

// Whatever is not an option or its value is joined with single spaces, in order, into the tail: 3,
// /NCD and /A end up together although --log and --timeout stood between them. After "--" even
// --log goes to the tail, while the "--" itself is dropped.
TEST(ParseUnattendedArgs, OptionsAnywhereAmongTheSwitches) {
  struct Case {
    std::vector<std::string> args;
    // In seconds; the 0 in the error rows is a filler that is not compared.
    double limit;
    std::string log, tail, error;
  };
  const Case cases[] = {
      {{}, kDefaultTimeLimit, "", "", ""},
      {{"3", "/NCD"}, kDefaultTimeLimit, "", "3 /NCD", ""},
      {{"--timeout", "30m", "--log", "/var/log/zob.log", "/M"}, 1800, "/var/log/zob.log", "/M", ""},
      {{"--timeout=2h", "--log=r.txt"}, 7200, "r.txt", "", ""},
      // Options after or between the switches; "--" ends them.
      {{"/NC", "--timeout", "1s"}, 1, "", "/NC", ""},
      {{"3", "--log", "r.txt", "/NCD", "--timeout=5m", "/A"}, 300, "r.txt", "3 /NCD /A", ""},
      {{"--", "--log"}, kDefaultTimeLimit, "", "--log", ""},
      {{"3", "--", "/M", "--log"}, kDefaultTimeLimit, "", "3 /M --log", ""},
      {{"--timeout"}, 0, "", "", "--timeout needs a duration"},
      {{"--timeout", "soon"}, 0, "", "", "not a duration for --timeout: soon"},
      {{"--log"}, 0, "", "", "--log needs a file name"},
      {{"--log="}, 0, "", "", "--log needs a file name"},
      {{"--verbose"}, 0, "", "", "unknown option: --verbose"},
  };
  for (const Case& c : cases) {
    UnattendedArgs r = ParseUnattendedArgs(c.args);
    const std::string name = c.args.empty() ? "(none)" : c.args[0];
    if (!c.error.empty()) {
      EXPECT_FALSE(r.options) << name;
      // Compares only the beginning, so a message may go on after the expected words.
      EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << name;
      continue;
    }
    // Has to stop the test on failure, because the lines below dereference the options.
    ASSERT_TRUE(r.options) << name << ": " << r.error;
    EXPECT_EQ(r.options->timeLimit, c.limit) << name;
    EXPECT_EQ(r.options->logFile, c.log) << name;
    EXPECT_EQ(r.options->tail, c.tail) << name;
  }
}

}  // namespace
}  // namespace zob
