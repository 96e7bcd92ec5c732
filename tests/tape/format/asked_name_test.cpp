// Which members a name given to restore selects, and what tar is given.
#include "tape/format/asked_name.h"
#include "tape/format/listing.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

// The name is written as a listing shows it: a directory ends in a slash, and a link carries its
// target after " -> " or " link to ".
Member M(char type, std::string name) {
  Member m;
  m.type = type;
  m.name = std::move(name);
  return m;
}

TEST(AskedName, ANameSelectsItsMemberAndWhatIsBelowADirectory) {
  // "./ab" begins with "./a" but is not below it: a slash must follow. A symbolic link is found by
  // its name with or without the target, and "./" takes in what lies below the top.
  struct Case {
    std::string asked;
    Member member;
    bool selects;
  } cases[] = {
      {"./a", M('-', "./a"), true},
      {"./a", M('-', "./ab"), false},
      {"./a", M('d', "./a/"), true},
      {"./a/", M('-', "./a/b"), true},
      {"./a", M('-', "./a/b/c"), true},
      {"./ln", M('l', "./ln -> a"), true},
      {"./ln -> a", M('l', "./ln -> a"), true},
      {"./h", M('h', "./h link to ./a"), true},
      {"./with\\ttab", M('-', "./with\\ttab"), true},
      {"./", M('-', "./x"), true},
  };
  for (const Case& c : cases) {
    AskedName a = Asking(c.asked);
    // Selects is given the path without its trailing slash, so that "./a" matches the directory
    // listed as "./a/".
    EXPECT_EQ(Selects(a, c.member, WithoutTrailingSlashes(MemberPath(c.member))), c.selects)
        << c.asked << " / " << c.member.name;
  }
}

TEST(AskedName, AFileIsAllItsNameSelectsADirectoryIsNot) {
  struct Case {
    std::string asked;
    Member first;
    bool only;
    std::string tarName;
  } cases[] = {
      {"./a", M('-', "./a"), true, "./a"},
      {"./ln -> a", M('l', "./ln -> a"), true, "./ln"},
      {"./d/", M('d', "./d/"), false, "./d"},
      {"./d", M('-', "./d/x"), false, "./d"},  // the directory itself is not listed
  };
  for (const Case& c : cases) {
    AskedName a = Asking(c.asked);
    // The first member found decides: if it is the asked name itself and no directory, nothing
    // more can follow and only is set. "./d/x" found for "./d" shows that "./d" is a directory, so
    // only stays empty.
    NoteFound(a, c.first, WithoutTrailingSlashes(MemberPath(c.first)));
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.only.has_value(), c.only) << c.asked;
    EXPECT_EQ(a.tarName, c.tarName) << c.asked;
  }
}

}  // namespace
}  // namespace zobtape
