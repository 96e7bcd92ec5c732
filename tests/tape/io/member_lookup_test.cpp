// One member found in an index file by its exact name, the file searched
// as text: the same member the member list gives when read in full, or
// nothing when the name does not list a member by exactly itself.
#include "tape/io/member_lookup.h"
#include "tape/format/listing.h"
#include "tape/format/index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace zobtape {
namespace {

Member M(char type, std::string name, uint64_t block) {
  Member m;
  m.type = type;
  m.size = 12;
  m.block = block;
  m.mode = type == 'd' ? "drwxr-xr-x" : "-rw-r--r--";
  m.owner = "root/root";
  m.mtime = "2026-12-23 10:00:00";
  m.name = std::move(name);
  return m;
}

class MemberLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (fs::temp_directory_path() / ("zob-lookup-" + std::to_string(::getpid()))).string();
  }
  void TearDown() override { fs::remove(path_); }
  void Write(const Index& x) { std::ofstream(path_, std::ios::binary) << FormatIndex(x); }
  std::string path_;
};

TEST_F(MemberLookup, FindsTheMemberListedByExactlyThatName) {
  Index x;
  x.dir = "/srv/./a.txt";  // a header line that holds a name
  x.members = {M('d', "./", 0),          M('-', "./a.txt.old", 3),     M('-', "./a.txt", 5),
               M('l', "./ln -> a.txt", 7), M('d', "./sub/", 8),          M('-', "./sub/a.txt", 9),
               M('-', "./with\\ttab", 11), M('-', "./a.txt", 13)};
  Write(x);
  struct Case {
    const char* name;
    uint64_t block;  // 0: not found
  } cases[] = {
      {"./a.txt", 5},         // the first of two, not the one with a longer name
      {"./sub/a.txt", 9},     {"./ln -> a.txt", 7}, {"./with\\ttab", 11},
      {"./ln", 0},            // a link by its own name: the list is read member by member
      {"a.txt", 0},           {"./sub", 0},         {"./none", 0},
  };
  for (const Case& c : cases) {
    auto m = FindListedMember(path_, c.name);
    EXPECT_EQ(m.has_value(), c.block != 0) << c.name;
    if (m) {
      EXPECT_EQ(m->block, c.block) << c.name;
      EXPECT_EQ(m->name, c.name);
    }
  }
  EXPECT_EQ(FindListedMember(path_, "./sub/")->type, 'd') << "a directory is found as listed";
}

TEST_F(MemberLookup, AMemberBeyondTheFirstSearchedPieceIsFound) {
  Index x;
  for (int i = 0; i < 120000; ++i) x.members.push_back(M('-', "./dir/file" + std::to_string(i) + ".dat", 10 + i));
  Write(x);
  ASSERT_GT(fs::file_size(path_), 2u * (4 << 20)) << "more than two pieces";
  for (int i : {0, 59999, 119999}) {
    auto m = FindListedMember(path_, "./dir/file" + std::to_string(i) + ".dat");
    ASSERT_TRUE(m) << i;
    EXPECT_EQ(m->block, 10u + static_cast<uint64_t>(i));
  }
}

TEST_F(MemberLookup, AnIndexWithoutPlacesOrADamagedOneGivesNothing) {
  Index x;
  x.members = {M('-', "./a.txt", 5)};
  const std::string two = FormatIndex(x);
  std::string one = two;
  one.erase(one.find("format 2\n"), 9);
  for (const std::string& text : {one, std::string("garbage\n\t./a.txt\n"), two.substr(0, 20), std::string()}) {
    std::ofstream(path_, std::ios::binary) << text;
    EXPECT_FALSE(FindListedMember(path_, "./a.txt")) << text;
  }
  EXPECT_FALSE(FindListedMember(path_ + ".none", "./a.txt"));
}

}  // namespace
}  // namespace zobtape
