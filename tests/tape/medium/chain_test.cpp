// A dumped directory's list of names, as tar keeps it in a modified
// back-up: what a name not held there means hangs on reading it right.
#include "tape/medium/chain.h"

#include <gtest/gtest.h>

#include <string>

namespace zobtape {
namespace {

using namespace std::string_literals;

TEST(DumpDir, NamesAndTheirFlagsUpToTheEmptyName) {
  struct Case {
    const char* what;
    std::string data;
    std::optional<DumpDir> names;
  } cases[] = {
      {"held, unchanged, directory", "Ynew\0Nold\0Dsub\0\0"s,
       DumpDir{{"new", 'Y'}, {"old", 'N'}, {"sub", 'D'}}},
      {"an empty directory", "\0"s, DumpDir{}},
      {"a name with blanks and a newline", "Na b\nc\0\0"s, DumpDir{{"a b\nc", 'N'}}},
      {"flags of renames are not names", "Rold\0Tnew\0Nkept\0\0"s, DumpDir{{"kept", 'N'}}},
      {"cut after a name", "Ynew\0Nold\0"s, std::nullopt},
      {"cut inside a name", "Ynew\0Nol"s, std::nullopt},
      {"nothing at all", ""s, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDumpDir(c.data), c.names) << c.what;
}

}  // namespace
}  // namespace zobtape
