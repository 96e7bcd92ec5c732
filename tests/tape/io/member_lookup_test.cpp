// One member found in an index file by its exact name, in a list written
// in frames as in one of plain lines: the same member the member list gives
// when read in full, or nothing when the name does not list a member by
// exactly itself.
#include "tape/io/member_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tape/format/index.h"
#include "tape/format/listing.h"
#include "tape/io/index_file.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

// A folder of the test's own, private as zob-tape wants the folders it
// writes in, and the path of a list file in it.
std::string ListPath(const std::string& test) {
  const fs::path dir = fs::temp_directory_path() / ("zob-lookup-" + std::to_string(::getpid()) + "-" + test);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  return (dir / "0001.idx").string();
}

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

// Param: the list in frames, as a back-up writes it now (true), or in the
// plain lines of format 2 that older back-ups wrote.
class MemberLookup : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { path_ = ListPath(std::to_string(GetParam())); }
  void TearDown() override { fs::remove_all(fs::path(path_).parent_path()); }
  void Write(const Index& x) {
    if (!GetParam()) {
      std::ofstream(path_, std::ios::binary) << FormatIndex(x);
      return;
    }
    IndexWriter w(path_);
    for (const Member& m : x.members) w.Add(m);
    (void)w.Finish(x);
  }
  std::string path_;
};

INSTANTIATE_TEST_SUITE_P(Formats, MemberLookup, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "InFrames" : "PlainLines";
                         });

TEST_P(MemberLookup, FindsTheMemberListedByExactlyThatName) {
  Index x;
  x.dir = "/srv/./a.txt";  // a header line that holds a name
  x.members = {
      M('d', "./", 0),     M('-', "./a.txt.old", 3), M('-', "./a.txt", 5),       M('l', "./ln -> a.txt", 7),
      M('d', "./sub/", 8), M('-', "./sub/a.txt", 9), M('-', "./with\\ttab", 11), M('-', "./a.txt", 13)};
  Write(x);
  struct Case {
    const char* name;
    uint64_t block;  // 0: not found
  } cases[] = {
      {"./a.txt", 5},  // the first of two, not the one with a longer name
      {"./sub/a.txt", 9}, {"./ln -> a.txt", 7}, {"./with\\ttab", 11},
      {"./ln", 0},  // a link by its own name: the list is read member by member
      {"a.txt", 0},       {"./sub", 0},         {"./none", 0},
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

TEST_P(MemberLookup, AMemberBeyondTheFirstSearchedPieceIsFound) {
  Index x;
  for (int i = 0; i < 120000; ++i)
    x.members.push_back(M('-', "./dir/file" + std::to_string(i) + ".dat", 10 + i));
  Write(x);
  if (GetParam()) {
    ListFile list(path_);
    ASSERT_GT(list.Frames().size(), 2u) << "more than two frames";
  } else {
    ASSERT_GT(fs::file_size(path_), 2u * (4 << 20)) << "more than two pieces";
  }
  for (int i : {0, 59999, 119999}) {
    auto m = FindListedMember(path_, "./dir/file" + std::to_string(i) + ".dat");
    ASSERT_TRUE(m) << i;
    EXPECT_EQ(m->block, 10u + static_cast<uint64_t>(i));
  }
}

// A frame whose bytes are not those its table records is not searched:
// the name in it is not found, and one in another frame still is.
TEST(MemberLookupInFrames, ADamagedFrameGivesNothingForTheNamesInIt) {
  const std::string path = ListPath("damaged");
  Index x;
  {
    IndexWriter w(path);
    for (int i = 0; i < 20000; ++i) w.Add(M('-', "./d/f" + std::to_string(i), 10 + i));
    (void)w.Finish(x);
  }
  ListFile list(path);
  ASSERT_GE(list.Frames().size(), 2u);
  const uint64_t lastFrame = fs::file_size(path) - list.Frames().back().frameBytes;
  const std::string last = "./d/f19999", first = "./d/f0";
  ASSERT_TRUE(FindListedMember(path, last));
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto at = static_cast<std::streamoff>(lastFrame + 10);
    f.seekg(at);
    const char was = static_cast<char>(f.get());
    f.seekp(at);
    f.put(static_cast<char>(was ^ 0x5a));
  }
  EXPECT_FALSE(FindListedMember(path, last));
  EXPECT_TRUE(FindListedMember(path, first));
  fs::remove_all(fs::path(path).parent_path());
}

TEST(MemberLookupInPlainLines, AnIndexWithoutPlacesOrADamagedOneGivesNothing) {
  const std::string path = ListPath("plain");
  Index x;
  x.members = {M('-', "./a.txt", 5)};
  const std::string two = FormatIndex(x);
  std::string one = two;
  one.erase(one.find("format 2\n"), 9);
  for (const std::string& text :
       {one, std::string("garbage\n\t./a.txt\n"), two.substr(0, 20), std::string()}) {
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_FALSE(FindListedMember(path, "./a.txt")) << text;
  }
  EXPECT_FALSE(FindListedMember(path + ".none", "./a.txt"));
  fs::remove_all(fs::path(path).parent_path());
}

}  // namespace
}  // namespace zobtape
